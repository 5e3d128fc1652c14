/*
 * Builds the two configuration pages and moves their values between the controls and a CSystem.
 * Insert creates the controls and has to run before Load, Store, Clear, Enable or
 * CaptureThisComputer, which use the control pointers unchecked. The methods share positions in
 * cpu_, peripheral_ and model_ instead of names, so the tables in Insert, Load and Store must keep
 * the same order. Captured values go only into the controls and reach a CSystem when Store is
 * called.
 */
#include "client/records/people/config_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "client/shell/framework/commands.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/services/ansi_text.h"
#include "model/computer_info.h"
#include "model/test_config.h"

using ax::client::FromAnsi;
using ax::client::Named;
using ax::client::ToAnsi;

namespace {

// The limit applies to typing and to setText alike: Qt cuts a longer text at the limit, so a
// loaded value may be shown shortened.
QLineEdit* ConfigEdit(QWidget* parent, int id, int limit) {
    auto* edit = Named(new QLineEdit(parent), id);
    edit->setMaxLength(limit);
    return edit;
}

CAXString ConfigText(const QLineEdit* edit) {
    return CAXString(ToAnsi(edit->text()).c_str());
}

}  // namespace

void CConfigPages::Insert(CItemDlgView& view) {
    auto* cpu = new QWidget();
    auto* grid = new QGridLayout(cpu);
    // The position in this table becomes the index in cpu_. Moving a row means changing the lists
    // in Load and Store and the fixed indexes in CaptureThisComputer as well.
    const struct {
        int id;
        const char* label;
        int limit;
    } fields[11] = {{1154, "Model:", 255},   {1155, "Brand:", 255},          {1146, "CPU Type:", 32},
                    {1147, "Speed:", 32},    {1151, "Hard Disk Type:", 255}, {1152, "Hard Disk Size:", 32},
                    {1148, "RAM:", 32},      {1149, "ROM:", 32},             {1156, "Operating System:", 63},
                    {1157, "OS Version:", 32}, {1150, "Video Controller:", 63}};
    for (int i = 0; i < 11; ++i) {
        cpu_[i] = ConfigEdit(cpu, fields[i].id, fields[i].limit);
        // Two fields share a grid row, each a label and an edit. Index 7 (ROM) gives row 3,
        // columns 2 and 3; index 10 (Video Controller) gives row 5, columns 0 and 1, which leaves
        // row 5, column 3 free for the check box below.
        grid->addWidget(new QLabel(QString::fromLatin1(fields[i].label), cpu), i / 2, (i % 2) * 2);
        grid->addWidget(cpu_[i], i / 2, (i % 2) * 2 + 1);
    }
    multipleMonitors_ = Named(new QCheckBox(QStringLiteral("Multiple Monitors"), cpu), 1158);
    capture_ = Named(new QPushButton(QStringLiteral("Capture Config"), cpu), kCaptureConfig);
    grid->addWidget(multipleMonitors_, 5, 3);
    grid->addWidget(capture_, 6, 3);
    grid->setRowStretch(7, 1);
    // The page widget is the connection's context, so the link ends with the page; the lambda uses
    // this object, which must therefore live as long as the button can be clicked.
    QObject::connect(capture_, &QPushButton::clicked, cpu, [this] { CaptureThisComputer(); });
    view.InsertPropertyPageTab(kCpuPage, "CPU", cpu);

    auto* devices = new QWidget();
    auto* box = new QGridLayout(devices);
    // Index 2 must stay the printer, because CaptureThisComputer fills that row by number.
    const struct {
        int check;
        int model;
        const char* text;
    } kinds[4] = {{1144, 1137, "CD-ROM"}, {1145, 1138, "Modem"}, {1139, 1141, "Printer"}, {1140, 1142, "Scanner"}};
    for (int i = 0; i < 4; ++i) {
        peripheral_[i] = Named(new QCheckBox(QString::fromLatin1(kinds[i].text), devices), kinds[i].check);
        model_[i] = ConfigEdit(devices, kinds[i].model, 63);
        box->addWidget(peripheral_[i], i, 0);
        box->addWidget(model_[i], i, 1);
    }
    // The text is a placeholder until SetOtherHardwareLabel puts the real wording in.
    otherLabel_ = Named(new QLabel(QStringLiteral("%HWSW_L%:"), devices), kOtherHardwareLabel);
    other_ = Named(new QPlainTextEdit(devices), 1143);
    box->addWidget(otherLabel_, 4, 0, 1, 2);
    box->addWidget(other_, 5, 0, 1, 2);
    box->setRowStretch(5, 1);
    view.InsertPropertyPageTab(kPeripheralsPage, "Peripherals", devices);
}

void CConfigPages::SetOtherHardwareLabel(const std::string& text) {
    // The null test lets an owner set the label before Insert has run; the text is then dropped,
    // not remembered for later.
    if (otherLabel_ != nullptr) otherLabel_->setText(FromAnsi(text));
}

// Overwrites every value on both pages, so unsaved edits are lost. Any nonzero flag shows as a
// checked box.
void CConfigPages::Load(const CSystem& system) {
    const CAXString* texts[11] = {&system.m_model,        &system.m_brand,        &system.m_cpuType,
                                  &system.m_cpuSpeed,     &system.m_hardDiskType, &system.m_hardDiskSize,
                                  &system.m_ram,          &system.m_rom,          &system.m_os,
                                  &system.m_osVersion,    &system.m_videoController};
    for (int i = 0; i < 11; ++i) cpu_[i]->setText(FromAnsi(texts[i]->GetCString()));
    multipleMonitors_->setChecked(system.m_multipleMonitors != 0);
    const CSystemPeripheral* kinds[4] = {&system.m_cdRom, &system.m_modem, &system.m_printer, &system.m_scanner};
    for (int i = 0; i < 4; ++i) {
        peripheral_[i]->setChecked(kinds[i]->m_present != 0);
        model_[i]->setText(FromAnsi(kinds[i]->m_text.GetCString()));
    }
    other_->setPlainText(FromAnsi(system.m_otherHardwareSoftware.GetCString()));
}

// The reverse of Load, with the same index order. Flags are written back as exactly 0 or 1, and a
// model text is stored even when its check box is clear.
void CConfigPages::Store(CSystem& system) const {
    CAXString* texts[11] = {&system.m_model,     &system.m_brand,        &system.m_cpuType,
                            &system.m_cpuSpeed,  &system.m_hardDiskType, &system.m_hardDiskSize,
                            &system.m_ram,       &system.m_rom,          &system.m_os,
                            &system.m_osVersion, &system.m_videoController};
    for (int i = 0; i < 11; ++i) *texts[i] = ConfigText(cpu_[i]);
    system.m_multipleMonitors = multipleMonitors_->isChecked() ? 1 : 0;
    CSystemPeripheral* kinds[4] = {&system.m_cdRom, &system.m_modem, &system.m_printer, &system.m_scanner};
    for (int i = 0; i < 4; ++i) {
        kinds[i]->m_present = peripheral_[i]->isChecked() ? 1 : 0;
        kinds[i]->m_text = ConfigText(model_[i]);
    }
    system.m_otherHardwareSoftware = CAXString(ToAnsi(other_->toPlainText()).c_str());
}

void CConfigPages::Clear() {
    for (QLineEdit* e : cpu_) e->clear();
    multipleMonitors_->setChecked(false);
    for (int i = 0; i < 4; ++i) {
        peripheral_[i]->setChecked(false);
        model_[i]->clear();
    }
    other_->clear();
}

// Edits become read-only instead of disabled, so their text can still be selected and copied.
void CConfigPages::Enable(bool editable) {
    for (QLineEdit* e : cpu_) e->setReadOnly(!editable);
    for (QLineEdit* e : model_) e->setReadOnly(!editable);
    other_->setReadOnly(!editable);
    multipleMonitors_->setEnabled(editable);
    for (QCheckBox* c : peripheral_) c->setEnabled(editable);
    // setText works on a read-only edit too, so the capture button has to be disabled or it could
    // still change the values.
    capture_->setEnabled(editable);
}

void CConfigPages::CaptureThisComputer() {
    // A scratch record takes the captured data, and only the chosen members are copied on, so an
    // owner's CSystem is not touched.
    CSystem captured;
    CComputerInfo info(true);
    FillFromComputerInfo(captured, info);
    // The indexes follow the table in Insert: 8 operating system, 9 its version, 2 CPU type, 6
    // RAM. Each is copied without a test, so a value left empty by the capture empties its edit.
    cpu_[8]->setText(FromAnsi(captured.m_os.GetCString()));
    cpu_[9]->setText(FromAnsi(captured.m_osVersion.GetCString()));
    cpu_[2]->setText(FromAnsi(captured.m_cpuType.GetCString()));
    cpu_[6]->setText(FromAnsi(captured.m_ram.GetCString()));
    peripheral_[2]->setChecked(captured.m_printer.m_present != 0);
    model_[2]->setText(FromAnsi(captured.m_printer.m_text.GetCString()));
}
