// The Display Settings page of the customer and user record windows: which
// columns, in which order, a person sees in each list window, and the filter
// of the person's defect list. The page only holds its controls and hands
// every event to its owner as a code (0 list window chosen, 1 filter chosen,
// 2 add, 3 remove, 4 up, 5 down, 6 and 7 a selection change of the two
// lists); the record view edits the person's display settings
// (person_view.h). User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class CDisplaySettingsTab : public QWidget {
public:
    static constexpr int kTemplate = 382;
    static constexpr int kListWindowCombo = 2352;
    static constexpr int kFilterCombo = 2353;
    static constexpr int kFilterLabel = 2354;
    static constexpr int kAvailableList = 2403;
    static constexpr int kDisplayedList = 2356;
    static constexpr int kAddButton = 2404;
    static constexpr int kRemoveButton = 2405;
    static constexpr int kUpButton = 2406;
    static constexpr int kDownButton = 2407;
    static constexpr int kMessage = 2411;

    enum Event { kListWindowChosen, kFilterChosen, kAdd, kRemove, kUp, kDown, kAvailableChanged, kDisplayedChanged };

    explicit CDisplaySettingsTab(QWidget* parent = nullptr);

    std::function<void(int code)> onEvent;

    QComboBox* listWindows = nullptr;
    QComboBox* filters = nullptr;
    QLabel* filterLabel = nullptr;
    QListWidget* available = nullptr;
    QListWidget* displayed = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QLabel* message = nullptr;
    // Every control but the message, labels included (hidden together).
    std::vector<QWidget*> controls;

private:
    void Send(int code);
};
