#include "app/deferred_svg_icon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <vector>

#include "app/lazy_icon_engine.h"

namespace zev {

namespace {

class DeferredSvgIconEngine : public LazyIconEngine {
  public:
    explicit DeferredSvgIconEngine(const QString& file)
        : LazyIconEngine([file] { return QIcon(file); }), exists_(QFile::exists(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // As the SVG engine paints: the picture for the rectangle in device pixels.
        QSize px = rect.size();
        if (painter->device()) px *= painter->device()->devicePixelRatio();
        if (const QPixmap* p = picture(px, mode, state)) {
            painter->drawPixmap(rect, *p);
            return;
        }
        LazyIconEngine::paint(painter, rect, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (picture(size, mode, state)) return size;
        return LazyIconEngine::actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (const QPixmap* p = picture(size, mode, state)) return *p;
        return LazyIconEngine::pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (scale == 1.0) return pixmap(size, mode, state);
        return LazyIconEngine::scaledPixmap(size, mode, state, scale);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        if (!pixmap.isNull()) pictures_.push_back({mode, state, pixmap});
    }
    // Qt asks this before every change of an icon (and a tool button before it draws one), so
    // it is answered without reading the drawing: a file that is there is an icon.
    bool isNull() override { return pictures_.empty() && !exists_; }
    QString key() const override { return QStringLiteral("zev-deferred-svg"); }
    QIconEngine* clone() const override { return new DeferredSvgIconEngine(*this); }

  private:
    struct Picture {
        QIcon::Mode mode;
        QIcon::State state;
        QPixmap pixmap;
    };

    const QPixmap* picture(const QSize& size, QIcon::Mode mode, QIcon::State state) const {
        for (const Picture& p : pictures_)
            if (p.mode == mode && p.state == state && p.pixmap.size() == size) return &p.pixmap;
        return nullptr;
    }

    bool exists_;
    std::vector<Picture> pictures_;
};

}  // namespace

QIcon deferredSvgIcon(const QString& svgFile) {
    return QIcon(new DeferredSvgIconEngine(svgFile));
}

}  // namespace zev
