/*
 * Turns failures from two sources, automation HRESULTs and signed SCC codes, into one set of
 * result numbers, so that callers need not know which interface failed. Both public functions
 * accept a null result and do nothing with it. Otherwise they map the code through their own table
 * and hand the mapped number, the raw code and the place of the call to SCCIResult::SetResult. The
 * two tables meet in the same numbers: HRESULT 0x8004D690 and SCC code -4 both give 31.
 */
#include "client/scc/settings/scc_result_mapping.h"

#include <initializer_list>

#include "client/scc/settings/scci_result.h"

namespace {

// The two overloads differ in signedness, so HRESULTs are compared as unsigned values and SCC
// codes as signed ones, without a conversion in between.
bool AnyOf(uint32_t value, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values)
        if (v == value) return true;
    return false;
}

bool AnyOf(int32_t value, std::initializer_list<int32_t> values) {
    for (int32_t v : values)
        if (v == value) return true;
    return false;
}

int32_t AutomationCode(uint32_t hr, const CAXString& where) {
    if (hr == 0) return 0;
    if (AnyOf(hr, {0x80004005u, 0x80040154u})) return 10;
    if (hr == 0x80004002u) return 109;
    // The one code whose meaning depends on where it arose: it gives 105 when the place is
    // SCCIController::OpenProject and 8 anywhere else, so the text passed as the place affects the
    // result.
    if (hr == 0x8004D117u) return where.CompareText("SCCIController::OpenProject") == 0 ? 105 : 8;
    // These codes share the general result 8. A code that needs a result of its own must be taken
    // out of this list, as the switch below is not reached for a value found here.
    if (AnyOf(hr, {0x80048002u, 0x8004D509u, 0x8004D67Eu, 0x8004D687u, 0x8004D688u, 0x8004D689u, 0x8004D68Eu,
                   0x8004D691u, 0x8004D692u, 0x8004D693u, 0x8004D694u, 0x8004D696u, 0x8004D6C3u, 0x8004D6C5u,
                   0x8004D6C7u, 0x8004D6C8u, 0x8004D6EDu, 0x8004D727u, 0x8004D72Eu, 0x8004D72Fu, 0x8004D731u,
                   0x8004D735u, 0x8004D736u, 0x8004D738u, 0x8004D739u, 0x8004D73Au, 0x8004D73Bu, 0x8004D740u,
                   0x8004D741u, 0x8004D742u, 0x8004D743u, 0x8004D744u, 0x8004D745u, 0x8004D746u, 0x8004D74Du,
                   0x8004D74Eu, 0x8004D751u, 0x8004D75Eu, 0x8004D7D3u, 0x8004D7D7u, 0x8004D7D9u, 0x8004D82Eu,
                   0x8004D82Fu, 0x8004D830u, 0x8004D839u, 0x8004D841u, 0x8004D844u}))
        return 8;
    switch (hr) {
    case 0x8004D843u: return 11;
    case 0x8004D7E2u: return 12;
    case 0x8004D84Fu:
    case 0x8004D851u: return 14;
    case 0x8004D75Cu: return 15;
    case 0x8004D695u: return 16;
    case 0x8004D690u:
    case 0x8004D73Cu: return 31;
    case 0x8004D68Fu: return 32;
    case 0x8004D83Eu: return 33;
    case 0x8004D74Bu:
    case 0x8004D845u:
    case 0x8004D848u:
    case 0x8004D84Au: return 35;
    case 0x8004D68Au:
    case 0x8004D697u:
    case 0x8004D753u:
    case 0x8004D75Bu:
    case 0x8004D840u: return 36;
    case 0x8004D75Au: return 37;
    case 0x8004D752u: return 38;
    case 0x8004D7D8u: return 39;
    case 0x8004D7E6u: return 40;
    case 0x8004D698u: return 41;
    case 0x8004D83Cu: return 42;
    case 0x8004D838u: return 43;
    case 0x8004D84Bu: return 44;
    case 0x8004D849u: return 45;
    case 0x8004D846u: return 46;
    case 0x8004D67Fu: return 52;
    case 0x8004D758u: return 55;
    case 0x8004D83Au:
    case 0x8004D84Cu: return 58;
    case 0x8004D73Eu: return 60;
    case 0x8004D73Du: return 61;
    case 0x8004D83Bu: return 62;
    case 0x8004D822u: return 85;
    case 0x8004D820u: return 86;
    case 0x8004D828u: return 87;
    case 0x8004D825u: return 88;
    case 0x8004D826u: return 89;
    case 0x8004D823u: return 90;
    case 0x8004D827u: return 91;
    case 0x8004D821u: return 92;
    case 0x8004D75Du: return 105;
    case 0x8004D6C2u:
    case 0x8004D6C4u:
    case 0x8004D6CAu: return 106;
    case 0x8004D6C9u: return 107;
    case 0x8004D6C6u: return 108;
    case 0x8004D749u: return 111;
    case 0x8004D728u: return 112;
    case 0x8004D757u: return SCCIResult::kPinnedFile;
    // An HRESULT in neither the checks above nor the switch gives 9, the same fallback that
    // SccCode uses.
    default: return 9;
    }
}

int32_t SccCode(int32_t code) {
    // Code 2 counts as success just like 0, while the other positive codes from 1 to 7 give 1.
    if (code == 0 || code == 2) return 0;
    if (AnyOf(code, {1, 3, 4, 5, 6, 7})) return 1;
    if (code == -1) return 100;
    if (AnyOf(code, {-2, -23, -25})) return 103;
    if (AnyOf(code, {-3, -8, -9, -10, -13, -16, -17, -18, -19, -20, -22, -24})) return 8;
    switch (code) {
    case -4: return 31;
    case -5:
    case -6:
    case -12: return 36;
    case -7: return 30;
    case -11: return 32;
    case -14: return 4;
    case -15:
    case -27: return 2;
    case -21: return 106;
    case -26: return 111;
    case -28: return 33;
    case -29: return 107;
    // These two named constants stand beside the numbered provider codes and have results of their
    // own, 114 and 115, so a module that is not loaded can be told from a function that is
    // missing.
    case kSccModuleNotLoaded: return 114;
    case kSccFunctionMissing: return 115;
    default: return 9;
    }
}

}  // namespace

void TranslateAutomationResult(SCCIResult* result, uint32_t hr, const CAXString& where) {
    if (result == nullptr) return;
    // The cast keeps the bits of the HRESULT but makes it negative: 0x80004005 is recorded as
    // -2147467259.
    SCCIResult::SetResult(result, AutomationCode(hr, where), int32_t(hr), where, "");
}

void TranslateSccResult(SCCIResult* result, int32_t code, const CAXString& where, const CAXString& providerText) {
    if (result == nullptr) return;
    CAXString kept;
    // A result already at 119 or 120 has its message copied first, because SetResult is about to
    // work on the same object. With code -4 such a result moves on to 31 but gets its earlier
    // message back.
    if (result->m_code == 119 || result->m_code == 120) kept.AssignString(result->m_message);
    // Code 2 is recorded as raw code 0 as well, so a result from it looks the same as plain
    // success.
    SCCIResult::SetResult(result, SccCode(code), code == 2 ? 0 : code, where, providerText.GetCString());
    // An empty text is not put back, so a result without an earlier message keeps what SetResult
    // gave it.
    if (!kept.IsEmpty()) SCCIResult::SetMessage(result, kept);
}
