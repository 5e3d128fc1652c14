// The pages of the "Database Options" sheet (db_options_sheet.h). A page
// shows a group of the project's options in its controls and writes them
// back into the same options object, which the sheet loads, compares,
// validates and saves. Each page lists its controls once as bindings: how
// a control loads from its option and stores into it. A page builds its
// controls the first time it is shown; a read-only page (or one without
// options) never writes. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

class CAXDbOptions;
class CAXEdit;
class CAXLookup;
class CAXString;
class CDBDoc;
class CEmailTemplateBaseList;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QVBoxLayout;

namespace ax::client {

// The edit modes of the pages.
constexpr int kOptionsPageEditable = 1;
constexpr int kOptionsPageReadOnly = 2;

// The pages' template ids (their object names), in the sheet's order.
constexpr int kDBOptionsGeneralPage = 131;
constexpr int kDBOptionsDefectsPage = 292;
constexpr int kDBOptionsSendMailPage = 291;
constexpr int kDBOptionsRelationshipsPage = 276;
constexpr int kDBOptionsImportMailPage = 259;
constexpr int kDBOptionsFennickPage = 226;
constexpr int kDBOptionsPardellPage = 290;
constexpr int kDBOptionsReportsPage = 388;

class CDBOptionsPage : public QWidget {
public:
    // A page's own check of the options, run when the user leaves it.
    using Check = std::function<bool(const CAXDbOptions&, CAXString&, const CEmailTemplateBaseList*)>;

    CDBOptionsPage(int templateId, const char* title, const char* helpTopic);

    // Set by the sheet before the page is first shown.
    void SetData(CAXDbOptions* options, CAXLookup* lookup, CDBDoc* document, int mode);
    // Builds the controls with the project's labels (once).
    void Construct();
    // Fills the controls from the options and sets the enabling (every input
    // off when read only): the page is shown. Once.
    void Initialize();
    bool IsInitialized() const { return initialized_; }
    // The controls into the options: only an initialised, editable page with
    // options writes. False, with the reason in text and nothing written,
    // when a control holds a value its option cannot take.
    bool Store(std::string& text);
    // The page's own check (after Store); true for pages without one.
    bool CheckOnLeave(CAXString& text) const;
    const std::string& Title() const { return title_; }
    const std::string& HelpTopic() const { return helpTopic_; }
    bool IsEditable() const { return mode_ == kOptionsPageEditable; }

protected:
    virtual void Build(QVBoxLayout* layout) = 0;
    // Applies the enabling of an editable page; disables every input of a read-only one.
    void Refresh();
    void SetEnabling(std::function<void()> enabling) { enabling_ = std::move(enabling); }
    void SetCheck(Check check) { check_ = std::move(check); }

    // The text with the project's labels in place of its tokens; the
    // "%..._LL%" tokens take the lower-case label.
    std::string Text(const char* text) const;
    const CEmailTemplateBaseList* Templates() const;

    // Names an input control (disabled on a read-only page).
    template <class T>
    T* Input(T* widget, int id);
    QCheckBox* AddCheck(QBoxLayout* layout, int id, const char* text, uint8_t CAXDbOptions::*member);
    // masked: typed and shown as dots.
    QLineEdit* AddEdit(QFormLayout* form, int id, const char* label, CAXString CAXDbOptions::*member, int limit,
                       bool masked = false);
    // A number of 1 to 2147483647; anything else is refused by Store.
    QLineEdit* AddNumber(QFormLayout* form, int id, const char* label, int32_t CAXDbOptions::*member);
    // A choice whose index + 1 the option holds.
    QComboBox* AddChoice(QFormLayout* form, int id, const char* label, std::initializer_list<const char*> items,
                         int16_t CAXDbOptions::*member);
    // The project's e-mail templates, the option's template selected.
    QComboBox* AddTemplateChoice(QFormLayout* form, int id, int32_t CAXDbOptions::*member);
    // Radio buttons whose index the option holds.
    QButtonGroup* AddRadios(QBoxLayout* layout, std::initializer_list<std::pair<int, const char*>> buttons,
                            int16_t CAXDbOptions::*member);
    // A read-only text.
    QLineEdit* AddShown(QFormLayout* form, int id, const char* label, const std::function<std::string()>& text);
    // check: empty, or false with the reason when the control's value cannot be taken.
    void AddBinding(std::function<void()> load, std::function<void()> store,
                    std::function<bool(std::string&)> check = {});
    // The check of a number box (number_box.h): true when its text reads;
    // otherwise false with outOfRange for a number beyond its range,
    // notANumber for any other text (either null: the box's own refusal,
    // naming it), the box focused with its text selected.
    static bool CheckNumberBox(CAXEdit* edit, std::string& text, const char* notANumber, const char* outOfRange);
    QGroupBox* Group(QBoxLayout* layout, const char* title);

    CAXDbOptions* options_ = nullptr;
    CAXLookup* lookup_ = nullptr;
    CDBDoc* document_ = nullptr;
    int mode_ = kOptionsPageEditable;

private:
    struct Binding {
        std::function<void()> load;
        std::function<void()> store;
        // Empty, or false with the reason when the control's value cannot be taken.
        std::function<bool(std::string&)> check;
    };

    std::string title_;
    std::string helpTopic_;
    bool constructed_ = false;
    bool initialized_ = false;
    std::vector<Binding> bindings_;
    std::vector<QWidget*> inputs_;
    std::function<void()> enabling_;
    Check check_;
};

// The eight pages in the sheet's order (General, Defects, Send Mail,
// Relationships, Import Mail, Fennick, Pardell, Reports) for the caller to own.
std::vector<CDBOptionsPage*> CreateDBOptionsPages();

}  // namespace ax::client
