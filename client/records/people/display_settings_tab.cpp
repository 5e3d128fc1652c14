/*
 * Lays out the column chooser and turns the signals of its controls into event codes for the
 * owner. The constructor builds the controls, collects those that are hidden together, and
 * connects the signals last. Each signal passes through Send to onEvent; the lists and combo boxes
 * are neither filled nor changed here. The owner does that through the public pointers and must
 * set onEvent to hear of anything.
 */
#include "client/records/people/display_settings_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/framework/commands.h"

using ax::client::Named;

CDisplaySettingsTab::CDisplaySettingsTab(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    auto* windowLabel = Named(new QLabel(QStringLiteral("List Window:"), this), 2408);
    listWindows = Named(new QComboBox(this), kListWindowCombo);
    filterLabel = Named(new QLabel(QStringLiteral("Filter:"), this), kFilterLabel);
    filters = Named(new QComboBox(this), kFilterCombo);
    auto* availableLabel = Named(new QLabel(QStringLiteral("Available Columns:"), this), 2409);
    auto* displayedLabel = Named(new QLabel(QStringLiteral("Columns To Display:"), this), 2410);
    available = Named(new QListWidget(this), kAvailableList);
    displayed = Named(new QListWidget(this), kDisplayedList);
    add = Named(new QPushButton(QStringLiteral("Add"), this), kAddButton);
    remove = Named(new QPushButton(QStringLiteral("Remove"), this), kRemoveButton);
    up = Named(new QPushButton(QStringLiteral("Up"), this), kUpButton);
    down = Named(new QPushButton(QStringLiteral("Down"), this), kDownButton);
    message = Named(new QLabel(this), kMessage);
    message->setWordWrap(true);
    // The palette is copied, changed and set again because a widget's own palette can't be edited
    // in place; WindowText is the role a label draws its text with.
    QPalette red = message->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    message->setPalette(red);
    message->hide();
    grid->addWidget(windowLabel, 0, 0);
    grid->addWidget(listWindows, 0, 1);
    grid->addWidget(filterLabel, 0, 2);
    grid->addWidget(filters, 0, 3);
    grid->addWidget(availableLabel, 1, 0, 1, 2);
    grid->addWidget(displayedLabel, 1, 3);
    grid->addWidget(available, 2, 0, 1, 2);
    auto* buttons = new QVBoxLayout();
    for (QPushButton* b : {add, remove, up, down}) buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 2);
    grid->addWidget(displayed, 2, 3);
    grid->addWidget(message, 3, 0, 1, 4);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The message is left out so that the owner can hide all of these and still show the red text
    // in their place.
    controls = {windowLabel, listWindows, filterLabel, filters, availableLabel, displayedLabel,
                available,   displayed,   add,         remove,  up,             down};
    // activated fires only when the user picks an entry, so an owner that fills the combo box or
    // sets its index from code gets no event back.
    connect(listWindows, qOverload<int>(&QComboBox::activated), this, [this](int) { Send(kListWindowChosen); });
    connect(filters, qOverload<int>(&QComboBox::activated), this, [this](int) { Send(kFilterChosen); });
    connect(add, &QPushButton::clicked, this, [this] { Send(kAdd); });
    connect(remove, &QPushButton::clicked, this, [this] { Send(kRemove); });
    connect(up, &QPushButton::clicked, this, [this] { Send(kUp); });
    connect(down, &QPushButton::clicked, this, [this] { Send(kDown); });
    // Unlike activated above, currentRowChanged also fires when code moves the current row, so an
    // owner refilling either list must expect codes 6 and 7 while it does so.
    connect(available, &QListWidget::currentRowChanged, this, [this](int) { Send(kAvailableChanged); });
    connect(displayed, &QListWidget::currentRowChanged, this, [this](int) { Send(kDisplayedChanged); });
}

void CDisplaySettingsTab::Send(int code) {
    // Calling an empty std::function would throw, so events are dropped until an owner has set
    // onEvent.
    if (onEvent) onEvent(code);
}
