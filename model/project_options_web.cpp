// Server-side operations of the project options: the web option pages post
// their fields as four-letter tags, the maintenance threads need the interval
// choices in seconds, and saved templates and events that get new record ids
// carry the options that name them along.
#include <climits>

#include "foundation/values/ax_array.h"
#include "model/field_value.h"
#include "model/person.h"
#include "model/project_options.h"

namespace {

// Only a leading '1' switches a box on: "yes" and an empty text both give 0, and "10" still gives
// 1.
uint8_t Box(const CAXString& text) {
    return text.GetAt(0) == '1' ? 1 : 0;
}

// Cut at every comma; empty pieces skipped.
CAdvDynamicArray* IdList(const CAXString& text) {
    // Even a text without any id gives a new, empty array and not null. It is returned as a raw
    // pointer, and SetFromWebTag hands it straight to a setter without keeping it.
    auto* ids = new CAdvDynamicArray(4);
    const char* p = text.GetCString();
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != ',') ++end;
        // "4,,65541," gives 4 and 65541: between the two commas and after the last one end equals
        // p, so nothing is appended there.
        if (end != p) ids->AppendValue(CAXString(p, static_cast<int32_t>(end - p)).ToInt());
        // The step past end is taken only when end stands on a comma. On the terminator p has to
        // stay there, or the loop would run on behind the end of the string.
        p = *end == ',' ? end + 1 : end;
    }
    return ids;
}

// A choice by first character among the allowed ones; anything else leaves
// the option as it was.
template <class T>
void ChoiceByFirst(T& option, const CAXString& text, char first, char last) {
    const char c = text.GetAt(0);
    // Only the first character counts, so with the range '1' to '3' the text "12" stores 1. The
    // allowed characters have to be digits, because the stored value is the distance from '0'.
    if (c >= first && c <= last) option = static_cast<T>(c - '0');
}

// Looks up a choice counted from 1: choice 3 in {10, 300, 600, 1800, 3600} gives 600. Zero, a
// negative choice and one beyond the table all give 0.
int32_t Seconds(int32_t choice, std::initializer_list<int32_t> table) {
    int32_t index = 1;
    for (int32_t seconds : table) {
        if (index++ == choice) return seconds;
    }
    return 0;
}

}  // namespace

// Has to run before the tags of the same page go through SetFromWebTag. A browser leaves an
// unticked box out of a form post, so no tag arrives to switch it off; clearing the page first
// turns off what the post does not name. Run afterwards, it would wipe the boxes just set.
void CAXDbOptions::ClearWebPageFlags(int32_t page) {
    switch (page) {
        case 1:
            m_webHideNavigation = 0;
            m_webReplaceGraphics = 0;
            m_showInactiveStates = 0;
            break;
        case 2:
            m_numberClientDefects = 0;
            m_numberReporterDefects = 0;
            m_numberMailDefects = 0;
            m_numberPardellDefects = 0;
            m_numberImportDefects = 0;
            m_numberSoapDefects = 0;
            m_advancedVersionSort = 0;
            m_logHistory = 0;
            break;
        case 3:
            m_sendMail = 0;
            m_sendClosedMail = 0;
            m_noClosedMailWhenAddedClosed = 0;
            break;
        case 4:
            m_relationsForceAdd = 0;
            m_relationsForceEdit = 0;
            break;
        case 5:
            m_importMail = 0;
            m_mailImportAck = 0;
            m_mailImportSequence = 0;
            break;
        case 6:
            m_reporterAck = 0;
            m_reporterSequence = 0;
            break;
        case 7:
            m_pardellEnabled = 0;
            m_pardellAck = 0;
            m_pardellSequence = 0;
            m_pardellDefaults = 0;
            m_pardellRequiredFields = 0;
            // The field list of this page is dropped together with its boxes, as null and not as
            // an empty array. An SSFR tag that follows sets a new one.
            SetPardellNoScriptFields(nullptr);
            break;
        // An unlisted page number clears nothing.
        default: break;
    }
}

// Applies one posted field and answers how it went. Only an unknown tag and a number out of range
// leave early, both before anything is stored; every other path goes through the return at the
// end.
int32_t CAXDbOptions::SetFromWebTag(int32_t tag, const CAXString& text) {
    // Converted once for all tags, though only the number options and the range checks use it.
    const int32_t number = text.ToInt();
    auto box = [&](uint8_t& option) { option = Box(text); };
    auto i16 = [&](int16_t& option) { option = static_cast<int16_t>(number); };
    auto i32 = [&](int32_t& option) { option = number; };
    auto str = [&](CAXString& option) { option.AssignString(text); };
    switch (tag) {
        case AXFourCC("ACHR"): SetActualHoursFields(IdList(text)); break;
        case AXFourCC("CDNT"): i32(m_closedTemplateId); break;
        case AXFourCC("DND1"): box(m_numberClientDefects); break;
        case AXFourCC("DND2"): box(m_numberReporterDefects); break;
        case AXFourCC("DND3"): box(m_numberMailDefects); break;
        case AXFourCC("DND4"): box(m_numberPardellDefects); break;
        case AXFourCC("DND5"): box(m_numberImportDefects); break;
        case AXFourCC("DND6"): box(m_numberSoapDefects); break;
        case AXFourCC("ESHR"): SetEstimatedHoursFields(IdList(text)); break;
        case AXFourCC("GMTT"): i16(m_reportTimeZone); break;
        case AXFourCC("HDIL"): box(m_logHistory); break;
        case AXFourCC("HNAV"): box(m_webHideNavigation); break;
        case AXFourCC("IMAC"): str(m_pop3Account); break;
        case AXFourCC("IMAK"): box(m_mailImportAck); break;
        case AXFourCC("IMHO"): str(m_pop3Host); break;
        case AXFourCC("IMIN"): i16(m_mailLookInterval); break;
        case AXFourCC("IMNT"): i32(m_mailImportAckTemplateId); break;
        case AXFourCC("IMON"): box(m_importMail); break;
        case AXFourCC("IMPW"): str(m_pop3Password); break;
        case AXFourCC("IMSN"): box(m_mailImportSequence); break;
        case AXFourCC("IMWI"): i16(m_mailInitialWait); break;
        case AXFourCC("IMWO"): i16(m_mailOtherWait); break;
        case AXFourCC("NLNT"): i32(m_notificationTemplateId); break;
        case AXFourCC("NNUM"):
        case AXFourCC("NSEQ"):
            // A next number must stay a positive number that can still grow.
            if (text.IsEmpty() || number <= 0 || number == INT_MAX) return kWebTagOutOfRange;
            // Both tags share the range check above, so the tag has to be looked at once more to
            // pick the counter.
            i32(tag == AXFourCC("NNUM") ? m_nextDefectNumber : m_nextSequenceNumber);
            break;
        case AXFourCC("PDES"): str(m_projectDescription); break;
        case AXFourCC("PNAM"): str(m_projectName); break;
        case AXFourCC("REGR"): box(m_webReplaceGraphics); break;
        // Accepted without storing anything, so that the tag is answered as taken and not as
        // unknown.
        case AXFourCC("RPTZ"): break;
        case AXFourCC("SBAI"): i16(m_reporterAfterImport); break;
        case AXFourCC("SBAK"): box(m_reporterAck); break;
        case AXFourCC("SBIN"): i16(m_reporterLookInterval); break;
        case AXFourCC("SBNT"): i32(m_reporterAckTemplateId); break;
        case AXFourCC("SBSN"): box(m_reporterSequence); break;
        case AXFourCC("SIWF"): box(m_showInactiveStates); break;
        case AXFourCC("SMAA"): str(m_notificationAddress); break;
        case AXFourCC("SMAN"): str(m_notificationName); break;
        case AXFourCC("SMCA"): box(m_noClosedMailWhenAddedClosed); break;
        case AXFourCC("SMCN"): box(m_sendClosedMail); break;
        // This choice starts at '1', unlike the other two, so a posted "0" leaves the option as it
        // was.
        case AXFourCC("SMCU"): ChoiceByFirst(m_closedMailSubmitterKind, text, '1', '3'); break;
        case AXFourCC("SMON"): box(m_sendMail); break;
        case AXFourCC("SMRA"): ChoiceByFirst(m_returnAddressRule, text, '0', '2'); break;
        case AXFourCC("SSAK"): box(m_pardellAck); break;
        case AXFourCC("SSDV"): box(m_pardellDefaults); break;
        case AXFourCC("SSFR"): SetPardellNoScriptFields(IdList(text)); break;
        case AXFourCC("SSIN"): i16(m_styleSheetLookInterval); break;
        case AXFourCC("SSMA"):
            // Zero is allowed here, unlike for the next numbers. An empty text is refused on its
            // own, so that a blank field does not overwrite the stored limit.
            if (text.IsEmpty() || number < 0) return kWebTagOutOfRange;
            i32(m_pardellMaxAttachmentKB);
            break;
        case AXFourCC("SSNT"): i32(m_pardellAckTemplateId); break;
        case AXFourCC("SSON"): box(m_pardellEnabled); break;
        case AXFourCC("SSPG"): str(m_pardellPageName); break;
        case AXFourCC("SSRF"): box(m_pardellRequiredFields); break;
        case AXFourCC("SSSN"): box(m_pardellSequence); break;
        case AXFourCC("VFMT"): ChoiceByFirst(m_versionFieldFormat, text, '0', '1'); break;
        case AXFourCC("VSRT"): box(m_advancedVersionSort); break;
        case AXFourCC("WFAN"): box(m_relationsForceAdd); break;
        case AXFourCC("WFEN"): box(m_relationsForceEdit); break;
        default: return kWebTagUnknown;
    }
    // By now the option has been handled, so kWebTagEmpty is no refusal: an empty SMON has already
    // switched the mail off. A choice outside its range also ends here, so SMRA with "7" answers
    // taken although the option keeps its value.
    return text.IsEmpty() ? kWebTagEmpty : kWebTagTaken;
}

// The three interval options have tables of different lengths, so the same choice means different
// times: choice 5 is 3600 seconds here, but 300 for the reporter import and 7200 for mail.
int32_t CAXDbOptions::GetStyleSheetScanInterval() const {
    return Seconds(m_styleSheetLookInterval, {10, 300, 600, 1800, 3600});
}

int32_t CAXDbOptions::GetFennickImportInterval() const {
    return Seconds(m_reporterLookInterval, {10, 30, 60, 120, 300, 600, 1800, 3600});
}

// The shortest choice is 300 seconds and the ninth, 43200, is twelve hours. A caller has to expect
// 0 for a choice outside the table.
int32_t CAXDbOptions::GetMailImportInterval() const {
    return Seconds(m_mailLookInterval, {300, 600, 1800, 3600, 7200, 14400, 21600, 28800, 43200});
}

// Each of the five options is compared on its own, so a template that several of them name is
// replaced in all of them.
void CAXDbOptions::ReplaceEmailTemplateId(int32_t oldId, int32_t newId) {
    for (int32_t* option : {&m_mailImportAckTemplateId, &m_pardellAckTemplateId, &m_closedTemplateId,
                            &m_notificationTemplateId, &m_reporterAckTemplateId})
        if (*option == oldId) *option = newId;
}

// The pairs work one after the other on the result so far, so their order matters: with {5, 7} and
// then {7, 9}, an option holding 5 ends at 9.
void CAXDbOptions::ReplaceEmailTemplateIds(const IdPairs& pairs) {
    for (const auto& [oldId, newId] : pairs) ReplaceEmailTemplateId(oldId, newId);
}

void CAXDbOptions::ReplaceFixEventId(const IdPairs& pairs) {
    for (const auto& [oldId, newId] : pairs) {
        if (oldId != m_fixEventId) continue;
        m_fixEventId = newId;
        // Stops at the first match, unlike the template ids: with {3, -1} and then {-1, 12}, the
        // id 3 becomes -1 and is not moved on to 12.
        return;
    }
}

// Overwrites the passwords in place, so it belongs on a copy that is about to be sent and not on
// the stored options. An empty password stays empty, which lets the receiver see that none is set.
void CAXDbOptions::MaskSecrets() {
    if (!m_pop3Password.IsEmpty()) m_pop3Password.Assign(CNVUser::kUnchangedPassword);
    if (!m_brennetPassword.IsEmpty()) m_brennetPassword.Assign(CNVUser::kUnchangedPassword);
}

// The way back from MaskSecrets: a password that still equals the marker was not edited and is
// taken from the stored options. Each password is decided separately, and one that was retyped or
// emptied is kept as it came.
void CAXDbOptions::KeepSecretsFrom(const CAXDbOptions& stored) {
    if (m_pop3Password.CompareText(CNVUser::kUnchangedPassword) == 0)
        m_pop3Password.AssignString(stored.m_pop3Password);
    if (m_brennetPassword.CompareText(CNVUser::kUnchangedPassword) == 0)
        m_brennetPassword.AssignString(stored.m_brennetPassword);
}
