#pragma once
#include <QDialog>

namespace zev {

// The About box: caption "О программе ZEV", the fixed version line and two lines of the
// program's version data.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    // `modulePath`: the driver module in use, shown so the user can tell which file was loaded.
    explicit AboutDialog(QWidget* parent = nullptr, const QString& modulePath = {});
};

}  // namespace zev
