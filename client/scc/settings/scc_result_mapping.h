// Turning a provider's own answer into an SCCIResult: the automation
// interface's 32-bit result values and the signed return codes of SCC-API
// provider modules (and of the maker's own library). Both do nothing for a
// null result. Safe for concurrent use on different records.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

class SCCIResult;

// The integration's own SCC codes for a provider module that could not be
// loaded, and for a function missing from it.
constexpr int32_t kSccModuleNotLoaded = -1000;
constexpr int32_t kSccFunctionMissing = -1001;

// Result code for an automation result value (unknown values: 9); provider
// code hr (0 for success), the where text, no detail.
void TranslateAutomationResult(SCCIResult* result, uint32_t hr, const CAXString& where);
// Result code for an SCC return code (unknown codes: 9); provider code =
// code (0 for the success code 2), the where text, providerText as detail.
// A message that a result of code 119 or 120 held before is kept.
void TranslateSccResult(SCCIResult* result, int32_t code, const CAXString& where, const CAXString& providerText);
