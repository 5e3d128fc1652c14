// Small helpers of the conversion tool's dialogs. The GUI thread only.
#pragma once

#include <QString>

// The widget under the object name of the form (tests find it by that name).
template <class Widget>
Widget* CnvNamed(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
