/*
 * Builds the main window around an MDI area, with one QAction per command id that menus, bars and
 * shortcuts share, so a state set once shows everywhere. The actions must be made first, since
 * menus and bars look them up by id. A triggered action goes to dispatch(), which shows help or
 * routes the id to the active view, then the frame, then the application. stateOf() asks the same
 * receivers in the same order, and updateCommandStates() writes their answers back to the actions.
 * An event filter on the whole application keeps the F1 state that dispatch() reads.
 */
#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>

#include "app/command_table.h"
#include "app/deferred_svg_icon.h"
#include "app/startup_prefetch.h"
#include "app/tool_box.h"
#include "platform/interaction.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/help_window.h"

namespace zev {

namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The icon file of a command, empty when it has none.
QString commandIconFile(int id) {
    // Command 24334 would look for ":/icons/24334.svg" in the program's resources.
    const QString path = QStringLiteral(":/icons/%1.svg").arg(id);
    return QFile::exists(path) ? path : QString();
}

// The key under which buildActions() stores the command id and eventFilter() reads it back from a
// menu item.
constexpr const char* kCommandProperty = "zevCommand";

}  // namespace

MainFrame::MainFrame(Interaction& ui, QWidget* parent)
    : QMainWindow(parent), ui_(ui), mdi_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("ZEV"));
    setWindowIcon(programIcon());
    mdi_->setObjectName(QStringLiteral("mdiClient"));
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    buildActions();
    buildMenus();
    buildBars();
    setAcceptDrops(true);
    // The accumulation panel spans the whole width below the client area.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);

    // Another active child means another first receiver, so the states are asked anew at once.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { updateCommandStates(); });
    // Buttons follow their enablers as the menus do; the framework asked at idle time.
    auto* idle = new QTimer(this);
    // A disabled action ignores its shortcut too, so a state left stale would block or allow keys
    // wrongly until the next of these ticks.
    idle->setInterval(300);
    connect(idle, &QTimer::timeout, this, [this] {
        if (isVisible()) updateCommandStates();
    });
    idle->start();
    // Installed on the application because F1 goes to whichever widget or open menu has the
    // keyboard, not to the frame.
    qApp->installEventFilter(this);
}

// The filter comes off first, so events caused by deleting the help window no longer pass through
// it. That window has no parent and is deleted here; the QPointer is null if it is already gone.
MainFrame::~MainFrame() {
    qApp->removeEventFilter(this);
    if (help_) delete help_.data();
}

// Makes the action of each command and enters it in actions_, then gives out the shortcuts in a
// second pass, when action() can find them all.
void MainFrame::buildActions() {
    for (int id : allCommands()) {
        auto* a = new QAction(this);
        const auto text = menuText(id);
        const std::string_view hint = stringResource(id);
        // A command without a menu text, such as one found only on a bar, takes its hint as its
        // text.
        a->setText(text ? q(*text) : q(hint));
        a->setStatusTip(q(hint));
        if (const QString file = commandIconFile(id); !file.isEmpty()) {
            a->setIcon(deferredSvgIcon(file));
            // Remembered so that adoptIconPictures() can match a picture to its command by file
            // name.
            iconFiles_[id] = file;
        }
        a->setIconVisibleInMenu(false);
        a->setProperty(kCommandProperty, id);
        a->setObjectName(QStringLiteral("command%1").arg(id));
        connect(a, &QAction::triggered, this, [this, id] { dispatch(id); });
        addAction(a);  // shortcuts work without the menu open
        actions_[id] = a;
    }
    for (const Accelerator& acc : accelerators()) {
        // An accelerator whose command has no action is skipped.
        if (QAction* a = action(acc.command)) {
            a->setShortcut(QKeySequence(QString::fromLatin1(acc.keys)));
            a->setShortcutContext(Qt::WindowShortcut);
        }
    }
}

// Null for an unknown id, and for every id until buildActions() has run.
QAction* MainFrame::action(int command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Walks the menu description recursively. The lambda is held in a std::function so that it can
// call itself for submenus; capturing by reference is fine, as it is not used after this method
// returns. An entry whose command has no action is left out.
void MainFrame::buildMenus() {
    std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill =
        [&](QMenu* menu, const std::vector<MenuEntry>& entries) {
            for (const MenuEntry& e : entries) {
                if (e.isSeparator()) {
                    menu->addSeparator();
                } else if (e.isSubmenu()) {
                    QMenu* sub = menu->addMenu(q(e.text));
                    connect(sub, &QMenu::aboutToShow, this, &MainFrame::updateCommandStates);
                    fill(sub, e.children);
                } else if (QAction* a = action(e.command)) {
                    // Grayed and checked are starting looks; the next updateCommandStates()
                    // replaces them with what the receivers answer.
                    if (e.grayed) a->setEnabled(false);
                    if (e.checkable) {
                        a->setCheckable(true);
                        a->setChecked(true);
                    }
                    menu->addAction(a);
                }
            }
        };
    for (const MenuEntry& top : mainMenu()) {
        QMenu* menu = menuBar()->addMenu(q(top.text));
        connect(menu, &QMenu::aboutToShow, this, &MainFrame::updateCommandStates);
        fill(menu, top.children);
        // The ampersand is not removed here as topMenu() does it: "&Окно" matches, a mnemonic
        // inside the word would not.
        if (QString::fromUtf8(top.text).contains(QStringLiteral("Окно"))) {
            windowMenu_ = menu;
            // Connected after updateCommandStates, so the states are refreshed before the window
            // list is rebuilt.
            connect(menu, &QMenu::aboutToShow, this, &MainFrame::fillWindowMenu);
        }
    }
}

// The submenu is made on the first call and refilled on later ones. Without a file menu or a load
// command nothing is made, and a later call tries again.
void MainFrame::setRecentFiles(const QStringList& files) {
    if (!recentMenu_) {
        QMenu* file = topMenu(QStringLiteral("Файл"));
        QAction* load = action(cmd::FileLoad);
        if (!file || !load) return;
        recentMenu_ = new QMenu(QStringLiteral("Последние &файлы"), file);
        const QList<QAction*> items = file->actions();
        const qsizetype at = items.indexOf(load);
        // The submenu goes right after the load command: with load at index 2 of 5 it is inserted
        // before item 3. If load is last or not in this menu, the null makes insertMenu append.
        QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
        file->insertMenu(before, recentMenu_);
    }
    recentMenu_->clear();
    for (int i = 0; i < files.size(); ++i) {
        const QString f = files[i];
        QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(f));
        // The name is captured by value, since the list is gone by the time of the click. The
        // callback is tested then too, so it may be set after the menu is filled.
        connect(a, &QAction::triggered, this, [this, f] {
            if (recentChosen) recentChosen(f);
        });
    }
    recentMenu_->setEnabled(!files.isEmpty());
}

// Compares without ampersands, so "&Файл" is found by "Файл". The first match wins; null when
// there is none.
QMenu* MainFrame::topMenu(const QString& text) const {
    for (QAction* a : menuBar()->actions())
        if (a->menu() && QString(a->text()).remove(QLatin1Char('&')).contains(text))
            return a->menu();
    return nullptr;
}

// In the button lists an id of 0 stands for a separator. The bars hold the same actions as the
// menus and so need no state handling of their own.
void MainFrame::buildBars() {
    toolBox_ = new ToolBox([this](int id) { return action(id); }, this);
    addToolBar(Qt::LeftToolBarArea, toolBox_);
    toolBar_ = new QToolBar(QStringLiteral("toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMovable(false);
    for (int id : toolBarButtons()) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(action(id));
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    doseBar_ = new QToolBar(QStringLiteral("Дозиметр"), this);
    doseBar_->setObjectName(QStringLiteral("doseBar"));
    doseBar_->setMovable(false);
    for (int id : doseBarButtons()) {
        if (id == 0)
            doseBar_->addSeparator();
        else
            doseBar_->addAction(action(id));
    }
    addToolBar(Qt::TopToolBarArea, doseBar_);
}

// The dock is made once, with the title of the first call; later calls just exchange the panel
// inside it.
void MainFrame::setBottomPanel(QWidget* panel, const QString& title) {
    if (!bottomDock_) {
        bottomDock_ = new QDockWidget(title, this);
        bottomDock_->setObjectName(QStringLiteral("accumulationDock"));
        bottomDock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
        bottomDock_->setAllowedAreas(Qt::BottomDockWidgetArea);
        addDockWidget(Qt::BottomDockWidgetArea, bottomDock_);
    }
    bottomDock_->setWidget(panel);
}

// Runs each time the window menu opens. It takes out the entries it added the last time, kept in
// windowListActions_, and leaves the fixed ones alone.
void MainFrame::fillWindowMenu() {
    for (QAction* a : windowListActions_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    const auto windows = mdi_->subWindowList();
    // Leaves before the separator is added, so an empty list does not end the menu with a stray
    // line.
    if (windows.isEmpty()) return;
    windowListActions_.push_back(windowMenu_->addSeparator());
    int n = 1;
    for (QMdiSubWindow* w : windows) {
        // Windows 1 to 9 get their digit as mnemonic. From 10 on there is none, because "&10"
        // would claim the key 1 again.
        const QString label = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(w->windowTitle())
                                     : QStringLiteral("%1 %2").arg(n).arg(w->windowTitle());
        QAction* a = windowMenu_->addAction(label);
        a->setCheckable(true);
        a->setChecked(w == mdi_->currentSubWindow());
        // The window may be closed between the filling of the menu and the click; the QPointer is
        // then null.
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            mdi_->setActiveSubWindow(target);
        });
        windowListActions_.push_back(a);
        ++n;
    }
}

// Static, because the start-up prefetch needs the list before a frame exists.
QStringList MainFrame::commandIconFiles() {
    QStringList files;
    for (int id : allCommands())
        if (const QString file = commandIconFile(id); !file.isEmpty()) files << file;
    return files;
}

// Matches pictures to commands by file name. A command without a picture, or with one of another
// size, keeps its icon as it was.
void MainFrame::adoptIconPictures(const std::map<QString, QImage>& pictures, QSize size) {
    if (StartupPrefetch* prefetch = StartupPrefetch::current())
        adoptWindowIconPictures(prefetch->windowIcons());
    // The disabled look as the icon engine derives it from the normal picture.
    QStyleOption opt(0);
    // The style derives the disabled look from the colours in this palette.
    opt.palette = QGuiApplication::palette();
    for (const auto& [id, file] : iconFiles_) {
        const auto it = pictures.find(file);
        QAction* a = action(id);
        if (it == pictures.end() || it->second.size() != size || !a) continue;
        // This is a copy: adding pictures to it does not change the action until setIcon() below
        // hands it back.
        QIcon icon = a->icon();
        const QPixmap normal = QPixmap::fromImage(it->second);
        icon.addPixmap(normal, QIcon::Normal);
        const QPixmap disabled =
            QApplication::style()->generatedIconPixmap(QIcon::Disabled, normal, &opt);
        if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
        a->setIcon(icon);
    }
}

void MainFrame::adoptWindowIconPictures(const std::vector<QImage>& pictures) {
    // Pictures and sizes are paired by index, so with a different count the pairs could not be
    // relied on and none is taken.
    if (pictures.size() != std::size(kWindowIconSizes)) return;
    std::vector<QPixmap> pixmaps;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int px = kWindowIconSizes[i];
        // A picture of another size (a drawing not square) is left to the file's icon.
        if (pictures[i].size() == QSize(px, px)) pixmaps.push_back(QPixmap::fromImage(pictures[i]));
    }
    QIcon icon = windowIcon();
    for (const QPixmap& p : pixmaps)
        icon.addPixmap(p);
    setWindowIcon(icon);
}

// The current child is used rather than the active one, since it stays set while the frame is not
// the active window. The cast goes sideways from the widget to its CommandTarget base and gives
// null for a view without one.
CommandTarget* MainFrame::activeViewTarget() const {
    QMdiSubWindow* sub = mdi_->currentSubWindow();
    return sub ? dynamic_cast<CommandTarget*>(sub->widget()) : nullptr;
}

// Context-help mode serves one command and is then switched off. With F1 held, each further
// command shows its help until the key is released.
void MainFrame::dispatch(int command) {
    ui_.beginCommand();
    if (contextHelp_ || f1Held_) {
        setContextHelpMode(false);
        help().showTopic(HelpWindow::Book::Zev, command);
        return;
    }
    route(command);
    updateCommandStates();
}

// A receiver that returns false passes the command on; the first true ends the search. With no
// application target set, the frame is the last one asked.
bool MainFrame::route(int command) {
    if (CommandTarget* view = activeViewTarget())
        if (view->handleCommand(command)) return true;
    if (handleCommand(command)) return true;
    return app_ && app_->handleCommand(command);
}

// The first receiver with an answer decides, even if the answer is "disabled"; an empty optional
// passes the question on.
std::optional<CommandState> MainFrame::stateOf(int command) const {
    if (CommandTarget* view = activeViewTarget())
        if (auto s = view->commandState(command)) return s;
    if (auto s = const_cast<MainFrame*>(this)->commandState(command)) return s;
    if (app_) return app_->commandState(command);
    return std::nullopt;
}

void MainFrame::updateCommandStates() {
    for (auto& [id, a] : actions_) {
        const auto st = stateOf(id);
        // A command that no receiver answers is grayed, as the framework did.
        a->setEnabled(st && st->enabled);
        // An action becomes checkable once a receiver reports a check state. If later none is
        // reported, the mark is cleared, so no old tick remains.
        if (st && st->checked) {
            a->setCheckable(true);
            a->setChecked(*st->checked);
        } else if (a->isCheckable()) {
            a->setChecked(false);
        }
    }
}

bool MainFrame::handleCommand(int id) {
    switch (id) {
        case cmd::WindowCascade:
            mdi_->cascadeSubWindows();
            return true;
        case cmd::WindowTile:
            mdi_->tileSubWindows();
            return true;
        case cmd::WindowArrangeIcons: {
            // Minimized windows line up along the bottom of the client area.
            int x = 0;
            // x grows by each minimized window's width: two of 160 by 30 in an area 600 high land
            // at (0, 570) and (160, 570).
            for (QMdiSubWindow* w : mdi_->subWindowList()) {
                if (!w->isMinimized()) continue;
                const QSize s = w->size();
                w->move(x, mdi_->viewport()->height() - s.height());
                x += s.width();
            }
            return true;
        }
        default:
            break;
    }
    // Ids the frame does not know go to the callback; an unset callback counts as not handled, so
    // route() goes on.
    return frameCommand && frameCommand(id);
}

std::optional<CommandState> MainFrame::commandState(int id) const {
    switch (id) {
        case cmd::WindowCascade:
        case cmd::WindowTile:
        case cmd::WindowArrangeIcons:
            // Arranging needs at least one child window. The empty second member means no check
            // state.
            return CommandState{!mdi_->subWindowList().isEmpty(), {}};
        default:
            break;
    }
    return frameCommandState ? frameCommandState(id) : std::nullopt;
}

// Made on first use and without a parent. If the window has been deleted meanwhile, the QPointer
// is null and a new one is made.
HelpWindow& MainFrame::help() {
    if (!help_) help_ = new HelpWindow(nullptr);
    return *help_;
}

void MainFrame::setContextHelpMode(bool on) {
    // Override cursors are stacked, so each set needs exactly one restore. Ignoring a repeated
    // value keeps them paired.
    if (on == contextHelp_) return;
    contextHelp_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Keeps f1Held_ up to date and handles F1, Shift+F1 and Escape before the target widget sees them.
// Returning true ends the key's journey, so it is not offered to parent widgets and handled twice.
bool MainFrame::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        // A held key may send repeated release and press pairs; those are ignored, so the key
        // counts as held until it is really let go.
        if (k->key() == Qt::Key_F1 && !k->isAutoRepeat()) f1Held_ = false;
    } else if (e->type() == QEvent::ApplicationDeactivate) {
        // A release while another program has the keyboard never reaches us.
        f1Held_ = false;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_F1) f1Held_ = false;
        if (k->key() == Qt::Key_F1 && !k->isAutoRepeat()) {
            f1Held_ = true;
            if (k->modifiers() & Qt::ShiftModifier) {
                setContextHelpMode(true);
                return true;
            }
            // F1 on a highlighted menu item shows that item's help.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                if (QAction* a = menu->activeAction()) {
                    const QVariant id = a->property(kCommandProperty);
                    // Recent files and window list entries carry no command id; F1 on them falls
                    // through to the contents page.
                    if (id.isValid()) {
                        // Submenus are popups of their own, so the active one is asked for again
                        // after each close until the whole chain is gone. The id was copied before
                        // that.
                        for (QWidget* w = QApplication::activePopupWidget(); w;
                             w = QApplication::activePopupWidget())
                            w->close();
                        help().showTopic(HelpWindow::Book::Zev, id.toInt());
                        return true;
                    }
                }
            }
            help().showContents();
            return true;
        }
        // Outside context-help mode Escape goes on to its widget.
        if (k->key() == Qt::Key_Escape && contextHelp_) {
            setContextHelpMode(false);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// An unset canClose lets the frame close. The help window is closed along with it, as having no
// parent it would otherwise stay open.
void MainFrame::closeEvent(QCloseEvent* e) {
    if (canClose && !canClose()) {
        e->ignore();
        return;
    }
    if (help_) help_->close();
    e->accept();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

// dragEnterEvent() accepts any URLs; here the ones that are not local files are dropped, and with
// none left the drop is not accepted.
void MainFrame::dropEvent(QDropEvent* e) {
    QStringList files;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
    if (files.isEmpty()) return;
    e->acceptProposedAction();
    // Delayed to the next turn of the event loop, so that the drop is finished before the receiver
    // starts its work. The list is copied, as the event no longer exists then.
    QTimer::singleShot(0, this, [this, files] {
        if (filesDropped) filesDropped(files);
    });
}

}  // namespace zev
