# A received message buffer turned into its message object.
ax_add_fuzzer(NAME fuzz_message_factory
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/message_factory.cpp
  LIBS ax_protocol)
