/*
 * Checks the user-interaction interface through its scripted test double: answers are queued
 * first, calls consume them in order, and the recorded calls are inspected afterwards. Starting a
 * new command lets a once-per-command message appear again.
 */
#include <gtest/gtest.h>

#include "support/scripted_interaction.h"

namespace zev {
namespace {

TEST(Interaction, MessageOnceShowsAKeyOncePerCommand) {
    test::ScriptedInteraction ui;
    // Two answers serve six messageOnce calls: one for the whole loop of five, one for the call
    // after beginCommand, so allAnswersUsed holds at the end.
    ui.expectMessage();
    ui.expectMessage();
    for (int i = 0; i < 5; ++i)
        ui.messageOnce("akprob", "Невозможно загрузить файл градуировки", "ZEV");
    EXPECT_EQ(ui.messageCount(), 1);
    ui.beginCommand();
    ui.messageOnce("akprob", "Невозможно загрузить файл градуировки", "ZEV");
    EXPECT_EQ(ui.messageCount(), 2);
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST(Interaction, TheScriptedFakeRecordsAndAnswersInOrder) {
    test::ScriptedInteraction ui;
    ui.expectMessage(Answer::No);
    ui.expectInput(std::string("12"));
    ui.expectInput(std::nullopt);
    EXPECT_EQ(ui.message("Сохранить?", "ZEV", Buttons::YesNo, Icon::Question), Answer::No);
    EXPECT_EQ(ui.inputBox("Число", "ZEV", "0", 6), std::optional<std::string>("12"));
    EXPECT_EQ(ui.inputBox("Число", "ZEV", "0", 6), std::nullopt);
    {
        WaitCursor wait(ui);
        EXPECT_TRUE(ui.waitCursor);
    }
    EXPECT_FALSE(ui.waitCursor);
    ASSERT_EQ(ui.calls().size(), 3u);
    EXPECT_EQ(ui.calls()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(ui.calls()[1].initialText, "0");
    EXPECT_EQ(ui.calls()[1].maxLength, 6);
}

}  // namespace
}  // namespace zev
