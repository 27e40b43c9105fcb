/*
 * Checks how an entry is gathered from live objects instead of being filled in by hand.
 * makeProtocolEntry takes the activity results, the three standard documents, the settings and the
 * clock, and protocolEntryText turns its result into the text that is searched here. The expected
 * parts come from the same report functions that the entry uses, so these tests pin the order, the
 * choice and the masses of the reports, not their inner layout.
 */
#include <gtest/gtest.h>

#include "activity/activity_report.h"
#include "activity/activity_results.h"
#include "nuclides/identification.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "protocol/protocol_entry.h"
#include "protocol/protocol_file.h"
#include "spectrum/spectrum_document.h"
#include "support/scripted_interaction.h"
#include "support/test_workspace.h"

namespace zev {
namespace {

TEST(ProtocolGather, AnEntryFromTheStandardDocuments) {
    test::TestWorkspace ws;
    // The settings file is written in CP1251 while the entry works in UTF-8, so the Cyrillic title
    // has to be converted on its way in.
    ws.write("ZEV.INI", utf8ToCp1251("[Protokol]\r\nTitle=Лаборатория радиационного контроля\r\n"));
    ManualClock clock;
    SpectrumEnv env;
    // The documents take their time from this clock through env. Clock and env are declared before
    // them and so outlive them.
    env.clock = &clock;
    TFrameDocument signal(env), background(env), sigFon(env);
    for (auto* d : {&signal, &background, &sigFon})
        ASSERT_TRUE(d->open());
    signal.setTitle("OBR12.QEL - Сигнал");
    background.setTitle("DEF_FON.QEL - Фон ");
    signal.getRecord()->liveTime = 600;
    TPic p;
    p.leftChannel = 160;
    p.rightChannel = 180;
    p.channel = 169.3f;
    p.energy = 0.6625f;
    p.lineEnergy = 0.6617f;
    p.netArea = 12345;
    p.windowArea = 15000;
    p.resolution = 8.1f;
    p.setNuclide("Cs137");
    // The peak goes into sigFon, as the identification report is made from that document's peaks
    // and not from those of the Signal.
    sigFon.peaks.insert(p);

    TNukList results;
    results.sampleMass = 250;
    results.sampleVolume = 400;
    results.addLine("Cs137", 1, 1234.567, 1234.567, 5.264, 0);

    // The flag changes the identification report alone; the head, the activity report and the
    // footer have to hold for both values.
    for (bool detailed : {false, true}) {
        const ProtocolEntry e =
            makeProtocolEntry(results, &signal, &background, &sigFon, detailed, ws.paths, clock);
        const std::string t = protocolEntryText(e);
        const std::string stamp = background.record()->stamp.textUtf8();
        // The stored 250 g are printed as 0.25 kg, and both titles are cut to their file names,
        // with the background's stamp after "от".
        const std::string expectedHead =
            "Протокол обработки спектра гамма-излучения пробы:\n\n\nОбъем пробы, см3: 400\n"
            "Масса пробы, кг:      0.25\nФайл спектра:       OBR12.QEL\n"
            "Файл фона:           DEF_FON.QEL от " +
            stamp + "\n" + signal.record()->reportHeader();
        EXPECT_EQ(t.substr(0, expectedHead.size()), expectedHead);
        // Searching for the whole report made with the same flag also shows that the right one of
        // its two forms was chosen.
        const std::size_t ident = t.find(identificationReport(sigFon.peaks, detailed));
        const std::size_t activity = t.find(activityReport(results));
        const std::size_t comments = t.find("\nКомментарии:\n");
        ASSERT_NE(ident, std::string::npos) << detailed;
        ASSERT_NE(activity, std::string::npos);
        // The order is fixed: identification, then activity, then the heading for comments.
        EXPECT_LT(ident, activity);
        EXPECT_LT(activity, comments);
        EXPECT_NE(t.find("Живое время измерения (экспозиция), сек: 600\n"), std::string::npos);
        EXPECT_EQ(e.footerTitle, "Лаборатория радиационного контроля");
        // Comparing everything from the heading to the end shows that nothing comes after the
        // footer.
        EXPECT_EQ(t.substr(comments),
                  "\nКомментарии:\n\nЛаборатория радиационного контроля   " + e.footerDate + "\n");
        EXPECT_NE(e.footerDate.find(" 2023г. "), std::string::npos);  // the clock's date
    }
    // Without peaks there is no identification report.
    sigFon.peaks.clear();
    const std::string t = protocolEntryText(
        makeProtocolEntry(results, &signal, &background, &sigFon, false, ws.paths, clock));
    EXPECT_EQ(t.find("Отчет по идентификации"), std::string::npos);
}

// Each report of an entry states the sample mass it was computed with.
TEST(ProtocolGather, TheMassIsTheOneOfTheComputationsInTheEntry) {
    test::TestWorkspace ws;
    ManualClock clock;
    SpectrumEnv env;
    env.clock = &clock;
    TFrameDocument signal(env), background(env), sigFon(env);
    for (auto* d : {&signal, &background, &sigFon})
        ASSERT_TRUE(d->open());
    // Collects each mass line up to its line break, in the order of the text, so that the number
    // of lines is checked along with their values.
    auto massLines = [](const std::string& t) {
        std::vector<std::string> lines;
        for (std::size_t at = t.find("Масса пробы, кг:"); at != std::string::npos;
             at = t.find("Масса пробы, кг:", at + 1))
            lines.push_back(t.substr(at, t.find('\n', at) - at));
        return lines;
    };
    TNukList results;
    // The natural results hold their mass twice, in kilograms and in grams, and both fields must
    // be set to match: 0.35 kg and 350 g.
    results.natural.mass = 0.35f;
    results.natural.sampleMass = 350;
    // Captures by reference and builds the entry anew at each call, so the later changes to
    // results take effect.
    auto entry = [&] {
        return protocolEntryText(
            makeProtocolEntry(results, &signal, &background, &sigFon, false, ws.paths, clock));
    };
    // Only the natural radionuclides: the header has their mass, said once.
    EXPECT_EQ(massLines(entry()), std::vector<std::string>{"Масса пробы, кг:      0.35"});

    // And by peaks with another mass: each report its own.
    results.sampleMass = 250;
    results.addLine("Cs137", 1, 1234.567, 1234.567, 5.264, 0);
    // With lines by peaks present, the header takes their 250 g and the natural report adds its
    // own 0.35 kg below.
    EXPECT_EQ(massLines(entry()), (std::vector<std::string>{"Масса пробы, кг:      0.25",
                                                            "Масса пробы, кг:      0.35"}));
    // The same mass for both: once.
    results.natural.sampleMass = 250;
    results.natural.mass = 0.25f;
    EXPECT_EQ(massLines(entry()), std::vector<std::string>{"Масса пробы, кг:      0.25"});
}

TEST(ProtocolGather, TheFooterTitleIsBounded) {
    test::TestWorkspace ws;
    std::string longTitle;
    for (int i = 0; i < 300; ++i)
        longTitle += "ж";
    ws.write("ZEV.INI", "[Protokol]\r\nTitle=" + utf8ToCp1251(longTitle) + "\r\n");
    // The limit is 240 characters, not bytes: the 300 letters written are cut to 240, and each
    // takes two bytes in UTF-8, which makes 480.
    EXPECT_EQ(protocolFooterTitle(ws.paths).size(), 240u * 2);
    test::TestWorkspace empty;
    // A workspace for which no title was written gives the default footer title.
    EXPECT_EQ(protocolFooterTitle(empty.paths), "Тест");
}

}  // namespace
}  // namespace zev
