#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <set>

#include "app/app_setup.h"
#include "app/command_table.h"
#include "platform/ui/command_ids.h"

namespace zev {
namespace {

void collect(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
    for (const auto& e : entries) {
        out.push_back(&e);
        collect(e.children, out);
    }
}

// Every button shows the icon of its command, and the frame has its own.
TEST(CommandTable, EveryButtonHasItsIcon) {
    initApplicationResources();
    std::vector<int> buttons = toolBarButtons();
    buttons.insert(buttons.end(), toolBoxButtons().begin(), toolBoxButtons().end());
    buttons.insert(buttons.end(), doseBarButtons().begin(), doseBarButtons().end());
    for (int id : buttons) {
        if (id == 0) continue;
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(id))) << id;
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/zev.svg")));
}

// A command appears once in the menu, and every accelerator's command has an action.
TEST(CommandTable, MenuCommandsAreUniqueAndAcceleratorsReachActions) {
    std::vector<const MenuEntry*> all;
    collect(mainMenu(), all);
    std::set<int> seen;
    for (const MenuEntry* e : all) {
        if (!e->command) continue;
        // "&Поиск пиков..." is in two menus under two numbers; no number repeats.
        EXPECT_TRUE(seen.insert(e->command).second) << e->command;
    }
    const std::vector<int> commands = allCommands();
    for (const Accelerator& a : accelerators())
        EXPECT_TRUE(std::count(commands.begin(), commands.end(), a.command)) << a.keys;
    // The hints-only numbers have no menu item.
    for (int id : {10015, 10028, 10040, 10041, 10053, 10060}) {
        EXPECT_FALSE(menuText(id)) << id;
        EXPECT_FALSE(stringResource(id).empty()) << id;
    }
}

// Each link of the help contents leads to a topic that exists, and the main commands have one.
TEST(CommandTable, HelpTopicsExistForTheMainCommands) {
    initApplicationResources();
    QFile index(QStringLiteral(":/help/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(index.readAll());
    const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + target)) << target.toStdString();
        ++links;
    }
    EXPECT_GT(links, 0);
    for (int id : {cmd::FileNew, cmd::FileOpen, cmd::FileLoad, cmd::FileSaveAs, cmd::Exit,
                   cmd::Stabilization, cmd::PeakSearch, cmd::ShowAccumulation})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/zev/%1.html").arg(id))) << id;
    // The commands behind the dialogs, and every button of the dose bar.
    std::vector<int> dialogs = {cmd::EffCalibrationByPeaks,
                                cmd::ActivityByPeaks,
                                cmd::ActivityByErn,
                                cmd::EffCalibrationByErn,
                                cmd::EffCalibrationLoad,
                                cmd::EffCalibrationSave,
                                cmd::EffCalibrationClear,
                                cmd::EnergyCalibration,
                                cmd::Radiometry,
                                cmd::AddToProtocol,
                                cmd::IdentificationTolerance,
                                cmd::PeakSearchSettings,
                                cmd::NuclideLibraries,
                                cmd::PeakParameters,
                                cmd::SmoothingFilter,
                                cmd::FilePrint,
                                cmd::FilePrinterSetup};
    for (int id : doseBarButtons())
        if (id) dialogs.push_back(id);
    for (int id : dialogs)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/zev/%1.html").arg(id))) << id;
    for (int context : {91, 93, 94, 95, 96, 97, 98})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/qel/%1.html").arg(context))) << context;
}

}  // namespace
}  // namespace zev
