// The test agent of a Qt Widgets program under test: a Qt generic plugin
// that the program loads when its environment names it (program_driver.h
// sets QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=axprogramagent:SOCKET), so
// that the program runs exactly as its main() wires it. The agent connects to
// the test's Unix socket and answers one JSON request per line with one JSON
// answer per line: it reports what the screen shows (the modal dialog or
// message box, the main window, its MDI windows, a control's contents, the
// texts a window shows cut short) and acts as a user does (chooses menu
// items and tool-bar buttons, presses keys, clicks buttons, types, picks a
// list's entry or a tab with the mouse, drags onto a combo box's entry,
// highlights a menu item, right-clicks and chooses from the pop-up that
// opens). Menu items are those of the modal dialog on top when it has a
// menu bar of its own, else the main window's. Actions that may open a modal dialog are
// answered first and done afterwards from the event loop, so the test can go
// on talking to the program while the dialog runs. Controls are found by
// object name (the product's control ids); menu items and tool-bar buttons
// by the command id they carry as data. GUI thread only.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGenericPlugin>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "testing/qt/user_input.h"

namespace {

QString Plain(QString text) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) text = text.left(tab);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

QJsonArray Rect(const QRect& r) {
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

int CommandOf(const QAction* action) {
    bool ok = false;
    const int id = action != nullptr ? action->data().toInt(&ok) : 0;
    return ok ? id : 0;
}

QMainWindow* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w)) return main;
    return nullptr;
}

QMdiArea* MdiArea() {
    QMainWindow* main = MainWindow();
    return main != nullptr ? main->findChild<QMdiArea*>() : nullptr;
}

class ProgramAgent : public QObject {
public:
    explicit ProgramAgent(const QString& socketPath) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath.toLocal8Bit();
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            qWarning("program agent: cannot connect to %s: %s", path.constData(), std::strerror(errno));
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return;
        }
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadRequests(); });
        Write(QJsonObject{{QStringLiteral("hello"), static_cast<qint64>(::getpid())}});
    }
    ~ProgramAgent() override {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    void Write(const QJsonObject& answer) {
        QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        line.append('\n');
        qsizetype done = 0;
        while (fd_ >= 0 && done < line.size()) {
            const ssize_t n = ::write(fd_, line.constData() + done, static_cast<size_t>(line.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += n;
        }
    }

    void ReadRequests() {
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            // The test went away: the program stays as it is.
            notifier_->setEnabled(false);
            return;
        }
        pending_.append(buffer, n);
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            QJsonObject answer = Handle(request);
            answer.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
            if (!answer.contains(QStringLiteral("ok"))) answer.insert(QStringLiteral("ok"), true);
            Write(answer);
        }
    }

    static QJsonObject Fail(const QString& why) {
        return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
    }

    // Runs f once the answer is out, from the event loop that runs then, in
    // the order the requests came. An action that waits for the screen
    // itself (Exclusive) holds back the next ones until it is done, unless
    // it opened a modal dialog, whose loop the next ones then run in.
    void Later(std::function<void()> f) {
        queue_.push_back(std::move(f));
        QTimer::singleShot(0, this, [this] { Drain(); });
    }
    void Drain() {
        while (!queue_.empty()) {
            if (exclusive_ && QApplication::activeModalWidget() == exclusiveModal_) {
                QTimer::singleShot(10, this, [this] { Drain(); });
                return;
            }
            std::function<void()> f = std::move(queue_.front());
            queue_.pop_front();
            f();
        }
    }
    void Exclusive(const std::function<void()>& f) {
        exclusive_ = true;
        exclusiveModal_ = QApplication::activeModalWidget();
        f();
        exclusive_ = false;
    }

    // --- finding widgets

    static QWidget* ScopeOf(const QString& in) {
        // "OUTER/NAME": the control of that name inside the scope OUTER (a
        // tab page, where controls of two pages share a name).
        if (const qsizetype slash = in.indexOf(QLatin1Char('/')); slash > 0) {
            QWidget* outer = ScopeOf(in.left(slash));
            return outer != nullptr ? outer->findChild<QWidget*>(in.mid(slash + 1)) : nullptr;
        }
        if (in == QLatin1String("modal")) return QApplication::activeModalWidget();
        if (in == QLatin1String("main")) return MainWindow();
        QMdiArea* area = MdiArea();
        if (in == QLatin1String("active")) {
            if (area == nullptr) return nullptr;
            return area->activeSubWindow() != nullptr ? area->activeSubWindow() : area->currentSubWindow();
        }
        if (in.startsWith(QLatin1String("mdi:")) && area != nullptr) {
            const QString part = in.mid(4);
            for (QMdiSubWindow* w : area->subWindowList())
                if (w->isVisible() && w->windowTitle().contains(part)) return w;
            return nullptr;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == in && w->isVisible()) return w;
        if (area != nullptr)
            for (QMdiSubWindow* w : area->subWindowList())
                if (w->objectName() == in && w->isVisible()) return w;
        return nullptr;
    }

    // The widget of that object name in the scope (a visible one first);
    // without a scope the modal dialog, the active MDI window, the main
    // window and the other windows in turn.
    static QWidget* Find(const QString& name, const QString& in) {
        QList<QWidget*> scopes;
        if (!in.isEmpty()) {
            if (QWidget* s = ScopeOf(in)) scopes << s;
        } else {
            if (QWidget* modal = QApplication::activeModalWidget()) scopes << modal;
            if (QWidget* active = ScopeOf(QStringLiteral("active"))) scopes << active;
            if (QWidget* main = MainWindow()) scopes << main;
            scopes << QApplication::topLevelWidgets();
        }
        QWidget* hidden = nullptr;
        for (QWidget* scope : scopes) {
            QList<QWidget*> found = scope->findChildren<QWidget*>(name);
            if (scope->objectName() == name) found.prepend(scope);
            for (QWidget* w : found) {
                if (w->isVisible()) return w;
                if (hidden == nullptr) hidden = w;
            }
        }
        return hidden;
    }

    static QJsonObject Describe(QWidget* w) {
        QJsonObject d;
        d.insert(QStringLiteral("name"), w->objectName());
        d.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
        d.insert(QStringLiteral("visible"), w->isVisible());
        d.insert(QStringLiteral("enabled"), w->isEnabled());
        d.insert(QStringLiteral("geometry"), Rect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
        d.insert(QStringLiteral("focus"), w->hasFocus());
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w) != nullptr) {
            d.insert(QStringLiteral("title"), w->windowTitle());
            d.insert(QStringLiteral("titleCut"), TitleCut(w));
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            d.insert(QStringLiteral("text"), box->text());
            QJsonArray buttons;
            for (QAbstractButton* b : box->buttons()) buttons.append(Plain(b->text()));
            d.insert(QStringLiteral("buttons"), buttons);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            d.insert(QStringLiteral("text"), edit->text());
            d.insert(QStringLiteral("readOnly"), edit->isReadOnly());
            d.insert(QStringLiteral("startShown"), StartShown(edit));
            d.insert(QStringLiteral("fits"), Fits(edit));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            d.insert(QStringLiteral("text"), button->text());
            d.insert(QStringLiteral("checked"), button->isChecked());
            if (auto* push = qobject_cast<QPushButton*>(w)) d.insert(QStringLiteral("default"), push->isDefault());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            d.insert(QStringLiteral("text"), label->text());
        } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            d.insert(QStringLiteral("value"), bar->value());
            d.insert(QStringLiteral("maximum"), bar->maximum());
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            d.insert(QStringLiteral("text"), plain->toPlainText());
            d.insert(QStringLiteral("readOnly"), plain->isReadOnly());
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            d.insert(QStringLiteral("text"), rich->toPlainText());
            d.insert(QStringLiteral("readOnly"), rich->isReadOnly());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            d.insert(QStringLiteral("text"), combo->currentText());
            QJsonArray items;
            for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
            d.insert(QStringLiteral("items"), items);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            d.insert(QStringLiteral("text"), spin->text());
            d.insert(QStringLiteral("readOnly"), spin->isReadOnly());
        } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
            QJsonArray items, commands;
            for (QAction* a : bar->actions())
                if (!a->isSeparator()) {
                    items.append(Plain(a->text()));
                    commands.append(CommandOf(a));
                }
            d.insert(QStringLiteral("items"), items);
            d.insert(QStringLiteral("commands"), commands);
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            QJsonArray items;
            for (int i = 0; i < tabs->count(); ++i) items.append(tabs->tabText(i));
            d.insert(QStringLiteral("items"), items);
            d.insert(QStringLiteral("text"), tabs->tabText(tabs->currentIndex()));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QAbstractItemModel* model = view->model();
            QJsonArray rows, selected, header;
            if (model != nullptr) {
                for (int c = 0; c < model->columnCount(); ++c)
                    header.append(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
                for (int r = 0; r < model->rowCount() && r < 500; ++r) {
                    QJsonArray row;
                    for (int c = 0; c < model->columnCount(); ++c)
                        row.append(model->data(model->index(r, c), Qt::DisplayRole).toString());
                    rows.append(row);
                }
                if (view->selectionModel() != nullptr)
                    for (const QModelIndex& index : view->selectionModel()->selectedRows()) selected.append(index.row());
            }
            d.insert(QStringLiteral("header"), header);
            d.insert(QStringLiteral("rows"), rows);
            d.insert(QStringLiteral("selected"), selected);
            if (auto* table = qobject_cast<QTableView*>(w)) {
                QJsonArray widths;
                for (int c = 0; model != nullptr && c < model->columnCount(); ++c)
                    widths.append(table->horizontalHeader()->isSectionHidden(c) ? 0 : table->columnWidth(c));
                d.insert(QStringLiteral("widths"), widths);
                d.insert(QStringLiteral("viewport"), table->viewport()->width());
                const QHeaderView* h = table->horizontalHeader();
                // Headings the style needs more room for than their column has.
                QJsonArray cut;
                for (int c = 0; model != nullptr && c < model->columnCount(); ++c) {
                    QStyleOptionHeader option;
                    option.initFrom(h);
                    option.section = c;
                    option.text = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                    option.fontMetrics = h->fontMetrics();
                    if (h->isSortIndicatorShown() && h->sortIndicatorSection() == c)
                        option.sortIndicator = h->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                             : QStyleOptionHeader::SortUp;
                    const int needed = h->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), h).width();
                    if (!h->isSectionHidden(c) && h->sectionSize(c) < needed) cut.append(option.text);
                }
                d.insert(QStringLiteral("cutHeadings"), cut);
                d.insert(QStringLiteral("sortShown"), h->isSortIndicatorShown());
                d.insert(QStringLiteral("sortSection"), h->sortIndicatorSection());
                d.insert(QStringLiteral("sortAscending"), h->sortIndicatorOrder() == Qt::AscendingOrder);
            }
        }
        return d;
    }

    // --- texts cut short

    // Whether a line edit's whole text fits its width.
    static bool Fits(const QLineEdit* edit) {
        const QMargins margins = edit->textMargins();
        const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
        return edit->fontMetrics().horizontalAdvance(edit->displayText()) <= room;
    }
    // Whether a line edit shows the start of its text (its text fits, or
    // the caret stands at the start, where the edit scrolls back to it).
    static bool StartShown(const QLineEdit* edit) { return edit->cursorPosition() == 0 || Fits(edit); }

    // Whether the window's title is cut in a window manager's title bar of
    // the window's width: the title in bold beside the icon and three
    // buttons, each about as wide as the bar is high (at least the style's
    // title bar height, or the title's height and a margin).
    static bool TitleCut(QWidget* w) {
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const QFontMetrics title(font);
        const int button =
            std::max(w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w), title.height() + 10);
        return title.horizontalAdvance(w->windowTitle()) > w->width() - 4 * button - 24;
    }

    static QString WithoutMnemonic(QString text) {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return text;
    }

    // How much of the widget's height its window shows: the part that lies
    // within each of its parents (a parent cut short cuts it too).
    static int ShownHeight(const QWidget* w) {
        const QWidget* window = w->window();
        QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
            shown &= QRect(p == window ? QPoint(0, 0) : p->mapTo(window, QPoint(0, 0)), p->size());
            if (p == window) break;
        }
        return shown.isValid() ? shown.height() : 0;
    }

    // The visible texts of the scope that their controls show cut short: a
    // label, button, check box or tab narrower than its text, a combo box
    // narrower than one of its entries, a heading narrower than its title, a
    // list or table cell narrower than its text (one that scrolls sideways
    // instead, or whose tool tip holds the text, is not cut), and a label or
    // button lower than a line of its text, or shown so by its parents (a
    // strip of it at the foot of a window too small). Each as name, class and
    // the text.
    static QJsonArray CutTexts(QWidget* scope) {
        QJsonArray cut;
        auto add = [&cut](const QWidget* w, const QString& text) {
            cut.append(
                QJsonObject{{QStringLiteral("name"), w->objectName()},
                            {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                            {QStringLiteral("text"), text}});
        };
        QList<QWidget*> all = scope->findChildren<QWidget*>();
        all.prepend(scope);
        for (QWidget* w : all) {
            if (!w->isVisible() || w->width() <= 0) continue;
            const QFontMetrics metrics = w->fontMetrics();
            if (auto* button = qobject_cast<QAbstractButton*>(w);
                button != nullptr && !button->text().isEmpty()) {
                const int shown = ShownHeight(w);
                if (w->height() < metrics.height() || (shown > 0 && shown < metrics.height())) {
                    add(button, button->text());
                    continue;
                }
            }
            if (auto* label = qobject_cast<QLabel*>(w);
                label != nullptr && !label->text().isEmpty() && label->pixmap().isNull()) {
                const int shown = ShownHeight(w);
                if (w->height() < metrics.height() || (shown > 0 && shown < metrics.height())) {
                    add(label, label->text());
                    continue;
                }
            }
            if (auto* label = qobject_cast<QLabel*>(w)) {
                const QString text = label->text();
                if (text.isEmpty() || Qt::mightBeRichText(text) || !label->pixmap().isNull()) continue;
                const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                                  -label->margin(), -label->margin());
                if (label->wordWrap()) {
                    if (label->heightForWidth(label->width()) > label->height()) add(label, text);
                    continue;
                }
                const QRect needed = metrics.boundingRect(
                    QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, WithoutMnemonic(text));
                if (needed.width() > room.width() || needed.height() > room.height() + 2) add(label, text);
            } else if (auto* push = qobject_cast<QPushButton*>(w)) {
                if (push->text().isEmpty()) continue;
                const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
                const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
                if (metrics.horizontalAdvance(WithoutMnemonic(push->text())) + icon + margin > push->width())
                    add(push, push->text());
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                if (!button->text().isEmpty() && qobject_cast<QToolButton*>(w) == nullptr &&
                    button->sizeHint().width() > button->width())
                    add(button, button->text());
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.editable = combo->isEditable();
                option.subControls = QStyle::SC_All;
                const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                   QStyle::SC_ComboBoxEditField, combo);
                for (int i = 0; i < combo->count(); ++i) {
                    const QString text = combo->itemText(i);
                    if (metrics.horizontalAdvance(text) > field.width()) {
                        add(combo, text);
                        break;
                    }
                }
            } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
                if (header->orientation() != Qt::Horizontal || header->model() == nullptr) continue;
                for (int c = 0; c < header->count(); ++c) {
                    if (header->isSectionHidden(c)) continue;
                    QStyleOptionHeader option;
                    option.initFrom(header);
                    option.section = c;
                    option.text = header->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                    option.fontMetrics = header->fontMetrics();
                    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
                        option.sortIndicator = QStyleOptionHeader::SortDown;
                    const int needed =
                        header->style()
                            ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
                            .width();
                    if (header->sectionSize(c) < needed) add(header, option.text);
                }
            } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
                QAbstractItemModel* model = view->model();
                if (model == nullptr || qobject_cast<QComboBox*>(view->parentWidget()) != nullptr) continue;
                const bool scrolls = view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                                     qobject_cast<QListView*>(view) != nullptr;
                for (int r = 0; r < model->rowCount(view->rootIndex()) && r < 200; ++r) {
                    for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
                        const QModelIndex index = model->index(r, c, view->rootIndex());
                        const QString text = index.data(Qt::DisplayRole).toString();
                        const QRect shown = view->visualRect(index);
                        // A cell whose tool tip holds its text reads whole where the pointer rests.
                        if (text.isEmpty() || shown.isEmpty() ||
                            index.data(Qt::ToolTipRole).toString() == text)
                            continue;
                        QStyleOptionViewItem option;
                        option.initFrom(view);
                        option.font = view->font();
                        option.fontMetrics = view->fontMetrics();
                        const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
                        const int room =
                            scrolls ? std::max(shown.width(), view->viewport()->width() - shown.left())
                                    : shown.width();
                        if (!scrolls && needed > room + 1) add(view, text);
                        if (scrolls && shown.left() + needed > view->viewport()->width() &&
                            !view->horizontalScrollBar()->isVisible())
                            add(view, text);
                    }
                }
            } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < bar->count(); ++i) {
                    const QString text = WithoutMnemonic(bar->tabText(i));
                    if (metrics.horizontalAdvance(text) > bar->tabRect(i).width()) add(bar, bar->tabText(i));
                }
            }
        }
        return cut;
    }

    // --- the requests

    QJsonObject Handle(const QJsonObject& r) {
        const QString op = r.value(QStringLiteral("op")).toString();
        const QString in = r.value(QStringLiteral("in")).toString();
        if (op == QLatin1String("state")) return State();
        if (op == QLatin1String("read")) {
            QWidget* w = Find(r.value(QStringLiteral("name")).toString(), in);
            if (w == nullptr) return Fail(QStringLiteral("no such control"));
            QJsonObject answer = Describe(w);
            answer.insert(QStringLiteral("ok"), true);
            return answer;
        }
        if (op == QLatin1String("menu")) return Menu(r.value(QStringLiteral("menu")).toString());
        if (op == QLatin1String("context")) return Context(r.value(QStringLiteral("name")).toString(), in,
                                                           r.value(QStringLiteral("row")).toInt(-1));
        if (op == QLatin1String("popup")) return Popup();
        if (op == QLatin1String("choose")) return Choose(r.value(QStringLiteral("text")).toString());
        if (op == QLatin1String("hold")) return Hold(r.value(QStringLiteral("library")).toString());
        if (op == QLatin1String("command")) return Command(r.value(QStringLiteral("command")).toInt());
        if (op == QLatin1String("toolbar")) return Toolbar(r.value(QStringLiteral("command")).toInt(), in);
        if (op == QLatin1String("keys")) return Keys(r.value(QStringLiteral("keys")).toString(),
                                                     r.value(QStringLiteral("name")).toString(), in);
        if (op == QLatin1String("click")) return Click(r.value(QStringLiteral("name")).toString(), in);
        if (op == QLatin1String("press")) return Press(r.value(QStringLiteral("name")).toString(), in);
        if (op == QLatin1String("answer")) return Answer(r.value(QStringLiteral("button")).toString());
        if (op == QLatin1String("type")) return Type(r.value(QStringLiteral("name")).toString(), in,
                                                     r.value(QStringLiteral("text")).toString());
        if (op == QLatin1String("select")) return Select(r.value(QStringLiteral("name")).toString(), in,
                                                         r.value(QStringLiteral("text")).toString());
        if (op == QLatin1String("pick")) return Pick(r.value(QStringLiteral("name")).toString(), in,
                                                     r.value(QStringLiteral("text")).toString());
        if (op == QLatin1String("drag"))
            return Drag(r.value(QStringLiteral("name")).toString(), in,
                        r.value(QStringLiteral("text")).toString());
        if (op == QLatin1String("cut")) {
            QWidget* scope = in.isEmpty() ? QApplication::activeModalWidget() : ScopeOf(in);
            if (scope == nullptr) return Fail(QStringLiteral("no such window"));
            return QJsonObject{{QStringLiteral("cut"), CutTexts(scope)}};
        }
        if (op == QLatin1String("hover")) return Hover(r.value(QStringLiteral("command")).toInt());
        if (op == QLatin1String("emptyclipboard")) {
            // Data of no format, as X11 hands it over when no program owns the clipboard.
            QGuiApplication::clipboard()->setMimeData(new QMimeData());
            return {};
        }
        if (op == QLatin1String("rows")) return Rows(r.value(QStringLiteral("name")).toString(), in,
                                                     r.value(QStringLiteral("rows")).toArray(),
                                                     r.value(QStringLiteral("open")).toBool());
        if (op == QLatin1String("close")) {
            QWidget* w = in.isEmpty() ? MainWindow() : ScopeOf(in);
            if (w == nullptr) return Fail(QStringLiteral("no such window"));
            QPointer<QWidget> target(w);
            Later([target] {
                if (target) target->close();
            });
            return {};
        }
        if (op == QLatin1String("resize")) {
            QWidget* w = in.isEmpty() ? MainWindow() : ScopeOf(in);
            if (w == nullptr) return Fail(QStringLiteral("no such window"));
            const QJsonArray g = r.value(QStringLiteral("geometry")).toArray();
            if (w->isMaximized() || w->isMinimized()) w->showNormal();
            w->setGeometry(g.at(0).toInt(), g.at(1).toInt(), g.at(2).toInt(), g.at(3).toInt());
            return {};
        }
        if (op == QLatin1String("grab")) {
            QWidget* w = in.isEmpty() ? MainWindow() : ScopeOf(in);
            if (w == nullptr) return Fail(QStringLiteral("no such window"));
            if (!w->grab().save(r.value(QStringLiteral("file")).toString()))
                return Fail(QStringLiteral("cannot save the picture"));
            return {};
        }
        return Fail(QStringLiteral("unknown request ") + op);
    }

    QJsonObject State() {
        QJsonObject s;
        if (QWidget* modal = QApplication::activeModalWidget()) s.insert(QStringLiteral("modal"), Describe(modal));
        QJsonArray dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QDialog*>(w) != nullptr) dialogs.append(Describe(w));
        s.insert(QStringLiteral("dialogs"), dialogs);
        if (QMainWindow* main = MainWindow()) {
            QJsonObject m = Describe(main);
            m.insert(QStringLiteral("status"), main->statusBar() != nullptr ? main->statusBar()->currentMessage()
                                                                             : QString());
            m.insert(QStringLiteral("maximized"), main->isMaximized());
            if (QScreen* screen = main->screen()) m.insert(QStringLiteral("screen"), Rect(screen->availableGeometry()));
            s.insert(QStringLiteral("main"), m);
        }
        QJsonArray windows;
        if (QMdiArea* area = MdiArea()) {
            s.insert(QStringLiteral("area"), Rect(QRect(area->viewport()->mapToGlobal(QPoint(0, 0)),
                                                        area->viewport()->size())));
            for (QMdiSubWindow* w : area->subWindowList()) {
                QJsonObject d = Describe(w);
                d.insert(QStringLiteral("active"), w == area->activeSubWindow());
                // The one the area activates whenever the frame is active (the
                // active one, while the frame is).
                d.insert(QStringLiteral("current"), w == area->currentSubWindow());
                d.insert(QStringLiteral("inArea"), Rect(w->geometry()));
                windows.append(d);
            }
        }
        s.insert(QStringLiteral("windows"), windows);
        if (QWidget* focus = QApplication::focusWidget()) s.insert(QStringLiteral("focus"), focus->objectName());
        return s;
    }

    // The items of a top-level menu after it was asked to show, as a user sees them.
    QJsonObject Menu(const QString& title) {
        QMenuBar* bar = ActiveMenuBar();
        if (bar == nullptr) return Fail(QStringLiteral("no main window"));
        for (QAction* top : bar->actions()) {
            if (top->menu() == nullptr || Plain(top->text()) != Plain(title)) continue;
            QMenu* menu = top->menu();
            Q_EMIT menu->aboutToShow();
            QJsonArray items;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) {
                    items.append(QJsonObject{{QStringLiteral("separator"), true}, {QStringLiteral("visible"), a->isVisible()}});
                    continue;
                }
                items.append(QJsonObject{{QStringLiteral("text"), Plain(a->text())},
                                         {QStringLiteral("command"), CommandOf(a)},
                                         {QStringLiteral("enabled"), a->isEnabled()},
                                         {QStringLiteral("visible"), a->isVisible()},
                                         {QStringLiteral("checked"), a->isChecked()},
                                         {QStringLiteral("shortcut"), a->shortcut().toString()}});
            }
            Q_EMIT menu->aboutToHide();
            return QJsonObject{{QStringLiteral("items"), items}};
        }
        return Fail(QStringLiteral("no such menu"));
    }

    // Opens the menus down to the item of the command (each asked to show
    // first, as when the user opens it) and chooses it when it is enabled.
    QJsonObject Command(int id) {
        QMenuBar* bar = ActiveMenuBar();
        if (bar == nullptr) return Fail(QStringLiteral("no main window"));
        QList<QMenu*> path;
        std::function<QAction*(QMenu*)> search = [&](QMenu* menu) -> QAction* {
            path.append(menu);
            Q_EMIT menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->menu() != nullptr) {
                    if (QAction* found = search(a->menu())) return found;
                } else if (CommandOf(a) == id && !a->isSeparator()) {
                    return a;
                }
            }
            Q_EMIT menu->aboutToHide();
            path.removeLast();
            return nullptr;
        };
        QAction* found = nullptr;
        for (QAction* top : bar->actions())
            if (top->menu() != nullptr && (found = search(top->menu())) != nullptr) break;
        if (found == nullptr) return Fail(QStringLiteral("no menu item carries the command"));
        const bool enabled = found->isEnabled() && found->isVisible();
        const QString text = Plain(found->text());
        for (QMenu* menu : path) Q_EMIT menu->aboutToHide();
        QPointer<QAction> action(found);
        if (enabled)
            Later([action] {
                if (action) action->trigger();
            });
        return QJsonObject{{QStringLiteral("enabled"), enabled}, {QStringLiteral("text"), text}};
    }

    // The menu bar the user reaches: the modal dialog's on top when it has
    // one of its own, else the main window's; null without either.
    static QMenuBar* ActiveMenuBar() {
        if (QWidget* modal = QApplication::activeModalWidget())
            if (auto* bar = modal->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) return bar;
        QMainWindow* main = MainWindow();
        return main != nullptr ? main->menuBar() : nullptr;
    }

    // A right-click on the control, on the row's first cell of a list or
    // table when row is 0 or more, else on its middle: the pointer moves
    // there, the right button goes down and up as the window system
    // delivers it. A pop-up that opens then is read with Popup and its item
    // chosen with Choose.
    QJsonObject Context(const QString& name, const QString& in, int row) {
        QWidget* w = Find(name, in);
        if (w == nullptr) return Fail(QStringLiteral("no such control"));
        if (!w->isVisible() || !w->isEnabled()) return Fail(QStringLiteral("the control cannot be used"));
        QWidget* at = w;
        QPoint point = w->rect().center();
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view != nullptr && row >= 0) {
            const QModelIndex index = view->model() != nullptr ? view->model()->index(row, 0) : QModelIndex();
            if (!index.isValid()) return Fail(QStringLiteral("no such row"));
            view->scrollTo(index);
            at = view->viewport();
            point = view->visualRect(index).center();
        }
        QPointer<QWidget> target(at);
        Later([target, point] {
            if (!target) return;
            QWidget* window = target->window();
            const QPoint global = target->mapToGlobal(point);
            QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(global));
            // The press opens the pop-up and returns once it has closed.
            QTest::mousePress(window->windowHandle(), Qt::RightButton, {}, window->mapFromGlobal(global));
            if (target) QTest::mouseRelease(window->windowHandle(), Qt::RightButton, {}, window->mapFromGlobal(global));
        });
        return {};
    }

    // The pop-up menu that is open: its object name and items.
    QJsonObject Popup() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return Fail(QStringLiteral("no pop-up menu is open"));
        QJsonArray items;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            items.append(QJsonObject{{QStringLiteral("text"), Plain(a->text())},
                                     {QStringLiteral("command"), CommandOf(a)},
                                     {QStringLiteral("enabled"), a->isEnabled()}});
        }
        return QJsonObject{{QStringLiteral("name"), menu->objectName()}, {QStringLiteral("items"), items}};
    }

    // Clicks the item of that text in the open pop-up menu, as the mouse does.
    QJsonObject Choose(const QString& text) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return Fail(QStringLiteral("no pop-up menu is open"));
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || Plain(a->text()) != text) continue;
            if (!a->isEnabled()) return Fail(QStringLiteral("the item is disabled"));
            QPointer<QMenu> target(menu);
            const QPoint at = menu->actionGeometry(a).center();
            Later([target, at] {
                if (target) ax::testing::ClickOnScreen(target, at);
            });
            return {};
        }
        return Fail(QStringLiteral("the pop-up has no item ") + text);
    }

    // Takes a reference of its own on a shared library the program has
    // loaded, as a loader does that never unloads it: whatever the program
    // then asks of the loader, the library stays mapped. False when the
    // library is not loaded.
    QJsonObject Hold(const QString& library) {
        void* handle = ::dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return Fail(QStringLiteral("the library is not loaded"));
        held_.push_back(handle);
        return {};
    }

    // The button of the command on the tool bars of the main window, or of
    // the window in names.
    QJsonObject Toolbar(int id, const QString& in) {
        QWidget* window = in.isEmpty() ? MainWindow() : ScopeOf(in);
        if (window == nullptr) return Fail(QStringLiteral("no such window"));
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            for (QAction* a : bar->actions()) {
                if (CommandOf(a) != id) continue;
                const bool enabled = a->isEnabled() && bar->isVisible();
                QPointer<QAction> action(a);
                if (enabled)
                    Later([action] {
                        if (action) action->trigger();
                    });
                return QJsonObject{{QStringLiteral("enabled"), enabled}, {QStringLiteral("text"), Plain(a->text())}};
            }
        return Fail(QStringLiteral("no tool-bar button carries the command"));
    }

    // The keys go to the named control, else to the focused widget of the
    // active window (the main window when nothing has the focus).
    QJsonObject Keys(const QString& keys, const QString& name, const QString& in) {
        QWidget* target = !name.isEmpty() ? Find(name, in) : QApplication::focusWidget();
        if (target == nullptr) target = QApplication::activeModalWidget();
        if (target == nullptr) target = QApplication::activeWindow();
        if (target == nullptr) target = MainWindow();
        if (target == nullptr) return Fail(QStringLiteral("no window to type into"));
        const QKeySequence sequence(keys);
        if (sequence.isEmpty()) return Fail(QStringLiteral("not a key sequence"));
        QPointer<QWidget> to(target);
        Later([to, sequence] {
            if (!to) return;
            // The keys reach the window the user looks at: it is made the active one first.
            if (QApplication::activeWindow() != to->window()) {
                to->window()->activateWindow();
                if (!QTest::qWaitForWindowActive(to->window(), 5000)) qWarning("program agent: the window did not become active");
            }
            if (to) QTest::keySequence(to, sequence);
        });
        return QJsonObject{{QStringLiteral("target"), target->objectName()}};
    }

    QJsonObject Click(const QString& name, const QString& in) {
        auto* button = qobject_cast<QAbstractButton*>(Find(name, in));
        if (button == nullptr) return Fail(QStringLiteral("no such button"));
        if (!button->isVisible() || !button->isEnabled()) return Fail(QStringLiteral("the button cannot be pressed"));
        QPointer<QAbstractButton> target(button);
        Later([target] {
            if (target) QTest::mouseClick(target, Qt::LeftButton, {}, ClickPoint(target));
        });
        return {};
    }

    // A left click in the middle of the control as the window system
    // delivers it: to the window under the pointer, unless a modal window
    // shuts that window.
    QJsonObject Press(const QString& name, const QString& in) {
        QWidget* w = Find(name, in);
        if (w == nullptr) return Fail(QStringLiteral("no such control"));
        if (!w->isVisible() || !w->isEnabled()) return Fail(QStringLiteral("the control cannot be used"));
        QPointer<QWidget> target(w);
        Later([target] {
            if (target) ax::testing::ClickOnScreen(target);
        });
        return {};
    }

    // Where a user clicks a button: its middle, or for a check box or radio
    // button, which take a click only on their box and text, the middle of
    // those (the widget may be far wider in its layout).
    static QPoint ClickPoint(QAbstractButton* button) {
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        if (!check && qobject_cast<QRadioButton*>(button) == nullptr) return button->rect().center();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect area = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &option, button);
        return area.isValid() ? area.center() : button->rect().center();
    }

    // Presses the button of that text in the message box on top.
    QJsonObject Answer(const QString& text) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return Fail(QStringLiteral("no message box is shown"));
        for (QAbstractButton* b : box->buttons()) {
            if (Plain(b->text()) != Plain(text)) continue;
            QPointer<QAbstractButton> target(b);
            Later([target] {
                if (target) target->click();
            });
            return QJsonObject{{QStringLiteral("text"), box->text()}};
        }
        return Fail(QStringLiteral("the message box has no button ") + text);
    }

    // Replaces the control's text by typing it, key by key.
    QJsonObject Type(const QString& name, const QString& in, const QString& text) {
        QWidget* w = Find(name, in);
        if (w == nullptr) return Fail(QStringLiteral("no such control"));
        if (!w->isVisible() || !w->isEnabled()) return Fail(QStringLiteral("the control cannot be typed into"));
        if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && combo->lineEdit() != nullptr)
            w = combo->lineEdit();
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            spin->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->selectAll();
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            rich->selectAll();
        // A line break is the Enter key, as a user types it.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClicks(w, lines.at(i));
        }
        return Describe(w);
    }

    // Chooses the entry of that text in a combo box, or the page of that
    // caption in a tab widget, as a user picks it.
    QJsonObject Select(const QString& name, const QString& in, const QString& text) {
        if (auto* tabs = qobject_cast<QTabWidget*>(Find(name, in))) {
            int page = -1;
            for (int i = 0; i < tabs->count() && page < 0; ++i)
                if (Plain(tabs->tabText(i)) == text) page = i;
            if (page < 0) return Fail(QStringLiteral("no such page"));
            QPointer<QTabWidget> target(tabs);
            Later([target, page] {
                if (target) target->setCurrentIndex(page);
            });
            return {};
        }
        auto* combo = qobject_cast<QComboBox*>(Find(name, in));
        if (combo == nullptr) return Fail(QStringLiteral("no such combo box"));
        const int index = combo->findText(text);
        if (index < 0) return Fail(QStringLiteral("no such entry"));
        QPointer<QComboBox> target(combo);
        Later([target, index] {
            if (!target) return;
            target->setCurrentIndex(index);
            Q_EMIT target->activated(index);
        });
        return {};
    }

    // The mouse picks the entry of that text: in a combo box a click opens
    // its list and a second click chooses the entry; in a tab widget a click
    // on the tab; in a list or table a click on the first row whose first
    // column reads the text.
    QJsonObject Pick(const QString& name, const QString& in, const QString& text) {
        QWidget* w = Find(name, in);
        if (w == nullptr) return Fail(QStringLiteral("no such control"));
        if (!w->isVisible() || !w->isEnabled()) return Fail(QStringLiteral("the control cannot be used"));
        QPointer<QWidget> target(w);
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            bool found = false;
            for (int i = 0; i < tabs->count(); ++i) found = found || Plain(tabs->tabText(i)) == text;
            if (!found) return Fail(QStringLiteral("no such page"));
            Later([this, target, text] {
                Exclusive([target, text] {
                    if (auto* t = qobject_cast<QTabWidget*>(target.data())) ax::testing::ClickTab(t, text);
                });
            });
            return {};
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->findText(text) < 0) return Fail(QStringLiteral("no such entry"));
            Later([this, target, text] {
                Exclusive([target, text] {
                    if (auto* c = qobject_cast<QComboBox*>(target.data())) ax::testing::PickComboEntry(c, text);
                });
            });
            return {};
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view != nullptr && view->model() != nullptr) {
            QModelIndex row;
            for (int r = 0; r < view->model()->rowCount() && !row.isValid(); ++r)
                if (view->model()->index(r, 0).data(Qt::DisplayRole).toString() == text) row = view->model()->index(r, 0);
            if (!row.isValid()) return Fail(QStringLiteral("no such row"));
            view->scrollTo(row);
            const QPoint at = view->visualRect(row).center();
            Later([this, target, at] {
                Exclusive([target, at] {
                    if (auto* v = qobject_cast<QAbstractItemView*>(target.data()))
                        ax::testing::ClickOnScreen(v->viewport(), at);
                });
            });
            return {};
        }
        return Fail(QStringLiteral("nothing to pick from"));
    }

    // The mouse presses on the closed combo box, drags onto the entry of
    // that text in the list the press opened and releases there.
    QJsonObject Drag(const QString& name, const QString& in, const QString& text) {
        auto* combo = qobject_cast<QComboBox*>(Find(name, in));
        if (combo == nullptr) return Fail(QStringLiteral("no such combo box"));
        if (!combo->isVisible() || !combo->isEnabled())
            return Fail(QStringLiteral("the control cannot be used"));
        if (combo->findText(text) < 0) return Fail(QStringLiteral("no such entry"));
        QPointer<QComboBox> target(combo);
        Later([this, target, text] {
            Exclusive([target, text] {
                if (target) ax::testing::DragToComboEntry(target, text);
            });
        });
        return {};
    }

    // Opens the top-level menu that holds the command from the menu bar, as
    // a click on its title does, highlights the item as the pointer does and
    // answers what the status bar then shows; the menu closes again.
    QJsonObject Hover(int id) {
        QMainWindow* main = MainWindow();
        if (main == nullptr) return Fail(QStringLiteral("no main window"));
        for (QAction* top : main->menuBar()->actions()) {
            if (top->menu() == nullptr) continue;
            for (QAction* a : top->menu()->actions()) {
                if (a->isSeparator() || a->menu() != nullptr || CommandOf(a) != id) continue;
                main->menuBar()->setActiveAction(top);
                top->menu()->setActiveAction(a);
                const QString status = main->statusBar() != nullptr ? main->statusBar()->currentMessage() : QString();
                top->menu()->hide();
                main->menuBar()->setActiveAction(nullptr);
                return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("text"), Plain(a->text())}};
            }
        }
        return Fail(QStringLiteral("no item of a top-level menu carries the command"));
    }

    // Selects rows of a list (0-based); open: then the default action, as a double click.
    QJsonObject Rows(const QString& name, const QString& in, const QJsonArray& rows, bool open) {
        auto* view = qobject_cast<QAbstractItemView*>(Find(name, in));
        if (view == nullptr || view->model() == nullptr) return Fail(QStringLiteral("no such list"));
        view->setFocus(Qt::OtherFocusReason);
        view->clearSelection();
        QModelIndex last;
        for (const QJsonValue& row : rows) {
            last = view->model()->index(row.toInt(), 0);
            if (!last.isValid()) return Fail(QStringLiteral("no such row"));
            view->selectionModel()->select(last, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (last.isValid()) view->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        if (open && last.isValid()) {
            QPointer<QAbstractItemView> target(view);
            Later([target, last] {
                if (target) Q_EMIT target->doubleClicked(last);
            });
        }
        return {};
    }

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
    std::deque<std::function<void()>> queue_;
    bool exclusive_ = false;
    QPointer<QWidget> exclusiveModal_;
    // Libraries held for the life of the program (Hold).
    std::vector<void*> held_;
};

}  // namespace

class ProgramAgentPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "program_agent.json")
public:
    QObject* create(const QString& key, const QString& socketPath) override {
        if (key.compare(QLatin1String("axprogramagent"), Qt::CaseInsensitive) != 0) return nullptr;
        return new ProgramAgent(socketPath);
    }
};

#include "program_agent.moc"
