#pragma once
// The application's style, whose standard icons asked for without a style option are read
// when first drawn. Qt's own standard icons read and decode their PNG files (every size of
// each) the moment they are asked for, and the frame's widgets ask for some forty of them while
// they are built — the document windows' system menus, the bars' extension buttons — of which
// the first frame draws a few. Each icon is the one the style itself gives, got from it on
// first use, so whoever draws it sees that icon.
#include <QProxyStyle>

namespace zev {

class DeferringStyle : public QProxyStyle {
  public:
    DeferringStyle();
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override;
};

}  // namespace zev
