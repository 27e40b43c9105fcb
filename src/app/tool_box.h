#pragma once
// The tool box: the four buffer buttons and the protocol button. A buffer button is also a drag
// source and a drop target: dragging one onto another buffer button, or onto a spectrum
// window, copies that buffer's spectrum there. The same copy between buffers is in each
// button's context menu ("Копировать в …") and on the keyboard: Ctrl+C on a button with focus
// takes its buffer, Ctrl+V on another gives it there; the menu key or Shift+F10 opens the menu.
#include <QToolBar>
#include <QToolButton>

class QMenu;
#include <functional>

namespace zev {

class BufferButton : public QToolButton {
    Q_OBJECT
  public:
    BufferButton(int bufferIndex, QWidget* parent = nullptr);
    int bufferIndex() const { return bufferIndex_; }

    // Called with (source, target) buffer indices when a buffer is dropped on this button.
    std::function<void(int, int)> bufferDropped;
    // Called with (target buffer, file) when a file from the file manager is dropped here.
    std::function<void(int, const QString&)> fileDropped;
    // The buffer taken by Ctrl+C, shared by the buttons of one tool box; -1 when none.
    int* clipboard = nullptr;

    // The context menu: one "Копировать в «<title>»" per other buffer (the caller owns it).
    QMenu* makeCopyMenu(QWidget* parent);

  protected:
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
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
    std::function<void(int, const QString&)> fileDropped;

  private:
    BufferButton* buttons_[4] = {};
    int clipboard_ = -1;
};

// The standard buffer index of a tool box command (10022 Signal -> 1 ...), or -1.
int bufferOfToolBoxCommand(int command);

}  // namespace zev
