#include "app/startup_prefetch.h"

#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include "app/deferred_svg_icon.h"

namespace zev {

namespace {

StartupPrefetch* gCurrent = nullptr;

}  // namespace

QIcon programIcon() {
    // Never destroyed: windows may still hold it while the application object goes.
    static const QIcon* icon = new QIcon(deferredSvgIcon(QString::fromLatin1(kProgramIconFile)));
    return *icon;
}

QImage drawSvgIcon(const QString& file, QSize size) {
    // The same steps as the SVG icon engine's own picture, so that a picture drawn here and
    // one the engine draws later are the same pixels.
    QSvgRenderer renderer;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !renderer.load(f.readAll()) || !renderer.isValid())
        return {};
    QSize actual = renderer.defaultSize();
    if (!actual.isNull()) actual.scale(size, Qt::KeepAspectRatio);
    if (actual.isEmpty()) return {};
    QImage img(actual, QImage::Format_ARGB32_Premultiplied);
    img.fill(0x00000000);
    QPainter p(&img);
    renderer.render(&p);
    p.end();
    return img;
}

StartupPrefetch::StartupPrefetch(QStringList iconFiles, QSize iconSize)
    : iconFiles_(std::move(iconFiles)), iconSize_(iconSize) {
    // Two threads: the plug-ins take longer to load than the icons take to draw, and the
    // frame waits for the icons.
    loaderThread_ = std::thread([this] { loadFontsAndPlugins(); });
    thread_ = std::thread([this] { drawIcons(); });
    gCurrent = this;
}

StartupPrefetch::~StartupPrefetch() {
    wait();
    if (loaderThread_.joinable()) loaderThread_.join();
    if (gCurrent == this) gCurrent = nullptr;
}

StartupPrefetch* StartupPrefetch::current() {
    return gCurrent;
}

void StartupPrefetch::loadFontsAndPlugins() {
    // The font list first, read once for the whole program: the frame's first widgets want it
    // almost at once, long before the style's first icon wants the image plug-ins.
    (void)QFontDatabase::families();
    // Asking for the readable formats makes the loader load every image-format plug-in and
    // ask it; the first icon of the style would otherwise do that on the UI thread.
    (void)QImageReader::supportedImageFormats();
}

void StartupPrefetch::drawIcons() {
    for (const QString& file : iconFiles_) {
        QImage img = drawSvgIcon(file, iconSize_);
        if (!img.isNull()) icons_.emplace(file, std::move(img));
    }
    // The window's icon is drawn at every size the window system gets when the frame is
    // shown; that is several renders of the drawing, the largest at 128 pixels.
    if (!iconFiles_.isEmpty()) {
        const QString program = QString::fromLatin1(kProgramIconFile);
        for (int px : kWindowIconSizes)
            windowIcons_.push_back(drawSvgIcon(program, QSize(px, px)));
    }
}

void StartupPrefetch::wait() {
    if (thread_.joinable()) thread_.join();
}

const std::map<QString, QImage>& StartupPrefetch::icons() {
    wait();
    return icons_;
}

const std::vector<QImage>& StartupPrefetch::windowIcons() {
    wait();
    return windowIcons_;
}

}  // namespace zev
