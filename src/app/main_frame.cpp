#include "app/main_frame.h"

#include <QMdiArea>

namespace zev {

MainFrame::MainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("ZEV"));
    auto* mdi = new QMdiArea(this);
    setCentralWidget(mdi);
}

}  // namespace zev
