// A resizable message box for texts too long for an ordinary one: the text
// sits in a scrollable multi-line edit (which the user may edit before
// saving it) and up to four buttons (OK, Cancel, Save As..., Help, each
// relabelled at will) close it, save the text to a file or open help. The
// shown buttons are packed to the right-hand end of the button row. Help
// pages, the save chooser and the error box go through the client's services.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>
#include <QPlainTextEdit>

class CAXButton;

// The message edit that takes the place of a static text.
class CScrollableMessageEdit : public QPlainTextEdit {
public:
    explicit CScrollableMessageEdit(QWidget* parent = nullptr);

    void SetScrollBars(bool horizontal, bool vertical);
    // Takes the place, id and font of the static text of that id in parent
    // (which goes); false, and nothing happens, when there is none.
    bool ReplaceStatic(int32_t id, QWidget* parent);

private:
    uint8_t m_horizontal = 1;
    uint8_t m_vertical = 1;
};

class CScrollableMessageDlg : public QDialog {
public:
    // The dialog's template and its controls.
    static constexpr int32_t kTemplateId = 446;
    static constexpr int32_t kMessageId = 2730;
    static constexpr int32_t kButtonIds[4] = {2731, 2728, 2727, 1435};
    // The buttons, in order.
    enum Button { kOk = 0, kCancel = 1, kSaveAs = 2, kHelp = 3 };

    CScrollableMessageDlg(QWidget* parent, bool horizontalScroll, bool verticalScroll);
    ~CScrollableMessageDlg() override;

    // The text (the system's bytes), which buttons show, the caption and the
    // help topic (empty: Help does nothing).
    void Setup(const std::string& text, bool showOk, bool showCancel, bool showSaveAs, bool showHelp,
               const std::string& caption, const std::string& helpTopic);
    // Each text given (not null) replaces its button's text.
    void SetButtonTexts(const char* ok, const char* cancel, const char* saveAs, const char* help);
    // Each one given replaces the save chooser's title ("Save Text As") or
    // default file name ("output.txt").
    void SetSaveDialog(const char* title, const char* defaultFileName);

    // Runs the dialog: 1 (OK) or 2 (Cancel).
    int DoModal();
    // The control a button was given by the layout (its id).
    int32_t GetCommandId(Button button) const { return m_commands[button]; }
    // The message as the edit holds it now.
    std::string GetText() const;
    CScrollableMessageEdit* GetEdit() const { return m_edit; }
    // The dialog's first size: it is never made smaller.
    QSize GetFirstSize() const { return m_firstSize; }

    // The layout of the dialog start (run once, at the first showing).
    void OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnCommand(int32_t id);
    void SaveAs();
    void ShowHelp();

    std::string m_text;
    std::string m_buttonTexts[4] = {"OK", "Cancel", "Save As...", "Help"};
    uint8_t m_show[4] = {1, 1, 1, 1};
    int32_t m_commands[4] = {2731, 2728, 2727, 1435};
    std::string m_caption;
    std::string m_helpTopic;
    std::string m_saveTitle = "Save Text As";
    std::string m_saveName = "output.txt";
    CAXButton* m_buttons[4] = {};
    CScrollableMessageEdit* m_edit;
    QSize m_firstSize;
    QPoint m_editOrigin;
    bool m_initialised = false;
};
