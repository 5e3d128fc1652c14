// The CPU and Peripherals pages of a test configuration, shared by the test
// configuration window and by the customer and user windows (a person's own
// configuration): the controls, their values to and from a CSystem, and
// "Capture Config", which fills the operating system, its version, the CPU
// type, the RAM and the default printer of this computer. User-interface
// thread only.
#pragma once

#include <functional>
#include <string>

class CItemDlgView;
class CSystem;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class CConfigPages {
public:
    static constexpr int kCpuPage = 203;
    static constexpr int kPeripheralsPage = 204;
    static constexpr int kCaptureConfig = 1153;
    static constexpr int kOtherHardwareLabel = 2226;

    // Builds both pages and inserts them into the view's tab control.
    void Insert(CItemDlgView& view);
    // The label of the other hardware and software with its term replaced.
    void SetOtherHardwareLabel(const std::string& text);
    void Load(const CSystem& system);
    void Store(CSystem& system) const;
    void Clear();
    // Read-only edits, disabled check boxes and capture button.
    void Enable(bool editable);
    // What this computer tells; every other control keeps its value.
    void CaptureThisComputer();

    QPushButton* CaptureButton() const { return capture_; }

private:
    // Model, brand, CPU type, speed, disk type, disk size, RAM, ROM,
    // operating system, its version, video controller.
    QLineEdit* cpu_[11] = {};
    QCheckBox* multipleMonitors_ = nullptr;
    QPushButton* capture_ = nullptr;
    // CD-ROM, modem, printer, scanner.
    QCheckBox* peripheral_[4] = {};
    QLineEdit* model_[4] = {};
    QPlainTextEdit* other_ = nullptr;
    QLabel* otherLabel_ = nullptr;
};
