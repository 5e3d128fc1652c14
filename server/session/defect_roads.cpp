/*
 * Settles how a new defect enters a project, and whether a number it brings is dropped, kept or
 * refused.
 */
#include "server/session/defect_roads.h"

#include "model/defect.h"
#include "server/session/user_session.h"

int16_t ClientAddRoad(const CAXUserSession& session) {
    return session.HasFlag(CAXSession::kFlagSoap) ? kDefectRoadSoap : kDefectRoadClient;
}

int32_t RightToKeepNumber(int16_t road) {
    switch (road) {
        case kDefectRoadTextImport: return 71;
        case kDefectRoadXmlImport: return 106;
        case kDefectRoadSoap: return 63;
        default: return 0;
    }
}

bool PutNewDefectOnRoad(const CAXUserSession& session, CDefect& defect, int16_t road) {
    defect.m_addLocation = road;
    const int32_t right = RightToKeepNumber(road);
    if (right == 0) {
        defect.m_number = 0;
        return true;
    }
    // Number 0 passes without a right; number 12 on road 5 needs right 71.
    return defect.m_number == 0 || session.HasSecurityRight(right);
}
