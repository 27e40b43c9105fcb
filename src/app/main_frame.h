#pragma once
// The main MDI frame "ZEV": menus, tool box and toolbar built from the command table, the
// status bar with the hints, command routing (active view, then frame, then application),
// the enablers, help keys and dropped files.
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <map>
#include <optional>
#include <vector>

#include "platform/ui/command_target.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QDockWidget;

namespace zev {

class HelpWindow;
class Interaction;
class ToolBox;

class MainFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
  public:
    explicit MainFrame(Interaction& ui, QWidget* parent = nullptr);
    ~MainFrame() override;

    QMdiArea* mdiArea() const { return mdi_; }
    ToolBox* toolBox() const { return toolBox_; }
    QToolBar* toolBar() const { return toolBar_; }
    // The small bar "Дозиметр" with the commands that have no menu item.
    QToolBar* doseBar() const { return doseBar_; }
    QAction* action(int command) const;
    // The top-level menu whose text contains `text` ("Настройки", "Окно").
    QMenu* topMenu(const QString& text) const;

    // The receiver after the frame (the application). Not owned.
    void setApplicationTarget(CommandTarget* app) { app_ = app; }
    // Puts the accumulation panel below the client area, across the frame's whole width.
    void setBottomPanel(QWidget* panel, const QString& title);
    QDockWidget* bottomDock() const { return bottomDock_; }

    // Runs a command as a menu click would: routing, or its help in context-help mode.
    void dispatch(int command);
    // The routing alone; false when no receiver took it.
    bool route(int command);
    // Asks the receivers for the state of every action (before menus show, on activation).
    void updateCommandStates();
    std::optional<CommandState> stateOf(int command) const;

    // Help. Context-help mode is what Shift+F1 switches on.
    HelpWindow& help();
    bool contextHelpMode() const { return contextHelp_; }
    void setContextHelpMode(bool on);

    // Asked when the frame closes; false keeps it open.
    std::function<bool()> canClose;
    // Called with the dropped local files.
    std::function<void(const QStringList&)> filesDropped;

    // The submenu "Последние файлы" of the file menu: the files, newest first; a click calls
    // recentChosen with one.
    void setRecentFiles(const QStringList& files);
    QMenu* recentMenu() const { return recentMenu_; }
    std::function<void(const QString&)> recentChosen;

    // The frame's own commands: window arrangement, save in a new file, printing.
    bool handleCommand(int id) override;
    std::optional<CommandState> commandState(int id) const override;
    std::function<bool(int)> frameCommand;  // 24334 and the printing commands, set by the app
    std::function<std::optional<CommandState>(int)> frameCommandState;

    // The command target of the current MDI child's view, if it has one.
    CommandTarget* activeViewTarget() const;

    // The SVG files of the command icons.
    static QStringList commandIconFiles();
    // Gives the command icons their pictures at `size` drawn beforehand (by the start-up
    // prefetch), the disabled look made from them as the icon engine makes it, so the first
    // frame does not draw them. Other sizes and states are still drawn from the files.
    void adoptIconPictures(const std::map<QString, QImage>& pictures, QSize size);
    // The program's icon drawn at kWindowIconSizes beforehand (one picture per size, in that
    // order) becomes the window's icon; other sizes the icon still draws from its file.
    void adoptWindowIconPictures(const std::vector<QImage>& pictures);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void buildActions();
    void buildMenus();
    void buildBars();
    void fillWindowMenu();

    Interaction& ui_;
    QMdiArea* mdi_;
    ToolBox* toolBox_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QToolBar* doseBar_ = nullptr;
    QDockWidget* bottomDock_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    std::vector<QAction*> windowListActions_;
    std::map<int, QAction*> actions_;
    std::map<int, QString> iconFiles_;  // of the commands that have an icon
    CommandTarget* app_ = nullptr;
    QPointer<HelpWindow> help_;
    bool contextHelp_ = false;
    // F1 is held down: a command then shows its help instead of running.
    bool f1Held_ = false;
};

}  // namespace zev
