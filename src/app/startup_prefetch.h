#pragma once
// What the first frame needs and the UI thread need not do itself, done on two threads of its
// own while the UI thread builds the frame: on one, the font list read and Qt's image-format
// plug-ins loaded (Qt offers every PNG of its style's own icons to each of them before its
// built-in reader); on the other, the command icons drawn at the size the bars show them.
// Whoever needs a result first simply waits for it (Qt serialises its plug-in loader and its
// font list), so nothing depends on the threads being quick; they only take work off the path
// to the first frame.
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace zev {

class StartupPrefetch {
  public:
    // Starts the thread (after the application object exists). The icons are SVG files drawn
    // at `iconSize`.
    StartupPrefetch(QStringList iconFiles, QSize iconSize);
    // Waits for the thread.
    ~StartupPrefetch();
    StartupPrefetch(const StartupPrefetch&) = delete;
    StartupPrefetch& operator=(const StartupPrefetch&) = delete;

    // The drawn icons by file name, once the thread is done (waits for it). Each is the
    // picture Qt's SVG icon engine itself draws for that file at that size.
    const std::map<QString, QImage>& icons();
    QSize iconSize() const { return iconSize_; }
    // The program's icon at each of kWindowIconSizes (waits for the thread); empty when the
    // command icons are not drawn here either (a scaled screen).
    const std::vector<QImage>& windowIcons();

    // The one started by the program, if any (the frame takes its icons from it).
    static StartupPrefetch* current();

  private:
    void loadFontsAndPlugins();
    void drawIcons();
    void wait();

    QStringList iconFiles_;
    QSize iconSize_;
    std::map<QString, QImage> icons_;
    std::vector<QImage> windowIcons_;
    std::thread thread_;        // draws the icons
    std::thread loaderThread_;  // the font list and the image plug-ins
};

// The program's icon, and the sizes the X11 window system is given it at (Qt's choice for an
// icon of no fixed sizes, as an SVG icon is).
inline constexpr char kProgramIconFile[] = ":/icons/zev.svg";
inline constexpr int kWindowIconSizes[] = {16, 32, 64, 128};
// The program's icon, the same one for every window, so that its drawing is read once.
QIcon programIcon();

// The picture of an SVG file at `size` exactly as Qt's SVG icon engine draws its normal mode
// (transparent, premultiplied, the drawing's own size fitted into `size`); a null image when
// the file cannot be read.
QImage drawSvgIcon(const QString& file, QSize size);

}  // namespace zev
