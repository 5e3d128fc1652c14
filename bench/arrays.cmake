ax_add_bench(NAME bench_arrays SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/arrays_bench.cpp LIBS ax_values)
