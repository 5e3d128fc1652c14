// The road a new defect takes into a project, and what a number it brings
// needs there. The server knows the road from the request and the session
// that bring the defect, never from the creation method the client sends
// with it: a client's own add (the record save, the web and SOAP edit) is
// the client road or, for a SOAP gateway's session, the SOAP road; the
// imports, the bug page, the mailbox, the duplication and the source-control
// server set theirs where they make the defect. A number the client chose is
// kept only on a road that keeps numbers, and only for a session with the
// right that keeping one needs on that road: the text import's (71), the XML
// import's (106), and on the SOAP road the right to renumber defects (63).
// Every other road numbers the defect itself, or leaves it without a number
// when its project option says so. One thread at a time (the session's).
#pragma once

#include <cstdint>

class CAXUserSession;
class CDefect;

// Creation methods of new defects (the stored add location).
enum : int16_t {
    kDefectRoadClient = 1,
    kDefectRoadTextImport = 5,
    kDefectRoadXmlImport = 7,
    kDefectRoadSoap = 8,
};

// The road of a client's own add of a new defect: kDefectRoadSoap for a SOAP
// gateway's session, kDefectRoadClient for every other.
int16_t ClientAddRoad(const CAXUserSession& session);

// The right that keeping a number the client chose needs on the road; 0 on
// a road that never keeps one.
int32_t RightToKeepNumber(int16_t road);

// Puts a new defect (record id -1) on the road: its creation method becomes
// the road's; a number it brings is dropped on a road that never keeps one.
// False when it brings a number the road would keep and the session lacks
// the right that needs (the caller refuses the save with status 5).
bool PutNewDefectOnRoad(const CAXUserSession& session, CDefect& defect, int16_t road);
