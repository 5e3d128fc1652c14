// The page that shows the custom fields of one record (a defect's, an
// event's) and lets the user edit them: one row per shown field, its label
// and a control of the field's type (pop-up menu, edit box or link, check
// box, date or date and time, version pop-up). The page reads the values
// from the record's custom value list and writes them back into it; saving
// the record is its host's business. Rows are left out for fields the
// user's group hides and for inactive fields without a value; read-only
// fields (and a read-only page) disable their controls. Controls carry the
// ids 34080 + row. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QScrollArea>

class CAXFieldDefinition;
class CAXFieldDefinitionList;
class CAXLookup;
class CCustomValueList;
class CDBDoc;
class CDefect;
class CFieldSecurityList;
class QCheckBox;
class QComboBox;
class CNVDateTimeCtrl;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace ax::client {
constexpr int kCtlFirstCustomField = 34080;
}  // namespace ax::client

class CCustomFieldEditViewTab : public QScrollArea {
public:
    CCustomFieldEditViewTab();
    ~CCustomFieldEditViewTab() override;

    // Builds the rows: the custom fields (number above 300) of the first
    // definition's kind and owner in their order, the first skipCount
    // passed over; loads the values and applies the security.
    void Init(int16_t mode, const CAXFieldDefinitionList* definitions, const CFieldSecurityList* security,
              CCustomValueList* values, CAXLookup* lookup, CDBDoc* document, bool readOnly, int16_t skipCount,
              bool versionsEditable, bool keepUnlistedVersion, bool bulk, CDefect* record = nullptr);
    // Writes every control's value into the value list.
    void StoreValues();
    // Reads the values into the controls again (the record was reloaded).
    void LoadValues();
    // After a lookup change: 0x2000 refills the pop-up menus; 0x10000 the
    // pop-up and version controls after storing their values.
    void Refresh(uint32_t flags);
    void ApplySecurity(bool readOnly);
    // The control of the pop-up or version field (owner << 16 | number); null when none.
    QComboBox* FindPopupControl(int32_t fieldId) const;
    void ClearControls();

    // A pop-up control changed: the host hears the field number.
    std::function<void(int32_t field)> onSelectionChanged;

    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The field number of a row; -1 outside.
    int32_t RowField(int row) const;
    QWidget* RowControl(int row) const;
    // The field's name of a row; empty outside.
    std::string RowName(int row) const;
    bool IsRowHidden(int row) const;

private:
    // A row keeps its field's ids and what shaped its control, never a
    // pointer into the definitions: the lookup's are replaced when the client
    // logs on again or another user changes the fields.
    struct Row {
        int32_t recordKind = 0;
        int32_t owner = 0;  // the event definition of an event's field, 0 for the record's own
        int32_t fieldId = 0;
        int32_t valueId = 0;  // the definition's record id, the key of its custom values
        int16_t type = 0;
        int32_t format = 0;  // an edit box's kind of text (a number format among them)
        bool withTime = false;
        std::string name;
        QLabel* label = nullptr;
        QWidget* control = nullptr;
        bool hidden = false;
        // owner << 16 | number, as field security and relationships name it.
        int32_t PackedId() const { return (owner << 16) | fieldId; }
    };
    void AddRow(const CAXFieldDefinition* definition);
    void LoadRow(Row& row);
    void StoreRow(const Row& row);
    void FillPopup(const Row& row, QComboBox* combo, int32_t value);
    void FillVersions(QComboBox* combo, const std::string& text);
    int32_t FieldIdOf(const CAXFieldDefinition* definition) const;

    QWidget* page_;
    QGridLayout* grid_;
    std::vector<Row> rows_;
    int16_t mode_ = 0;
    const CFieldSecurityList* security_ = nullptr;
    CCustomValueList* values_ = nullptr;
    CAXLookup* lookup_ = nullptr;
    CDBDoc* document_ = nullptr;
    CDefect* record_ = nullptr;
    bool readOnly_ = false;
    bool versionsEditable_ = false;
    bool keepUnlistedVersion_ = false;
    bool bulk_ = false;
};
