#pragma once
// The icon of an SVG file that reads the file only when a picture it was not given is wanted.
// Qt's SVG icon engine reads and parses the whole drawing the moment an icon is made of the
// file; the frame makes some thirty icons before its first frame and shows them there only at
// the sizes the start-up's own thread has drawn already. Pictures given to the icon
// (QIcon::addPixmap) stand for the drawing at their size, mode and state; every other request
// (another size, mode or scale, the icon's sizes) goes to the icon Qt makes of the file, so
// whoever asks sees that icon. One difference: the icon is null only when the file is not
// there (a file that does not parse draws nothing).
#include <QIcon>
#include <QString>

namespace zev {

QIcon deferredSvgIcon(const QString& svgFile);

}  // namespace zev
