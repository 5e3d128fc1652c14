// One call that registers every message family of the protocol that clients
// and the product server share. Programs call it once at start-up, before
// the first message is read; safe to call again (registration only replaces
// a creator with the same one).
#pragma once

// Registers the connection family and every family of this folder; true.
bool RegisterAllMessages();
