# Round trips through the client connection against the loopback test server,
# beside a raw TCP ping-pong of the same sizes; file-payload throughput.
ax_add_bench(NAME bench_protocol
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/protocol_bench.cpp
  LIBS ax_protocol)
