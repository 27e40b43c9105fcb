#include "platform/ui/present_window.h"

#include <QWindow>

namespace zev {

bool nativeWindowLost(const QWidget* w) {
    const QWindow* h = w ? w->windowHandle() : nullptr;
    if (!h) return false;
    // Destroyed outside the program: Qt still counts the widget visible, but nothing of it is
    // mapped, or the platform window itself is gone.
    return !h->handle() || (w->isVisible() && !w->isMinimized() && !h->isExposed());
}

void presentWindow(QWidget* w) {
    if (!w) return;
    if (nativeWindowLost(w)) {
        w->hide();
        if (QWindow* h = w->windowHandle()) h->destroy();
    }
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace zev
