// Small helpers the admin utility's dialogs share: named buttons, the OK and
// Cancel row, the Yes/No question, the initial size kept as the smallest,
// the system's bytes as Qt text and back. User-interface thread only.
#pragma once

#include <string>

#include <QString>

class CAXString;
class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace ax::admin {

// A push button of the control id that is never the dialog's default by itself.
QPushButton* CommandButton(QWidget* parent, int id, const QString& text);
// "OK" (okId) and "Cancel" (2, which rejects the dialog); *ok gets the OK
// button, whose click the caller connects.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, int okId, QPushButton** ok);
// Asks the question with Yes and No; true for Yes.
bool AskYesNo(const std::string& question);
// The dialog's present size becomes its smallest (after its layout is made).
void KeepSizeAsSmallest(QDialog* dialog);
// A text's bytes.
std::string Bytes(const CAXString& text);
// The system's bytes as Qt text.
QString Text(const CAXString& text);
QString Text(const std::string& text);

}  // namespace ax::admin
