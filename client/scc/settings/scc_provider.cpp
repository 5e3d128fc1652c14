/*
 * Maps provider names to type numbers and back, keeps a limit for user fields per type, and tests
 * the check-out bits of a file status. The tables are indexed by type number, so they must stay in
 * step with the type constants.
 */
#include "client/scc/settings/scc_provider.h"

namespace {

// The position is the type number: "CVS" stands at index 5 because kSccCvs is 5. Moving an entry
// changes what both lookups return.
const char* const kProviderNames[kSccProviderTypeCount] = {
    "Microsoft Visual SourceSafe", "SourceOffSite",    "Perforce SCM",
    "PVCS Source Control",         "ComponentSoftware RCS", "CVS",
    "StarTeam Source Code Control", "Wexmoor SCM SCCI", "ClearCase"};

// The order in which names are tried.
const int32_t kLookupOrder[kSccProviderTypeCount] = {kSccSourceSafe, kSccSourceOffSite, kSccPerforce,
                                                     kSccWexmoor,    kSccPvcs,          kSccCvs,
                                                     kSccComponentRcs, kSccStarTeam,    kSccClearCase};

// Changed at run time by StoreSccUserFieldLimits, so the answer for a type can differ before and
// after that call.
uint16_t g_userFieldLimits[kSccProviderTypeCount] = {64, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

int32_t SccProviderTypeFromName(const CAXString& name) {
    for (int32_t type : kLookupOrder)
        if (name.CompareText(kProviderNames[type], true) == 0) return type;
    return kSccNoProvider;
}

CAXString SccProviderNameFromType(int32_t type) {
    // The range check keeps -1, the value for no provider, from being used as an index.
    if (type < 0 || type >= kSccProviderTypeCount) return CAXString();
    return CAXString(kProviderNames[type]);
}

uint16_t GetSccUserFieldLimit(int32_t type) {
    return type >= 0 && type < kSccProviderTypeCount ? g_userFieldLimits[type] : 0;
}

void StoreSccUserFieldLimits() {
    const uint16_t limits[6] = {31, 31, 64, 64, 64, 64};
    // Types 6 to 8 are not touched and keep 0, which means no limit.
    for (int32_t type = 0; type < 6; ++type) g_userFieldLimits[type] = limits[type];
}

bool IsCheckedOutStatus(int32_t status) {
    return (status & (kSccStatusCheckedOutHere | kSccStatusCheckedOutOther | kSccStatusCheckedOutByMe)) != 0;
}

bool IsCheckedOutByMeStatus(int32_t status) {
    return (status & (kSccStatusCheckedOutHere | kSccStatusCheckedOutByMe)) != 0;
}
