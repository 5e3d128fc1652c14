// The list windows whose rows carry the current user's access bits (the
// filter and report lists): a list view and a window that read the rights,
// texts and messages of their kind from one table, so that each kind says
// only what is its own (its columns, extra buttons, how a new record starts).
//
// The rights enable the commands; the row bits (kAccessView ... in
// list_window.h) decide which of the selected records each command may
// touch, with a message for the others. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"

class CAdvDynamicArray;

// A command allowed by either of two rights.
struct AccessRights {
    int32_t first = 0;
    int32_t second = 0;
};

// What a kind of access-checked list says and checks.
struct AccessListTerms {
    // "Filter": menu texts, tool tips and the title ("Filters").
    const char* noun = "";
    // "filter": in messages, and with "s" for several.
    const char* lowerNoun = "";
    int viewTemplate = 0;
    // The window keeps these two pointers: literals only.
    const char* helpTopic = "";
    const char* placementName = "";
    int32_t addRight = 0;
    AccessRights view, edit, remove, duplicate;
    // With view or edit: printing the list.
    int32_t printRight = 0;
    // The question when only some of the selection may be duplicated.
    const char* duplicateSomeQuestion = "";
    // The field of the Owner column (redrawn when the name order changes).
    int32_t ownerField = 0;
};

class CAccessListView : public CRecordListView {
public:
    explicit CAccessListView(const AccessListTerms& terms) : terms_(terms) {}

    bool CanEdit() const;
    bool CanView() const;
    bool CanEditSelection() override { return CanEdit(); }
    bool CanViewSelection() override { return CanView(); }
    // "<Noun> Actions": View, Edit and Delete <Noun>, a separator, Duplicate <Noun>.
    void OnBuildContextMenu(QMenu* menu) override;
    // The name order changed while the Owner column shows: every row again.
    void OnLookupChange(uint32_t changeBits) override;

private:
    const AccessListTerms& terms_;

private:
    // The selection in ids, cut to the rows with the bit; returns how many
    // were selected, or 0 when none was or (after saying so: "You don't have
    // permission to <verb> ...") none is left.
    int32_t PermittedSelection(CAdvDynamicArray& ids, int32_t bit, const char* verb);
};

// The strip's tool tips: "Add <Noun>", "View <Noun>" ...
void SetAccessListTips(CRecordToTrackBaseView& strip, const AccessListTerms& terms);

class CAccessListWindow : public CRecordToTrackBaseWindow {
public:
    static constexpr int kCommandReapplyFonts = 1600;

    CAccessListWindow(const AccessListTerms& terms, int32_t recordKind);

    // Caption, placement, template and help of the kind, the list data
    // fetched anew, the default button in bold.
    void Initialize(CDBDoc* document) override;
    // Add by its right; with a selection View, Edit and Delete by theirs;
    // nothing selected: only Add may be enabled.
    void UpdateCommandButtons() override;
    // The strip's codes: 30003 view, 1300 add, 30001 edit, 30002 delete,
    // 9002 the default action, 1600 the button fonts; other codes come back.
    int HandleCommand(int code, int argument) override;
    TView* GetView() override { return &Strip(); }
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    // Mode 0 adds (AddRecord); modes 1 (edit) and 2 (view): record windows
    // for the selection within the rows' access bits.
    void OpenRecords(int mode);
    void OpenSelected(int mode) override { OpenRecords(mode); }
    void ViewSelected() override { OpenRecords(2); }
    void EditSelected() override { OpenRecords(1); }
    void DeleteSelected() override;
    void DuplicateSelected();
    void Duplicate() override { DuplicateSelected(); }
    // The status-bar prompt of a command (term tokens replaced): "Duplicate
    // <Noun>(s)" for Duplicate, none for the others.
    std::string GetMessageString(int id) const;
    // The base's Edit menu, with the prompt on Duplicate.
    void UpdateMenus() override;
    // View in bold, or Edit when the user may edit and double clicks edit.
    void ApplyDefaultButtonFont();

    bool HasRight(int32_t right) const;
    bool HasRight(AccessRights rights) const { return HasRight(rights.first) || HasRight(rights.second); }
    bool HasSelection() const;

protected:
    virtual CRecordToTrackBaseView& Strip() = 0;
    // A new record (mode 0): a blank record window.
    virtual void AddRecord();
    // Drops from ids what the kind does not let the user open beyond the
    // row bits; nothing by default.
    virtual void KeepOpenable(CAdvDynamicArray& ids) { (void)ids; }
    // The refusal of the one selected record that may not be opened in the mode.
    virtual std::string RefusalOfOne(int32_t recordId, int mode);

    const AccessListTerms& terms_;

private:
    // The selection in ids, cut to the rows with the bit; returns how many
    // were selected, or 0 when none was or (after saying so: "You don't have
    // permission to <verb> ...") none is left.
    int32_t PermittedSelection(CAdvDynamicArray& ids, int32_t bit, const char* verb);
};
