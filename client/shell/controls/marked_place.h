// A dialog built from a template marks where a richer control goes with a
// plain child of the control's id; the control, made in code, then takes
// that child's place. User-interface thread only.
#pragma once

class QWidget;

// Puts control where the descendant of parent named with id stands: the
// control takes its parent, geometry, font and object name, and the marking
// child is deleted. False, changing nothing, when parent has no such child
// or the child is the control itself.
bool TakeMarkedPlace(QWidget* parent, int id, QWidget* control);
