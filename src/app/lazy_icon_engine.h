#pragma once
// An icon engine that makes the icon it stands for when it is first asked anything about it,
// and from then on answers as that icon does. Its copies (Qt copies an engine whenever a
// picture is added to an icon that is shared) share the one icon made.
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <functional>
#include <memory>
#include <optional>

namespace zev {

class LazyIconEngine : public QIconEngine {
  public:
    explicit LazyIconEngine(std::function<QIcon()> make)
        : made_(std::make_shared<Made>(Made{std::move(make), std::nullopt})) {}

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
    QIconEngine* clone() const override { return new LazyIconEngine(*this); }

  protected:
    const QIcon& icon() {
        Made& m = *made_;
        if (!m.icon) m.icon = m.make();
        return *m.icon;
    }

  private:
    struct Made {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };
    std::shared_ptr<Made> made_;
};

}  // namespace zev
