/*
 * Builds the tool bar and turns drags, drops, menu choices and keys on its buffer buttons into
 * copy or load requests. A BufferButton does no copying itself: it calls bufferDropped with source
 * and target, or fileDropped with target and file, and the ToolBox passes the call on through its
 * own functions of the same names. The buttons share the tool box's clipboard_ by pointer, so a
 * buffer taken on one can be given on another. Drops are reported from a zero timer, after the
 * drop event has returned.
 */
#include "app/tool_box.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "app/buffer_drag.h"
#include "app/command_table.h"
#include "platform/ui/command_ids.h"
#include "spectrum/standard_buffers.h"

namespace zev {

int bufferOfToolBoxCommand(int command) {
    for (int i = 0; i < 4; ++i)
        if (standardBuffer(i).toolBoxId == command) return i;
    return -1;
}

BufferButton::BufferButton(int bufferIndex, QWidget* parent)
    : QToolButton(parent), bufferIndex_(bufferIndex) {
    setAcceptDrops(true);
    setObjectName(QStringLiteral("bufferButton%1").arg(bufferIndex));
    // Reachable with Tab, so the copy works without a mouse.
    setFocusPolicy(Qt::TabFocus);
}

QMenu* BufferButton::makeCopyMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("bufferCopyMenu"));
    for (int target = 0; target < 4; ++target) {
        if (target == bufferIndex_) continue;
        const QString title =
            QString::fromUtf8(standardBuffer(target).title.data(),
                              static_cast<qsizetype>(standardBuffer(target).title.size()));
        QAction* a = menu->addAction(QStringLiteral("Копировать в «%1»").arg(title));
        a->setData(target);
        // The button is the connection's context, so the choice does nothing once the button is
        // gone; bufferDropped is looked up when the choice is made, not when the menu is built.
        connect(a, &QAction::triggered, this, [this, target] {
            if (bufferDropped) bufferDropped(bufferIndex_, target);
        });
    }
    return menu;
}

void BufferButton::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = makeCopyMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

bool BufferButton::event(QEvent* e) {
    // Copy and paste on a focused button belong to it, not to a menu shortcut of the frame.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste) ||
            (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier)) {
            // Accepting the override makes Qt send the key on as an ordinary key press, which
            // keyPressEvent() handles.
            e->accept();
            return true;
        }
    }
    return QToolButton::event(e);
}

void BufferButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) {
        QMenu* menu = makeCopyMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(rect().bottomLeft()));
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        if (clipboard) *clipboard = bufferIndex_;
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        // Nothing taken yet (-1) or the button's own buffer gives no copy, yet the key is still
        // used up here.
        if (clipboard && *clipboard >= 0 && *clipboard != bufferIndex_ && bufferDropped)
            bufferDropped(*clipboard, bufferIndex_);
        return;
    }
    QToolButton::keyPressEvent(e);
}

void BufferButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressPos_ = e->position().toPoint();
        pressed_ = true;
    }
    QToolButton::mousePressEvent(e);
}

void BufferButton::mouseMoveEvent(QMouseEvent* e) {
    // pressed_ is not cleared by a release, so the held button is checked too. With a drag
    // distance of 10, a move 6 right and 4 down is enough, as the two are added.
    if (pressed_ && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - pressPos_).manhattanLength() >=
            QApplication::startDragDistance()) {
        pressed_ = false;
        // The drag takes the mouse release, so the button would otherwise stay drawn as pressed.
        setDown(false);
        auto* drag = new QDrag(this);
        drag->setMimeData(makeBufferMime(bufferIndex_));
        drag->setPixmap(icon().pixmap(iconSize()));
        drag->exec(Qt::CopyAction);
        return;
    }
    QToolButton::mouseMoveEvent(e);
}

namespace {

// The one local file of a drag from the file manager, or an empty text.
QString droppedFile(const QMimeData* m) {
    // Several files at once, or a remote URL, count as no file.
    if (!m || !m->hasUrls() || m->urls().size() != 1 || !m->urls().front().isLocalFile()) return {};
    return m->urls().front().toLocalFile();
}

}  // namespace

void BufferButton::dragEnterEvent(QDragEnterEvent* e) {
    if (!droppedFile(e->mimeData()).isEmpty()) {
        e->acceptProposedAction();
        return;
    }
    auto src = bufferFromMime(e->mimeData());
    // A button refuses its own buffer, so a drag let go where it began copies nothing.
    if (src && *src != bufferIndex_)
        e->acceptProposedAction();
    else
        e->ignore();
}

void BufferButton::dropEvent(QDropEvent* e) {
    if (const QString file = droppedFile(e->mimeData()); !file.isEmpty()) {
        // A spectrum file goes into this button's window, as "Загрузить..." would load it.
        e->acceptProposedAction();
        const int target = bufferIndex_;
        // The event is gone when the timer fires, so the lambda holds its own copies of target and
        // file.
        QTimer::singleShot(0, this, [this, target, file] {
            if (fileDropped) fileDropped(target, file);
        });
        return;
    }
    auto src = bufferFromMime(e->mimeData());
    if (!src || *src == bufferIndex_) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const int source = *src;
    const int target = bufferIndex_;
    // The copy asks questions: let the drag end first.
    QTimer::singleShot(0, this, [this, source, target] {
        if (bufferDropped) bufferDropped(source, target);
    });
}

ToolBox::ToolBox(const std::function<QAction*(int)>& actionFor, QWidget* parent)
    : QToolBar(QStringLiteral("ADToolBox"), parent) {
    setObjectName(QStringLiteral("toolBox"));
    setMovable(false);
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    for (int id : toolBoxButtons()) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction* action = actionFor(id);
        const int buffer = bufferOfToolBoxCommand(id);
        if (buffer < 0) {
            addAction(action);
        } else {
            auto* b = new BufferButton(buffer, this);
            b->setDefaultAction(action);
            b->setAutoRaise(true);
            b->clipboard = &clipboard_;
            // These forwarders read the tool box's functions at call time, so the owner may set
            // them after construction.
            b->bufferDropped = [this](int s, int t) {
                if (bufferDropped) bufferDropped(s, t);
            };
            b->fileDropped = [this](int t, const QString& file) {
                if (fileDropped) fileDropped(t, file);
            };
            buttons_[buffer] = b;
            addWidget(b);
        }
    }
}

BufferButton* ToolBox::bufferButton(int bufferIndex) const {
    // Null also for a buffer whose command is not among toolBoxButtons().
    return bufferIndex >= 0 && bufferIndex < 4 ? buttons_[bufferIndex] : nullptr;
}

}  // namespace zev
