// The small modeless box that shows a waiting message while a long round
// trip runs (a report, a large duplication, an import), with a Cancel button
// for work that may stop part way. User-interface thread only.
#pragma once

#include <string>

#include <QDialog>

class QCloseEvent;
class QLabel;
class QPushButton;

class CProgressDialog : public QDialog {
public:
    // The message in the centred text control 1294. A stoppable box has a
    // Cancel button (2) under it, and Escape or closing the box ask to stop
    // as Cancel does; the box stays until its work closes it.
    explicit CProgressDialog(const std::string& message, QWidget* parent = nullptr, bool stoppable = false);

    void SetMessage(const std::string& message);
    std::string GetMessage() const { return message_; }
    bool IsStoppable() const { return cancel_ != nullptr; }
    // Whether the user asked a stoppable box's work to stop.
    bool StopAsked() const { return stopAsked_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AskToStop();

    std::string message_;
    QLabel* text_;
    QPushButton* cancel_ = nullptr;
    bool stopAsked_ = false;
};

// A new box with the message over the parent (the main frame when none is
// given), centred over it, shown and painted at once. A stoppable box keeps
// the program's input while it shows (application modal). The caller closes
// and deletes it when the work is done.
CProgressDialog* ShowProgressDialog(const std::string& message, QWidget* parent = nullptr, bool stoppable = false);
