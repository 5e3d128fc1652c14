// The mail dialogs the defect windows open: "Send Mail" (CSendMailDlg,
// resource 256), which writes a mail to chosen users and customers of the
// project (the opener sends it with request 95), and "Add Mail Recipients"
// (CGetMailRecipientsDlg, resource 257), which appends users and customers
// that can be sent mail to a list of ids (a mail's recipients, a defect's
// notify list). Both change only the list their opener owns.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

class CAdvDynamicArray;
class CDBDoc;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

class CGetMailRecipientsDlg : public QDialog {
public:
    CGetMailRecipientsDlg();
    // Filter mode 1: the ids already in the list are not offered.
    void SetRecipients(CDBDoc* document, CAdvDynamicArray* recipients, int32_t filterMode);
    // 1 when ids were appended, 2 on Cancel.
    int DoModal();
    // Refills the candidates from the two check boxes.
    void Fill();
    QListWidget* Candidates() const { return list_; }
    QCheckBox* Users() const { return users_; }
    QCheckBox* Customers() const { return customers_; }
    QLabel* Caption() const { return caption_; }
    // Appends the selected candidates in list order.
    void OnAdd();

private:
    CDBDoc* document_ = nullptr;
    CAdvDynamicArray* recipients_ = nullptr;
    int32_t filterMode_ = 0;
    QCheckBox* users_;
    QCheckBox* customers_;
    QLabel* caption_;
    QListWidget* list_;
};

class CSendMailDlg : public QDialog {
public:
    CSendMailDlg();
    void SetDocument(CDBDoc* document, CAdvDynamicArray* recipients);
    void SetSubject(const std::string& subject) { subject_ = subject; }
    void SetBody(const std::string& body) { body_ = body; }
    // 1 Send, 2 Cancel, 3 without document, lookup or recipient list.
    int DoModal();
    const std::string& GetSubject() const { return subject_; }
    const std::string& GetBody() const { return body_; }
    void FillTo();
    void OnAdd();
    void OnRemove();
    // Refuses an empty recipient list with its message.
    bool OnSend();
    QListWidget* To() const { return to_; }

private:
    CDBDoc* document_ = nullptr;
    CAdvDynamicArray* recipients_ = nullptr;
    std::string subject_;
    std::string body_;
    QListWidget* to_;
    QLineEdit* subjectEdit_;
    QPlainTextEdit* bodyEdit_;
};

