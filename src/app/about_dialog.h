#pragma once
#include <QDialog>

namespace zev {

// The About box: caption "О программе ZEV", the fixed version line and two lines of the
// program's version data.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace zev
