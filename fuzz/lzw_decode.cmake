# A received compressed file payload run through the LZW decompressor.
ax_add_fuzzer(NAME fuzz_lzw_decode
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/lzw_decode.cpp
  LIBS ax_values)
