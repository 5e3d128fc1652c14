ax_add_fuzzer(NAME fuzz_reqbuf_reads SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reqbuf_reads.cpp LIBS ax_values)
