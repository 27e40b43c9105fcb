#pragma once
// The command table: every numbered command with its status-bar hint, the main menu built from
// it, the accelerators and the two button bars. The frame builds one QAction per number from
// this table, so menus, buttons, hints and help contexts never disagree.
#include <optional>
#include <string_view>
#include <vector>

namespace zev {

// One entry of the main menu. A separator has no text; a submenu has children and no command.
struct MenuEntry {
    const char* text = nullptr;
    int command = 0;
    bool grayed = false;     // starts disabled; enabled when a receiver supports it
    bool checkable = false;  // shows a check mark (the stabilization switch)
    std::vector<MenuEntry> children;

    bool isSeparator() const { return text == nullptr; }
    bool isSubmenu() const { return !children.empty(); }
};

// The top-level menus in order ("&Файл" ... "&Справка").
const std::vector<MenuEntry>& mainMenu();

// The string table: hints by command number and the framework's own strings. Empty when the
// number has none.
std::string_view stringResource(int id);

// Every number the string table holds, in ascending order.
std::vector<int> stringResourceIds();

struct Accelerator {
    const char* keys;  // QKeySequence text
    int command;
};
const std::vector<Accelerator>& accelerators();

// The button bars. 0 separates groups.
const std::vector<int>& toolBoxButtons();
const std::vector<int>& toolBarButtons();
// A bar of our own for the commands the menu does not reach (the dose-rate window, its
// settings, the archive directory, the radiometry settings), so the user can reach them.
const std::vector<int>& doseBarButtons();

// Commands that exist without a menu item or a button (reached from the tool box, the panel,
// other windows, or the keyboard).
const std::vector<int>& commandsWithoutMenu();

// Every command number the program registers an action for.
std::vector<int> allCommands();

// The menu text of a command, when it has a menu item.
std::optional<std::string_view> menuText(int command);

}  // namespace zev
