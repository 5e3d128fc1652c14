// The product server's message factory: the common protocol index, the admin
// protocol's classes, and the responses that this server reads as the plain
// response. Its sockets receive through it. Safe for concurrent use.
#pragma once

class CAXMessageFactory;

// Registers every shared message family (once) and returns the factory.
const CAXMessageFactory& ServerMessageFactory();
