/*
 * Finds a client text by its number with a binary search in a constant table, which works only
 * while the entries stay in ascending order of id.
 */
#include "client/shell/document/client_strings.h"

#include <algorithm>
#include <iterator>

namespace ax::client {

namespace {

struct Entry {
    int32_t id;
    const char* text;
};

// Sorted by id.
constexpr Entry kStrings[] = {
    {kStrPasswordsDiffer, "The two passwords you have entered do not match -- please try again."},
    {kStrLocalOptions, "Local Options"},
    {kStrUserOptions, "User Options"},
    {kStrNoServerResponse, "There was not a response from the server"},
    {kStrNoConnection, "There is not a connection with the server."},
    {kStrModeAdd, "Add "},
    {kStrModeEdit, "Edit "},
    {kStrModeView, "View "},
    {kStrRecordUser, "User"},
};

}  // namespace

bool LoadClientString(int32_t id, CAXString& out) {
    const auto* end = std::end(kStrings);
    const auto* found = std::lower_bound(std::begin(kStrings), end, id,
                                         [](const Entry& e, int32_t key) { return e.id < key; });
    // The search gives the first entry whose id is not smaller, which need not be a match: 1005
    // lands on 1011 and is refused here, and an id above 23705 lands on the end.
    if (found == end || found->id != id) {
        out.Empty();
        return false;
    }
    out.Assign(found->text);
    return true;
}

}  // namespace ax::client
