#include "app/deferring_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace zev {

namespace {

class StyleIconEngine : public QIconEngine {
  public:
    StyleIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : state_(std::make_shared<State>(State{style, which, widget, std::nullopt})) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QIconEngine* clone() const override { return new StyleIconEngine(*this); }

  private:
    struct State {
        QPointer<const QStyle> style;
        QStyle::StandardPixmap which;
        QPointer<const QWidget> widget;
        std::optional<QIcon> icon;
    };

    // Got once for the icon and its copies.
    const QIcon& icon() {
        State& s = *state_;
        if (!s.icon) {
            const QStyle* style = s.style ? s.style.data() : QApplication::style();
            s.icon = style->standardIcon(s.which, nullptr, s.widget.data());
        }
        return *s.icon;
    }

    std::shared_ptr<State> state_;
};

}  // namespace

DeferringStyle::DeferringStyle() : QProxyStyle(nullptr) {}

QIcon DeferringStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    // With an option the answer may depend on it, and the option is the caller's.
    if (option) return QProxyStyle::standardIcon(icon, option, widget);
    return QIcon(new StyleIconEngine(baseStyle(), icon, widget));
}

}  // namespace zev
