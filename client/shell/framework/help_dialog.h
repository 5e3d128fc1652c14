// The base of the client's modal dialogs: F1 (and a Help button wired to
// ShowHelp) opens the dialog's help page; DoModal runs the dialog through the
// services' dialog hook (widget_services.h) and answers 1 (OK), 2 (Cancel) or
// whatever code the dialog ended with. The dialog's object name is its
// template id. User-interface thread only.
#pragma once

#include <string>

#include <QDialog>

class QBoxLayout;

class CHelpDialog : public QDialog {
public:
    CHelpDialog(int templateId, const QString& caption, QWidget* parent = nullptr);

    // The page F1 opens; empty: F1 does nothing.
    virtual std::string HelpTopic() const { return helpTopic_; }
    void SetHelpTopic(const std::string& topic) { helpTopic_ = topic; }
    void ShowHelp() const;
    // 1 for Accepted, 2 for Rejected, any other code as the dialog ended.
    int RunModal();

protected:
    // Adds a sheet's row of buttons to layout, at the right: OK (control 1,
    // the default) accepts, Cancel (2) rejects, Help (9) shows the help page.
    void AddOkCancelHelpRow(QBoxLayout* layout);
    void keyPressEvent(QKeyEvent* event) override;

    std::string helpTopic_;
};
