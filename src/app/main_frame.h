#pragma once
#include <QMainWindow>

namespace zev {

// The main MDI frame.
class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit MainFrame(QWidget* parent = nullptr);
};

}  // namespace zev
