// The "Database Options" sheet of the Tools menu and its eight pages: the
// open project's options (CAXDbOptions) fetched under their edit lock
// ('dbop'), edited on the pages General, Defects, Send Mail, Relationships,
// Import Mail, Fennick, Pardell and Reports, and saved on OK only when their
// wire form changed; every other way out lets the lock go. Another holder of
// the lock is shown and the sheet opens read only (every input disabled,
// nothing saved or unlocked). Each page object is named by its template id
// and its controls by their control ids; a page builds its controls when it
// is first shown, and only pages that were shown write their controls back.
// Saved passwords arrive from the server as the unchanged marker, show
// masked and go back as they came unless the user types a new one.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/config/config_texts.h"
#include "client/config/db_options_pages.h"
#include "client/shell/framework/help_dialog.h"

class CAXDbOptions;
class CDBDoc;
class CRecordLock;
class QTabWidget;

namespace ax::client {

class CDBOptionsSheet : public CHelpDialog {
public:
    explicit CDBOptionsSheet(QWidget* parent = nullptr);
    ~CDBOptionsSheet() override;

    void SetDocument(CDBDoc* document) { document_ = document; }
    // 1 (OK) or 2 (Cancel) as the sheet ended; 3 without showing anything
    // when the document or its lookup is missing or the server returned no
    // options.
    int DoModal();

    bool IsReadOnly() const { return mode_ == kOptionsPageReadOnly; }
    std::string HelpTopic() const override;

protected:
    void accept() override;
    void reject() override;

private:
    void Build();
    void OnPageChanged(int index);
    // The active page's controls into the options; false (with the message
    // shown) when one cannot be taken.
    bool StoreActivePage();
    // Validates the options; ends with OK when they pass, else shows the problems.
    void AcceptIfValid();
    bool Changed() const;

    CDBDoc* document_ = nullptr;
    std::unique_ptr<CAXDbOptions> options_;
    std::unique_ptr<CRecordLock> lockHolder_;
    // The options' edit lock, taken again at OK after a resumed session.
    std::unique_ptr<EditLockAcrossResumption> editLock_;
    std::string snapshot_;
    // The change stamp read with the options; the save brings it back.
    int32_t stamp_ = 0;
    int32_t defectNumberRead_ = 0;
    int32_t sequenceNumberRead_ = 0;
    // OK saved the options (the sheet stays open when the save fails).
    bool saved_ = false;
    int mode_ = kOptionsPageEditable;
    std::vector<CDBOptionsPage*> pages_;
    QTabWidget* tabs_ = nullptr;
    int activePage_ = 0;
    bool switching_ = false;
};

// Runs the "Database Options" sheet over the open document (the Tools menu command).
void RunDatabaseOptions(CDBDoc* document);

}  // namespace ax::client
