#pragma once
// The tool box: the four buffer buttons and the protocol button. A buffer button is also a drag
// source and a drop target: dragging one onto another buffer button, or onto a spectrum
// window, copies that buffer's spectrum there.
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace zev {

class BufferButton : public QToolButton {
    Q_OBJECT
  public:
    BufferButton(int bufferIndex, QWidget* parent = nullptr);
    int bufferIndex() const { return bufferIndex_; }

    // Called with (source, target) buffer indices when a buffer is dropped on this button.
    std::function<void(int, int)> bufferDropped;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    int bufferIndex_;
    QPoint pressPos_;
    bool pressed_ = false;
};

class ToolBox : public QToolBar {
    Q_OBJECT
  public:
    // `actionFor` gives the action of a command number.
    ToolBox(const std::function<QAction*(int)>& actionFor, QWidget* parent = nullptr);
    BufferButton* bufferButton(int bufferIndex) const;

    std::function<void(int, int)> bufferDropped;

  private:
    BufferButton* buttons_[4] = {};
};

// The standard buffer index of a tool box command (10022 Signal -> 1 ...), or -1.
int bufferOfToolBoxCommand(int command);

}  // namespace zev
