# Readers of the xBase engine: data, memo and index files and the transaction log.
if(TARGET ax_xbase)
  foreach(kind data memo index log)
    ax_add_fuzzer(NAME fuzz_xbase_${kind}
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xbase_${kind}.cpp
      LIBS ax_xbase)
  endforeach()
endif()
