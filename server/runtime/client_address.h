// The client address a session keeps for the client behind a gateway (a web
// or SOAP gateway serves many browsers from one address and names each in
// its requests' client text): the gateway's address, then "::" and the
// client text when the gateway gave one ("10.0.0.5::192.168.1.20"), the
// gateway's address alone without one. Addresses are compared as what they
// name, never as texts: "10.0.0.5::" (as older sessions kept it) is
// "10.0.0.5". Plain functions of their arguments; any thread.
#pragma once

#include <string>

// The kept address of the client that the peer names with the client text.
std::string GatewayClientAddress(const std::string& peer, const std::string& clientText);
// The peer (gateway) part of a kept address.
std::string PeerOfClientAddress(const std::string& address);
// Whether two kept addresses name the same client: the same peer and the
// same client text.
bool SameClientAddress(const std::string& a, const std::string& b);
