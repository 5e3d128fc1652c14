// What the three host add-ins share: the application's commands they hand
// each host command to, the add-in library's bitmaps (button faces and the
// Developer Studio toolbar strips, drawn here), placing a bitmap on the
// clipboard for a button to paste, and the add-in's profile values in the
// registry stand-in (below the user root's
// "SOFTWARE\Norvane Software\AXProAddIns", one key per section). The IDE's user-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QImage>

#include "addins/hosts/ide_object_model.h"

namespace ax::addins {

// The add-in application's commands as the hosts call them. The library's
// application object implements it; tests record the calls.
class CAddInCommandTarget {
public:
    virtual ~CAddInCommandTarget() = default;
    virtual void OnConnect() = 0;
    virtual void OnDisconnect() = 0;
    virtual void OnDefectList() = 0;
    virtual void OnAddDefect() = 0;
    virtual void OnTaskList() = 0;
    virtual void OnAddTask() = 0;
    // path: the workspace or solution file, empty for none; hostKind
    // kWorkspaceOfDevStudio or kSolutionOfDotNet.
    virtual void OnOptions(const std::string& path, int32_t hostKind) = 0;
    virtual void OnAbout() = 0;
    virtual void OnWorkspaceOpened(const std::string& path, int32_t hostKind) = 0;
    // The IDE connected an add-in object, and took one out again (its
    // disconnection, whether or not the library is then released). When the
    // last connected one goes, the application logs off and drops its
    // server connection. Default: nothing.
    virtual void OnAddInConnected() {}
    virtual void OnAddInDisconnected() {}
    // The text with its label tokens replaced (WithOpenLabels).
    virtual std::string WithLabels(const std::string& text);
};

// The text with its label tokens replaced by the open database's labels,
// or by the default labels while none is open.
std::string WithOpenLabels(const std::string& text);

// The application the add-in objects made from now on talk to: the one
// set, else the library's application object (CAXProAddInsApp::Current();
// the commands do nothing while there is none). Tests set their own and set
// null after.
CAddInCommandTarget* AddInApplication();
void SetAddInApplication(CAddInCommandTarget* application);

// The library's bitmaps: 128 the eight 16-pixel glyphs of the Developer
// Studio toolbar in one strip, 129 the same at 32 pixels, 229 to 236 the
// 32-pixel button faces (Connect, Disconnect, defect list, add defect, task
// list, add task, options, about). A null image for another id.
QImage AddInBitmap(int resourceId);

// The library's resources as an IDE loads them (AddInBitmap).
class CAddInLibraryResources : public IAddInResources {
public:
    QImage LoadBitmap(int resourceId) const override { return AddInBitmap(resourceId); }
};
const CAddInLibraryResources& AddInLibraryResources();

// Replaces the clipboard's contents with the bitmap, as a button's
// PasteFace expects. False when there is no clipboard (no GUI application)
// or the bitmap is null.
bool PlaceBitmapOnClipboard(const QImage& bitmap);

// A 32-bit profile value of the section (a key below the add-in's profile
// key kAddInProfileKey, options_sheet.h); defaultValue when it is absent or
// cannot be read.
int32_t GetAddInProfileInt(const std::string& section, const std::string& entry, int32_t defaultValue);
// Writes the value; false when the write failed.
bool WriteAddInProfileInt(const std::string& section, const std::string& entry, int32_t value);

}  // namespace ax::addins
