#pragma once
// Bringing up a window the program keeps for the whole session (the help, the dose rate).
#include <QWidget>

namespace zev {

// Shows `w` in front and gives it the input. A window whose native window has gone while the
// program still holds it (a window manager or compositor that went away, a window closed by
// force from outside) is built anew first, so asking for it always shows it.
void presentWindow(QWidget* w);

// True when `w` is held as shown but has no live native window on the screen.
bool nativeWindowLost(const QWidget* w);

}  // namespace zev
