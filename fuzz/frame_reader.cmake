# The socket's frame reader over a stream of hostile bytes.
ax_add_fuzzer(NAME fuzz_frame_reader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_reader.cpp
  LIBS ax_protocol)
