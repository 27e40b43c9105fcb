/*
 * Holds the program's commands as constant tables: a menu tree, hint texts by number, key bindings
 * and three button bars. The menu, the texts, the keys and the bars are function-local statics,
 * built on first use and handed out by reference, so pointers and views into them stay valid until
 * static destruction at exit. Command number 0 means "no command" throughout: separators and
 * submenus carry it in the menu, and group gaps carry it in the bars. allCommands() merges the
 * menu, the bars and the list of commands outside the menu into one set of numbers, while
 * menuText() searches the menu tree for a label. The tables are tied together by number alone, so
 * a new command usually needs an entry in more than one of them.
 */
#include "app/command_table.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/ui/command_ids.h"

namespace zev {

namespace {

// Builds a leaf entry. Only the pointer to the text is stored, so the text must outlive the menu;
// the string literals used below do.
MenuEntry item(const char* text, int command, bool grayed = false) {
    MenuEntry e;
    e.text = text;
    e.command = command;
    e.grayed = grayed;
    return e;
}

// A leaf that can show a check mark. It starts enabled, because item() is called with its default
// for grayed.
MenuEntry checkItem(const char* text, int command) {
    MenuEntry e = item(text, command);
    e.checkable = true;
    return e;
}

// A default entry has a null text, which is what isSeparator() tests, and command 0, which keeps
// it out of collectCommands().
MenuEntry separator() {
    return MenuEntry{};
}

// The command stays 0, so a submenu is never collected as a command itself. The children must not
// be empty, since isSubmenu() recognises a submenu by having some.
MenuEntry submenu(const char* text, std::vector<MenuEntry> children) {
    MenuEntry e;
    e.text = text;
    e.children = std::move(children);
    return e;
}

// Builds the whole tree by value; mainMenu() calls this once and keeps the result. In the labels &
// marks the mnemonic letter, and the text after a tab names a key. That key text is only part of
// the label here: the bindings are listed separately in accelerators(), so changing one does not
// change the other. A true third argument to item() makes the entry start disabled.
std::vector<MenuEntry> buildMainMenu() {
    using namespace cmd;
    // The order of the entries is the order of the menus and their items. The nested braces copy
    // the entries, as an initializer list cannot be moved from, which costs little because it
    // happens once.
    return {
        submenu("&Файл",
                {item("&Новый", FileNew), item("&Открыть...", FileOpen),
                 item("З&агрузить...", FileLoad), separator(), item("&Сохранить", FileSave, true),
                 item("Сохранить &Как...", FileSaveAs, true), separator(),
                 item("&Печать...", FilePrint, true), item("&Экспорт графика...", PlotExport, true),
                 item("&Настройки принтера...", FilePrinterSetup, true), separator(),
                 item("&Выход\tAlt+F4", Exit)}),
        submenu("&Правка", {item("&Отменить\tAlt+BkSp", EditUndo, true), separator(),
                            item("&Вырезать\tShift+Del", EditCut, true),
                            item("&Копировать\tCtrl+Ins", EditCopy, true),
                            item("Вс&тавить\tShift+Ins", EditPaste, true), separator(),
                            item("О&чистить\tCtrl+Del", EditClear, true),
                            item("&Удалить\tDel", EditDelete, true)}),
        submenu("&Показать", {item("&Протокол", ShowProtocol), item("&Комментарии...", Comments)}),
        submenu("&Индикация", {item("Масштаб &+", ZoomIn),
                               item("Масштаб &-", ZoomOut),
                               item("&Логарифм", Logarithm),
                               separator(),
                               item("&Автомасштаб", AutoScale),
                               item("&Компенсация", Compensation),
                               separator(),
                               item("&График", DrawLine),
                               item("Г&истограмма", DrawHistogram),
                               item("&Точки", DrawPoints),
                               separator(),
                               item("&Сетка", Grid),
                               separator(),
                               item("Энергия &От", EnergyFromMarker),
                               item("Энергия &До", EnergyToMarker),
                               separator(),
                               item("&Растянуть", Stretch),
                               item("&Сжать", Compress),
                               item("&Маркер в центр", MarkerToCentre),
                               item("Р&азвернуть", Unfold),
                               item("&Весь спектр", WholeSpectrum)}),
        submenu(
            "О&бработка",
            {submenu("&Разметка",
                     {item("&Левая", MarkLeft), item("&Правая", MarkRight),
                      item("&Отменить", CancelMark), item("Отменить &всю", CancelAllMarks)}),
             submenu("&Активность ...",
                     {item("&По пикам", ActivityByPeaks), item("&ЕРН и Cs", ActivityByErn),
                      submenu("&Градуировки", {item("&Загрузить", EffCalibrationLoad),
                                               item("&Записать", EffCalibrationSave)})}),
             separator(), item("&Локализация", Localize), item("&Поиск пиков...", PeakSearch),
             item("Па&раметры пиков...", PeakParameters), item("&Идентификация...", Identification),
             separator(), item("Радиометрия...", Radiometry), separator(),
             submenu("&Операции", {item("Сигнал&+", SignalAdd), item("Сигнал&-", SignalSubtract),
                                   item("Спектр &*К...", MultiplyByConstant)}),
             separator(), item("&Занести в протокол...", AddToProtocol)}),
        submenu("&Настройки",
                {item("&Калибровка...", EnergyCalibration),
                 submenu("&Градуировки", {item("&По пикам", EffCalibrationByPeaks),
                                          item("ЕРН и Cs", EffCalibrationByErn),
                                          item("Очистить", EffCalibrationClear)}),
                 checkItem("&Стабилизация", Stabilization), separator(),
                 submenu("&Обработка",
                         {item("&Поиск пиков...", PeakSearchSettings),
                          submenu("&Идентификация",
                                  {item("&Допуск идентификации...", IdentificationTolerance),
                                   item("&Библиотеки нуклидов...", NuclideLibraries)})}),
                 item("&Сглаживание...", SmoothingFilter), separator(),
                 item("О&формление", Appearance)}),
        submenu("&Окно", {item("&Каскад", WindowCascade), item("&Мозаика", WindowTile),
                          item("&Упорядочить значки", WindowArrangeIcons)}),
        submenu("&Справка",
                {item("&Содержание", HelpContents), item("&Использование Справки", HelpUsing),
                 separator(), item("&О программе...", HelpAbout)}),
    };
}

// Maps numbers to texts. The keys are plain numbers rather than cmd constants, so renumbering a
// command means changing its key here by hand; the compiler will not notice a mismatch. Keys must
// also be unique: a map keeps one entry per key and would drop a second one silently.
const std::map<int, std::string_view>& strings() {
    // An ordered map, because stringResourceIds() relies on its ascending iteration. The views
    // point at string literals, so they stay valid after the call.
    static const std::map<int, std::string_view> table = {
        {101, "Произвести калибровку по пикам"},
        {102, "Вычисление активности пробы по пикам"},
        {103, "Вычисление активности пробы по ЕРН и Cs"},
        {104, "Произвести калибровку по ЕРН и Cs"},
        {105, "Загрузить файл калибровки"},
        {106, "Записать на диск текущие калибровочные данные"},
        {107, "Сбросить все настройки по градуировке"},
        {10003, "Сжать спектр симметрично маркерному каналу"},
        {10005, "Маркерный канал в центр графика"},
        {10006, "Буфер спектра \"Сигнал\""},
        {10007, "Развернуть размеченную часть спектра"},
        {10008, "Показать все каналы накопленного спектра"},
        {10009, "Идентификация нуклидов по локализованным пикам"},
        {10010, "Изображение спектра линией"},
        {10011, "Закрашивание площади под графиком спектра"},
        {10012, "Изображение спектра \"Растянутыми точками\""},
        {10014, "Координатная сетка вкл./выкл."},
        {10015, "Параметры спектрометрической аппаратуры "},
        {10016, "Параменры калибровки"},
        {10017, "Параметры стабилизации спектрометрического тракта"},
        {10018, "Определение цвета и толщины линий"},
        {10019, "Редактирование комментариев к данным"},
        {10020, "Добавить спектр к спектру \"Сигнал\""},
        {10021, "Вычесть спектр из спектра \"Сигнал\""},
        {10022, "Буфер спектра \"Сигнал\""},
        {10023, "Буфер спектра \"Фон\""},
        {10024, "Буфер спектра \"Сигнал-Фон\""},
        {10025, "Буфер спектра \"Накопление\""},
        {10026, "Измерение мощности дозы"},
        {10027, "Настройки  измерителя дозы"},
        {10028, "Настройки радиометрии"},
        {10029, "Вычисление радиометрических величин для спектра \"Сигнал - Фон\""},
        {10030, "Редактирование протокола обработки спектров"},
        {10031, "Добавить результаты обработки в протокол"},
        {10035, "Увеличить масштаб графика"},
        {10036, "Уменьшить масштаб графика"},
        {10037, "Режим логарифмической шкалы вкл/выкл"},
        {10038, "Автоматическое масштабирование на всю шкалу"},
        {10039, "Компенсация нижнего уровня графика"},
        {10040, "Задать значение нижней границы спектрального окна"},
        {10041, "Задать значение верхней границы спектрального окна"},
        {10042, "Установить нижнюю границу спектра по маркеру"},
        {10043, "Установить верхнюю границу спектра по маркеру"},
        {10044, "Локализация, разметка и обсчет пика"},
        {10045, "Отметить левую границу по положению маркера"},
        {10046, "Отметить правую границу по положению маркера"},
        {10047, "Отменить разметку пика"},
        {10048, "Отменить всю разметку"},
        {10049, "Локализация, разметка и обсчет всех пиков"},
        {10050, "Сглаживание графика спектра"},
        {10051, "Умножить спектр на константу"},
        {10052, "Настроечный параметр процедуры идентификации"},
        {10053, "Определение рабочих каталогов"},
        {10054, "Параметры поиска пиков"},
        {10055, "Выбор и редактирование библиотек нуклидов"},
        {10057, "Показать список параметров обработанных пиков"},
        {10058, "Определение архивного каталога"},
        {10060, "Задать нижнюю границу спектрального окна"},
        {10061, "Растянуть спектр симметрично маркерному каналу"},
        {10070, "Выбор сглаживающего фильтра"},
        {24310, "Завершить qelApp с запросом о сохранении изменений"},
        {24321, "Отменить последнюю операцию."},
        {24322, "Вырезать выделенное и пеместить в Буфер обмена."},
        {24323, "Копировать выделенное в буфер обмена."},
        {24324, "Вставить из Буфера обмена в текущую позицию."},
        {24325, "Удалить выделенное."},
        {24326, "Очистить документ."},
        {24331, "Создать новое окно спектра"},
        {24332, "Создать новое окно и загрузить существующий файл "},
        {24333, "Сохранить данные в файле"},
        {24334, "Сохранить данные в новом файле"},
        {24336, "Загрузить данные из файла"},
        {24337, "Печатать протокол или график спектра"},
        {24338, "Выбор и настройка принтера"},
        {24339, "Закрыть активное окно и связанный с ним файл"},
        {24340, "Просмотр печатаемых страниц"},
        {24341, "Сохранить график активного окна в файле PNG, SVG или PDF"},
        {24361, "Каскадное упорядочивание открытых окон "},
        {24362, "Мозаичное упорядочивание открытых окон"},
        {24364, "Размещение значков свёрнутых окон внизу"},
        {24365, "Закрыть все открытые окна"},
        {24366, "Обновить (перерисовать) активное окно"},
        {24382, "Как пльзоваться справкой"},
        {24389, "О программе ZEV"},
        // The framework's own texts.
        {32503, "Без имени"},
        {32508, "Документ был изменен.\n\nХотите сохранить изменения ?"},
        {32512, "Документ уже загружен."},
        {32530, "EXT|CAPS|NUM|SCRL|OVR|REC"},
    };
    return table;
}

// Adds the numbers of a menu level and of everything below it to the set. The set removes
// duplicates, so a command placed in two menus would count once.
void collectCommands(const std::vector<MenuEntry>& entries, std::set<int>& out) {
    for (const auto& e : entries) {
        // Skips separators and submenus, whose command is 0.
        if (e.command) out.insert(e.command);
        // Runs for leaves as well; their empty child list ends the recursion.
        collectCommands(e.children, out);
    }
}

// Searches depth first in menu order and returns the first match, or null when there is none. The
// pointer leads into the given vector, so it lives only as long as that vector does; menuText()
// passes the static menu.
const MenuEntry* findCommand(const std::vector<MenuEntry>& entries, int command) {
    for (const auto& e : entries) {
        // The text test passes over separators and guarantees the caller a non-null label.
        // Submenus have a text and command 0, so a search for 0 would stop at the first of them;
        // pass a real command number.
        if (e.command == command && e.text) return &e;
        if (const MenuEntry* found = findCommand(e.children, command)) return found;
    }
    return nullptr;
}

}  // namespace

const std::vector<MenuEntry>& mainMenu() {
    static const std::vector<MenuEntry> menu = buildMainMenu();
    return menu;
}

// Looks up one text by number. For example, 10035 gives "Увеличить масштаб графика", while 10002
// has no entry and gives an empty view.
std::string_view stringResource(int id) {
    const auto& t = strings();
    auto it = t.find(id);
    // The empty view has a null data pointer, so test empty() before handing data() to code that
    // expects a C string.
    return it == t.end() ? std::string_view() : it->second;
}

std::vector<int> stringResourceIds() {
    std::vector<int> ids;
    // Map iteration is sorted by key, so the numbers come out ascending without a sort.
    for (const auto& [id, text] : strings())
        ids.push_back(id);
    return ids;
}

// Binds keys to commands. The spelling must be one QKeySequence can parse, hence "Alt+Backspace"
// here where the menu label shows "Alt+BkSp". allCommands() does not read this table, so a command
// reached by key alone must also be in commandsWithoutMenu(), as EditFindNext is.
const std::vector<Accelerator>& accelerators() {
    static const std::vector<Accelerator> table = {
        {"Shift+Del", cmd::EditCut},
        {"Ctrl+Ins", cmd::EditCopy},
        {"Shift+Ins", cmd::EditPaste},
        {"Ctrl+Del", cmd::EditClear},
        {"Alt+Backspace", cmd::EditUndo},
        {"F3", cmd::EditFindNext},
        {"Alt+F4", cmd::Exit},
    };
    return table;
}

const std::vector<int>& toolBoxButtons() {
    using namespace cmd;
    // Five buttons with a 0 between neighbours, so each one forms its own group. ShowProtocol also
    // has a menu item; the other four are repeated in commandsWithoutMenu().
    static const std::vector<int> bar = {
        ShowSignal,   0, ShowBackground,  0, ShowSignalMinusBackground, 0,
        ShowProtocol, 0, ShowAccumulation};
    return bar;
}

const std::vector<int>& toolBarButtons() {
    using namespace cmd;
    // Eighteen buttons in eight groups, left to right. Each of them also has a menu item, so this
    // bar currently adds no number of its own to allCommands().
    static const std::vector<int> bar = {ZoomOut,
                                         ZoomIn,
                                         Logarithm,
                                         AutoScale,
                                         0,
                                         DrawLine,
                                         DrawHistogram,
                                         0,
                                         EnergyFromMarker,
                                         WholeSpectrum,
                                         EnergyToMarker,
                                         0,
                                         PeakSearch,
                                         CancelAllMarks,
                                         0,
                                         Localize,
                                         CancelMark,
                                         0,
                                         MarkLeft,
                                         MarkRight,
                                         0,
                                         Comments,
                                         0,
                                         FileSaveAs,
                                         FileLoad};
    return bar;
}

// Lists the commands that the menu tree lacks. Some of them do sit on the tool box or the dose
// bar, but SmoothGraph, Repaint and EditFindNext are on no bar, so without this list allCommands()
// would miss them.
const std::vector<int>& commandsWithoutMenu() {
    using namespace cmd;
    // Holds no 0 gaps, unlike the bars, and must stay that way: allCommands() inserts these
    // entries without a zero test.
    static const std::vector<int> list = {
        ShowSignal,     ShowBackground, ShowSignalMinusBackground, ShowAccumulation, DoseRate,
        DoseSettings,   SmoothGraph,    ArchiveDirectory,          Repaint,          EditFindNext,
        RadiometrySetup};
    return list;
}

const std::vector<int>& doseBarButtons() {
    using namespace cmd;
    // Three buttons, a gap, then the radiometry settings. All four commands are also in
    // commandsWithoutMenu(), since the menu has none of them.
    static const std::vector<int> bar = {DoseRate, DoseSettings, ArchiveDirectory, 0,
                                         RadiometrySetup};
    return bar;
}

// Builds the union of all the sources anew on each call. The sources overlap on purpose:
// ShowSignal, for instance, is in both commandsWithoutMenu() and the tool box, and the set returns
// it once. A new bar must be added here too if it can hold a command found nowhere else.
std::vector<int> allCommands() {
    std::set<int> ids;
    collectCommands(mainMenu(), ids);
    for (int id : commandsWithoutMenu())
        ids.insert(id);
    // The bars use 0 as a group gap, so it is filtered out here and in the two loops below;
    // otherwise 0 would be returned as a command.
    for (int id : toolBoxButtons())
        if (id) ids.insert(id);
    for (int id : toolBarButtons())
        if (id) ids.insert(id);
    for (int id : doseBarButtons())
        if (id) ids.insert(id);
    // The set is sorted, so the result is ascending and free of duplicates.
    return {ids.begin(), ids.end()};
}

// Returns the label exactly as the menu holds it, with the & and any tab and key text: Exit gives
// "&Выход", a tab and "Alt+F4". A caller that wants plain words must strip these. Commands from
// commandsWithoutMenu() give no value.
std::optional<std::string_view> menuText(int command) {
    if (const MenuEntry* e = findCommand(mainMenu(), command)) return std::string_view(e->text);
    return std::nullopt;
}

}  // namespace zev
