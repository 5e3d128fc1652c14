# The xBase engine against SQLite on the same work.
if(TARGET ax_xbase)
  find_package(SQLite3 REQUIRED)
  ax_add_bench(NAME bench_xbase
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xbase_bench.cpp
    LIBS ax_xbase SQLite::SQLite3)
endif()
