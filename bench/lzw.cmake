# LZW12 compression and decompression, with zlib's deflate level 1 and inflate as a yardstick.
find_package(ZLIB REQUIRED)
ax_add_bench(NAME bench_lzw
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/lzw_bench.cpp
  LIBS ax_values ZLIB::ZLIB)
