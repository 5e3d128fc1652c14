// Test configurations: the computers on which defects are found and products
// tested. CSystemBase is the brief form (record and name) that pick lists
// use; CSystem is the full record with its HTML detail table and import
// codes. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"
#include "model/field_value.h"
#include "model/record_base.h"
#include "model/record_kinds.h"

class CAXFile;
class CAXReqBuffer;
class CFieldSecurityList;
class CNVLookup;

// The brief form. Wire form: the base record, then the name.
class CSystemBase : public CItemToTrack {
public:
    CSystemBase();
    ~CSystemBase() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // The name, also when empty; returns the text's characters.
    const char* GetName(CAXString& text) const override;
    // A copy through a request buffer (the brief form for a brief record).
    CItemToTrack* Clone() const override;

    CAXString m_name;
};

// One peripheral of a test configuration: whether it is present and what it is.
struct CSystemPeripheral {
    uint8_t m_present = 0;
    CAXString m_text;
};

// Field numbers of a test configuration.
enum CSystemField : int32_t {
    kSystemName = 1,
    kSystemBrand = 2,
    kSystemModel = 3,
    kSystemCpuType = 4,
    kSystemCpuSpeed = 5,
    kSystemOs = 6,
    kSystemOsVersion = 7,
    kSystemRam = 8,
    kSystemRom = 9,
    kSystemHardDiskType = 10,
    kSystemHardDiskSize = 11,
    kSystemVideo = 12,
    kSystemMultipleMonitors = 13,
    kSystemCdRom = 14,
    kSystemScanner = 15,
    kSystemModem = 16,
    kSystemPrinter = 17,
};

// The full record. Wire form: the brief form; the further text, model,
// brand, CPU type, CPU speed, hard disk type, hard disk size, RAM, ROM,
// operating system, its version and video controller; u8 multiple monitors;
// flag and text of CD-ROM, scanner, modem and printer; the other hardware
// and software.
class CSystem : public CSystemBase {
public:
    // Check-box tabs of the record window (ClearTabCheckBoxes).
    static constexpr int32_t kDisplayTab = 1;
    static constexpr int32_t kPeripheralsTab = 2;

    CSystem();
    ~CSystem() override;

    // Record id -1, flags 0, every text empty and every flag 0.
    void Reset() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    CItemToTrack* Clone() const override;
    // The value of GetFieldValue formatted by the lookup; false without a
    // lookup or for a field without a value.
    bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override;
    // False for a number that is not a field; a peripheral that is not
    // present has the value kind "nothing".
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // 0 taken, 3 an empty text (the field is still set), 1 a code this record
    // does not know.
    int32_t SetFieldFromText(int32_t fieldCode, const CAXString& text) override;
    void ClearTabCheckBoxes(int32_t tab) override;
    // The detail table; nothing without an output file or a lookup. Record
    // texts are escaped for HTML.
    void WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t option,
                   const CFieldSecurityList* fieldSecurity) const override;
    // False, with the message, for an empty name.
    virtual bool Validate(CAXString& message) const;
    // Server side: whether a list of test configurations would show other
    // differently: record id or name (exact).
    bool DiffersInListFields(const CSystem& other) const;

    // Carried on the wire only.
    CAXString m_further;
    CAXString m_model;
    CAXString m_brand;
    CAXString m_cpuType;
    // Numbers as text: MHz, the disk size, MB of RAM and ROM.
    CAXString m_cpuSpeed;
    CAXString m_hardDiskType;
    CAXString m_hardDiskSize;
    CAXString m_ram;
    CAXString m_rom;
    CAXString m_os;
    CAXString m_osVersion;
    CAXString m_videoController;
    CSystemPeripheral m_cdRom;
    CSystemPeripheral m_scanner;
    CSystemPeripheral m_modem;
    CSystemPeripheral m_printer;
    CAXString m_otherHardwareSoftware;
    uint8_t m_multipleMonitors = 0;
};

// Test configurations, kind 'scfg', sorted by name at construction.
class CSystemList : public CItemToTrackList {
public:
    static constexpr int32_t kRecordKind = kRecordKindTestConfig;

    explicit CSystemList(int32_t contextValue = 0);
    ~CSystemList() override;

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;
};

// Brief test configurations, kind 'scfb', sorted by name at construction.
class CSystemBaseList : public CItemToTrackList {
public:
    // The brief form's own kind, under which the lookup sends its list.
    static constexpr int32_t kRecordKind = AXFourCC("scfb");

    explicit CSystemBaseList(int32_t contextValue = 0);
    ~CSystemBaseList() override;

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;
};

// Writes a list of test configurations as a brief list: the tracked-list
// header under the kind 'scfb', then each item in its brief form, also when
// the items are full records. A missing list writes the count -1.
bool WriteSystemBaseList(const CItemToTrackList* list, CAXReqBuffer& buffer);

// Case-insensitive by name; a missing left record sorts first, a missing
// right one last.
int32_t CompareSystemsByName(const CSystemBase* a, const CSystemBase* b);
