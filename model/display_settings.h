// A user's display settings: one list-window attribute per record kind and
// the user's display options (CUserDisplaySettings, on the base
// CDisplaySettings), and the ready-made lists with which a web page edits
// one list window of them (CDisplaySettingsDispInfo). One thread at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string.h"
#include "model/column_attributes.h"
#include "model/field_value.h"
#include "model/record_base.h"

class CAXReqBuffer;

// The record base of a user's display settings; it has no fields of its own.
class CDisplaySettings : public CItemWithDBRecordId {
public:
    CDisplaySettings();
    ~CDisplaySettings() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override = 0;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override = 0;
    // Fills every kind's columns with its default columns.
    virtual void InstallDefaultColumns() = 0;
    // The attribute of one record kind ('dfct', 'cust', 'user', 'ugrp',
    // 'scfg', 'rprt', 'dflt', 'task'); none for another code.
    virtual CListWindowAttribute* GetWindowAttribute(int32_t recordKind) = 0;
    const CListWindowAttribute* GetWindowAttribute(int32_t recordKind) const {
        return const_cast<CDisplaySettings*>(this)->GetWindowAttribute(recordKind);
    }
    // Whether the user wants a warning when field relationship rules change values.
    virtual uint8_t GetWarnOnRelationshipChange() const = 0;
    // 1: a double-click on a list row opens the record for editing, 0 for viewing.
    virtual void SetDoubleClickEdits(uint8_t edits) = 0;

    // The filter of the kind's list window; none when the kind has no attribute.
    std::optional<int32_t> GetWindowAttributeValue(int32_t recordKind) const;
    // Sets the filter of the kind's list window, when there is one.
    void SetWindowAttributeValue(int32_t recordKind, int32_t value);
    // The kind's columns; none when the kind has no attribute.
    CColumnAttributeList* GetColumnAttributes(int32_t recordKind);
    // Makes other a deep copy of these settings (through a request buffer);
    // false when other could not read them.
    bool CopyTo(CDisplaySettings& other) const;
};

// The display settings of one user. Wire form: the base record, the eight
// list-window attributes ('dfct', 'cust', 'user', 'ugrp', 'scfg', 'rprt',
// 'dflt', 'task'), u8 playSound, u8 showDialog, u8 doubleClickEdits,
// i16 nameOrder, u8 statusWithAssignment, i16 records per page, u8 greyClosed,
// u8 warnOnRelationshipChange, i16 afterAddAction, the four source-control
// strings, i16 time-zone option, i32 time-zone offset.
class CUserDisplaySettings : public CDisplaySettings {
public:
    static constexpr int32_t kKindCount = 8;
    // The record kinds in wire order.
    static const int32_t kKinds[kKindCount];

    // The defaults of every option; every attribute's list setting 4 and the
    // defect window sorted by column 2. The columns stay empty until
    // InstallDefaultColumns.
    CUserDisplaySettings();
    ~CUserDisplaySettings() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when an attribute's ids or columns were refused.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void InstallDefaultColumns() override;
    CListWindowAttribute* GetWindowAttribute(int32_t recordKind) override;
    using CDisplaySettings::GetWindowAttribute;
    uint8_t GetWarnOnRelationshipChange() const override { return warnOnRelationshipChange; }
    void SetDoubleClickEdits(uint8_t edits) override { doubleClickEdits = edits; }

    // 'TZOF' sets the time-zone offset, 'TZOP' the time-zone option, each
    // from the decimal text: 0 when set, 3 for an empty text (nothing set),
    // 1 for any other tag.
    int32_t SetFieldFromTag(int32_t tag, const CAXString& text);
    // True when the options that change how open windows draw differ
    // (greyClosed, statusWithAssignment, nameOrder).
    bool DisplayChangesFrom(const CUserDisplaySettings& other) const;

    // Server side. Empties the columns of every list window.
    void ClearAllAttributes();
    // Copies the option values of other (not the list windows).
    void CopyValues(const CUserDisplaySettings& other);
    // For each list window, to's columns become copies of from's.
    static void MoveColumnAttributes(const CUserDisplaySettings& from, CUserDisplaySettings& to);

    // Play a sound on new assignments while the client is in the background.
    uint8_t playSound = 1;
    // Ask about new assignments.
    uint8_t showDialog = 0;
    uint8_t doubleClickEdits = 1;
    // 0 "First Last", other values "Last, First".
    int16_t nameOrder = 1;
    uint8_t statusWithAssignment = 1;
    // Exported as "records-per-page".
    int16_t m_recordsPerPage = 20;
    uint8_t greyClosed = 1;
    uint8_t warnOnRelationshipChange = 1;
    // After adding a defect: 0 every field to its default, 1 keep the pop-up
    // menu values, 2 close the window.
    int16_t afterAddAction = 1;
    // The user's source-control settings. The password is a secret the
    // server sends only to sessions that may edit it.
    CAXString m_sccUserName;
    CAXString m_sccPassword;
    CAXString m_sccProjectName;
    CAXString m_sccDbPath;
    // 0 server time zone, 1 GMT, other values the offset below (tag 'TZOP').
    int16_t m_timeZoneOption = 0;
    // Seconds (tag 'TZOF').
    int32_t m_timeZoneOffset = 0;

private:
    CListWindowAttribute m_attributes[kKindCount];
};

// The display-settings block of the user and customer load-for-edit
// answers: which list window the lists describe and the lists a web page
// edits it with. Wire form: i32 record kind, the four drop-down lists
// (list windows, filters, available columns, displayed columns; each always
// present), u8 may-view flag.
class CDisplaySettingsDispInfo {
public:
    CDisplaySettingsDispInfo();
    CDisplaySettingsDispInfo(const CDisplaySettingsDispInfo&) = delete;
    CDisplaySettingsDispInfo& operator=(const CDisplaySettingsDispInfo&) = delete;
    virtual ~CDisplaySettingsDispInfo();

    // Kind 0, the four lists empty, may view 1.
    void Reset();
    bool Write(CAXReqBuffer& buffer) const;
    // Replaces every field by the buffer's; false when a list was refused
    // (that list is then empty).
    bool Read(CAXReqBuffer& buffer);

    // The list window the lists describe; 0 when none.
    int32_t m_recordKind = 0;
    CAXDropdownData m_listWindows;
    // Filled for the defect list window only.
    CAXDropdownData m_filters;
    CAXDropdownData m_availableColumns;
    CAXDropdownData m_displayedColumns;
    // 0 when field security forbids the logged-in user to see the settings.
    uint8_t m_mayView = 1;
};
