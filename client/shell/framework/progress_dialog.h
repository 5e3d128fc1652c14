// The small modeless box that shows a waiting message while a long round
// trip runs (a report, a large duplication, an import). User-interface
// thread only.
#pragma once

#include <string>

#include <QDialog>

class QLabel;

class CProgressDialog : public QDialog {
public:
    // The message in the centred text control 1294.
    explicit CProgressDialog(const std::string& message, QWidget* parent = nullptr);

    void SetMessage(const std::string& message);
    std::string GetMessage() const { return message_; }

private:
    std::string message_;
    QLabel* text_;
};

// A new box with the message over the parent (the main frame when none is
// given), centred over it, shown and painted at once. The caller closes and
// deletes it when the work is done.
CProgressDialog* ShowProgressDialog(const std::string& message, QWidget* parent = nullptr);
