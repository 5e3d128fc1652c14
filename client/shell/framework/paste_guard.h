// The guard of every text field of a program against clipboard and drag
// data that carries no format at all. Qt 6.4's text controls (QTextEdit,
// QPlainTextEdit and every control built on them) crash inserting such data,
// and it is what X11 hands over when no program owns the clipboard or the
// selection: Ctrl+V, Shift+Insert or the middle button in a description field
// ended the program. The guard is one event filter on the application: the
// paste keys and the middle button reach a text field only when there is data
// to insert, and a drag whose data has no format is refused, so missing data
// inserts nothing. WidgetServices::Install installs it with the services
// every program installs at its start; the guard goes with the services.
// User-interface thread only.
#pragma once

#include <QObject>

class QMimeData;

namespace ax::client {

// Whether a text field may be given the data: false for none and for data
// that carries no format.
bool HasInsertableData(const QMimeData* data);

class PasteGuard final : public QObject {
public:
    // Installs itself on the running QApplication; without one it does nothing.
    PasteGuard();
    ~PasteGuard() override;
    PasteGuard(const PasteGuard&) = delete;
    PasteGuard& operator=(const PasteGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ax::client
