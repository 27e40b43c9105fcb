#include "app/deferring_style.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "app/lazy_icon_engine.h"

namespace zev {

DeferringStyle::DeferringStyle() : QProxyStyle(nullptr) {}

QIcon DeferringStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    // With an option the answer may depend on it, and the option is the caller's.
    if (option) return QProxyStyle::standardIcon(icon, option, widget);
    return QIcon(new LazyIconEngine([style = QPointer<const QStyle>(baseStyle()), icon,
                                     widget = QPointer<const QWidget>(widget)] {
        const QStyle* from = style ? style.data() : QApplication::style();
        return from->standardIcon(icon, nullptr, widget.data());
    }));
}

}  // namespace zev
