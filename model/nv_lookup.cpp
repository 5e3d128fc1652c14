/*
 * Gives the neutral answers for the optional lookup operations: a null list, false, or an argument
 * left untouched, so callers must accept having no names.
 */
#include "model/nv_lookup.h"

CNVLookup::~CNVLookup() = default;

CItemToTrackList* CNVLookup::GetFieldItemNames(int32_t) {
    return nullptr;
}

bool CNVLookup::GetDefectFieldLabel(int32_t, CAXString&) {
    return false;
}

void CNVLookup::FillListbox(CAXListboxData*, int32_t, const CAdvDynamicArray*, bool, bool) {}

void CNVLookup::ReplaceTermsInDropdown(CAXDropdownData*) {}

bool CNVLookup::ReplaceTerms(CAXString&) {
    return false;
}

void CNVLookup::ReplaceTermsInWindowText(std::string&) {}
