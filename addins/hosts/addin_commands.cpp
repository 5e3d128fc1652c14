/*
 * Carries the add-in commands of the IDE hosts to the library's application object and supplies
 * their pictures, label texts and profile numbers. AddInApplication gives the target: the one set
 * by SetAddInApplication, or else a forwarder that looks up the current CAXProAddInsApp at every
 * call. Commands pass through Run, which holds them back while a request waits for the server; the
 * IDE's connect and disconnect notices go around it. The pictures are drawn at run time by one
 * glyph routine.
 */
#include "addins/hosts/addin_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "addins/app/axpro_addins_app.h"
#include "addins/dialogs/options_sheet.h"
#include "client/shell/document/term_tokens.h"
#include "foundation/values/ax_string.h"
#include "platform/registry/registry.h"

namespace ax::addins {

namespace reg = platform::registry;

std::string WithOpenLabels(const std::string& text) {
    // The tokens are replaced in place, so the work is done on a copy and the caller's text stays
    // as it was.
    CAXString expanded(text.c_str());
    ax::client::SubstituteOpenTermTokens(expanded);
    return expanded.GetCString();
}

std::string CAddInCommandTarget::WithLabels(const std::string& text) { return WithOpenLabels(text); }

namespace {

// Not owned. Null means that the library's own commands are used.
CAddInCommandTarget* g_addInApplication = nullptr;

// The commands of the library's application object, while there is one.
class CAXProAddInsAppCommands : public CAddInCommandTarget {
public:
    void OnConnect() override { Run([](CAXProAddInsApp& app) { app.OnConnect(); }); }
    void OnDisconnect() override { Run([](CAXProAddInsApp& app) { app.OnDisconnect(); }); }
    void OnDefectList() override { Run([](CAXProAddInsApp& app) { app.OnDefectList(); }); }
    void OnAddDefect() override { Run([](CAXProAddInsApp& app) { app.OnAddDefect(); }); }
    void OnTaskList() override { Run([](CAXProAddInsApp& app) { app.OnTaskList(); }); }
    void OnAddTask() override { Run([](CAXProAddInsApp& app) { app.OnAddTask(); }); }
    void OnOptions(const std::string& path, int32_t hostKind) override {
        // Capturing by reference is sound here because Run calls the command before it returns and
        // does not keep it.
        Run([&](CAXProAddInsApp& app) { app.OnOptions(path, hostKind); });
    }
    void OnAbout() override { Run([](CAXProAddInsApp& app) { app.OnAbout(); }); }
    void OnWorkspaceOpened(const std::string& path, int32_t hostKind) override {
        Run([&](CAXProAddInsApp& app) { app.OnWorkspaceOpened(path, hostKind); });
    }
    // The IDE's own calls: they come also while a request waits.
    void OnAddInConnected() override {
        // Does not go through Run, which would drop the notice and show the wait window instead.
        if (CAXProAddInsApp* app = CAXProAddInsApp::Current()) app->OnAddInConnected();
    }
    void OnAddInDisconnected() override {
        if (CAXProAddInsApp* app = CAXProAddInsApp::Current()) app->OnAddInDisconnected();
    }

private:
    template <class Command>
    static void Run(Command command) {
        CAXProAddInsApp* app = CAXProAddInsApp::Current();
        if (app == nullptr) return;
        // One request at a time: while one waits for the server, a command
        // shows the window that says so.
        if (app->IsWaitingForServer()) {
            // The command is dropped, not queued; the user has to give it again after the wait.
            app->ShowWaitWindow();
            return;
        }
        command(*app);
    }
};

// One glyph of the add-in's commands, drawn on a square of size pixels in
// a 16-unit grid: 0 connect, 1 disconnect, 2 defect list, 3 add defect,
// 4 task list, 5 add task, 6 options, 7 about.
void DrawAddInGlyph(QPainter& painter, int glyph, int size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates and pen widths are in grid units. At size 32 the scale is 2, so
    // a pen of 1.4 draws 2.8 pixels wide.
    painter.scale(size / 16.0, size / 16.0);
    const QColor ink(40, 40, 40);
    const QColor bug(200, 40, 40);
    const QColor plus(30, 140, 50);
    // Sits in the lower right corner around (12, 12); the glyphs that use it draw it last so that
    // it lies on top.
    auto drawPlus = [&painter, &plus] {
        painter.setPen(QPen(plus, 2.2));
        painter.drawLine(QPointF(12, 9), QPointF(12, 15));
        painter.drawLine(QPointF(9, 12), QPointF(15, 12));
    };
    auto drawBug = [&painter, &bug, &ink](QPointF centre, double r) {
        painter.setPen(QPen(ink, 0.8));
        // Each pass draws one line through the centre, which makes a pair of legs. With r = 3 they
        // reach 4.5 to each side and end 2.1 above or below, or level for leg 0. The body is
        // painted afterwards and covers the crossing.
        for (int leg = -1; leg <= 1; ++leg) {
            painter.drawLine(centre + QPointF(-r * 1.5, leg * r * 0.7), centre + QPointF(r * 1.5, -leg * r * 0.7));
        }
        painter.setBrush(bug);
        painter.drawEllipse(centre, r, r * 1.3);
    };
    auto drawLines = [&painter, &ink](double left) {
        painter.setPen(QPen(ink, 1.4));
        for (int row = 0; row < 3; ++row) painter.drawLine(QPointF(left, 3.5 + row * 4), QPointF(14.5, 3.5 + row * 4));
    };
    switch (glyph) {
        case 0:
        case 1: {
            // The gap pulls the two plugs apart but keeps their outer edges. At 0 they span 2 to 7
            // and 9 to 14, and a line joins them; at 2.5 they span 2 to 5.75 and 10.25 to 14.
            const double gap = glyph == 0 ? 0 : 2.5;
            painter.setPen(QPen(ink, 1.0));
            painter.setBrush(glyph == 0 ? QColor(60, 150, 70) : QColor(190, 60, 50));
            painter.drawRect(QRectF(2, 5, 5 - gap / 2, 6));
            painter.drawRect(QRectF(9 + gap / 2, 5, 5 - gap / 2, 6));
            painter.setPen(QPen(ink, 1.4));
            painter.drawLine(QPointF(0.5, 8), QPointF(2, 8));
            painter.drawLine(QPointF(14, 8), QPointF(15.5, 8));
            if (glyph == 0) painter.drawLine(QPointF(7, 8), QPointF(9, 8));
            break;
        }
        case 2:
            drawLines(7);
            drawBug(QPointF(3.5, 7.5), 1.8);
            break;
        case 3:
            drawBug(QPointF(6, 6.5), 3);
            drawPlus();
            break;
        case 4:
            drawLines(7);
            painter.setPen(QPen(plus, 1.4));
            // The ticks use the same step of 4 as drawLines, so each one stands beside its line.
            for (int row = 0; row < 3; ++row) {
                painter.drawPolyline(QPolygonF({QPointF(1.5, 3.5 + row * 4), QPointF(3, 5 + row * 4),
                                                QPointF(5.5, 1.5 + row * 4)}));
            }
            break;
        case 5:
            painter.setPen(QPen(ink, 1.8));
            painter.drawPolyline(QPolygonF({QPointF(1.5, 6), QPointF(4.5, 9.5), QPointF(10, 2)}));
            drawPlus();
            break;
        case 6: {
            painter.setPen(QPen(ink, 2.2));
            // Four bars through the centre, 45 degrees apart, give the eight teeth. Each turn has
            // its own save and restore, or the rotations would add up.
            for (int spoke = 0; spoke < 4; ++spoke) {
                painter.save();
                painter.translate(8, 8);
                painter.rotate(spoke * 45);
                painter.drawLine(QPointF(0, -6.5), QPointF(0, 6.5));
                painter.restore();
            }
            painter.setPen(QPen(ink, 1.0));
            painter.setBrush(QColor(150, 160, 175));
            painter.drawEllipse(QPointF(8, 8), 4.2, 4.2);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(8, 8), 1.6, 1.6);
            break;
        }
        // Takes glyph 7 and any other number, so there is always a picture.
        default:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 90, 180));
            painter.drawEllipse(QPointF(8, 8), 7, 7);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(8, 4.5), 1.3, 1.3);
            painter.drawRect(QRectF(7, 7, 2, 5.5));
            break;
    }
    painter.restore();
}

QImage GlyphStrip(int size) {
    QImage strip(size * 8, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is drawn.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int glyph = 0; glyph < 8; ++glyph) {
        painter.save();
        // Glyph 3 of the 16-pixel strip starts at x = 48. The restore below brings the origin back
        // to 0 for the next one.
        painter.translate(glyph * size, 0);
        DrawAddInGlyph(painter, glyph, size);
        painter.restore();
    }
    return strip;
}

}  // namespace

CAddInCommandTarget* AddInApplication() {
    // Made at the first call and kept to the end of the program; it has no data of its own, so the
    // result is never null and needs no release.
    static CAXProAddInsAppCommands library;
    return g_addInApplication != nullptr ? g_addInApplication : &library;
}
// Null brings the library's own commands back. The caller keeps ownership and must leave the
// object alive while it is set.
void SetAddInApplication(CAddInCommandTarget* application) { g_addInApplication = application; }

QImage AddInBitmap(int resourceId) {
    if (resourceId == 128) return GlyphStrip(16);
    if (resourceId == 129) return GlyphStrip(32);
    // 229 to 236 are the single pictures of glyphs 0 to 7, so 232 gives glyph 3. Any other number
    // gives a null image.
    if (resourceId < 229 || resourceId > 236) return {};
    QImage face(32, 32, QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    DrawAddInGlyph(painter, resourceId - 229, 32);
    return face;
}

const CAddInLibraryResources& AddInLibraryResources() {
    static const CAddInLibraryResources resources;
    return resources;
}

bool PlaceBitmapOnClipboard(const QImage& bitmap) {
    // The clipboard needs a QGuiApplication. With no application, or only a core one, the cast
    // gives null and the call returns false.
    if (bitmap.isNull() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    QGuiApplication::clipboard()->setImage(bitmap);
    return true;
}

int32_t GetAddInProfileInt(const std::string& section, const std::string& entry, int32_t defaultValue) {
    reg::Key key;
    uint32_t value = 0;
    // The value is read only when the section's key could be opened; a failure of either step
    // gives the default.
    if (reg::Key::Open(reg::Root::User, std::string(kAddInProfileKey) + "\\" + section, &key) != 0 ||
        key.ReadDword(entry, &value) != 0) {
        return defaultValue;
    }
    // The registry holds the number unsigned, and the cast undoes the one made on writing: -1 is
    // stored as 4294967295 and comes back as -1.
    return static_cast<int32_t>(value);
}

bool WriteAddInProfileInt(const std::string& section, const std::string& entry, int32_t value) {
    reg::Key key;
    // Creates the key where reading only opens it, so a section need not exist before its first
    // value is written.
    return reg::Key::Create(reg::Root::User, std::string(kAddInProfileKey) + "\\" + section, &key) == 0 &&
           key.WriteDword(entry, static_cast<uint32_t>(value)) == 0;
}

}  // namespace ax::addins
