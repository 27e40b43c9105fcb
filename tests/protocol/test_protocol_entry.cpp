/*
 * Checks the text of one protocol entry, from its fields to the bytes of a file. A ProtocolEntry
 * is filled in by hand, protocolEntryText joins its parts as UTF-8 text, and protocolFileBytes
 * turns that into the bytes compared with a stored fixture. The other tests leave most fields
 * unset, to pin the wording used when no file is named and the fixed head and tail of an entry.
 */
#include <gtest/gtest.h>

#include "activity/activity_report.h"
#include "activity/activity_results.h"
#include "platform/atomic_file.h"
#include "protocol/protocol_entry.h"
#include "protocol/protocol_file.h"

namespace zev {
namespace {

const std::string kStamp = "пятница\u00a0    15 марта\u00a0   2024г. 10:20:30";

// Two nuclides by peaks and all four natural kinds, radium below its MDA.
TNukList sampleResults() {
    TNukList list;
    list.sampleMass = 250.0;
    list.sampleVolume = 400.0;
    list.addLine("Cs137", 1.0, 1234.567, 1234.567, 5.264, 0);
    list.addLine("Co60", 1.0, 56.78, 56.78, 12.3456, 0);
    NaturalResults& n = list.natural;
    n.mass = 0.5f;
    n.sampleMass = 500;
    // a[k] is A[k] divided by the 0.5 kg mass, as in 45.3 / 0.5 = 90.6; the zeros at index 1 go
    // with an MDA of 3.5.
    const float A[4] = {45.3f, 0.0f, 512.7f, 12.4f}, a[4] = {90.6f, 0.0f, 1025.4f, 24.8f},
                dA[4] = {14.2f, 0.0f, 8.1f, 30.5f};
    const double mda[4] = {2.1, 3.5, 20.0, 1.5};
    for (int k = 0; k < 4; ++k) {
        n.A[k] = A[k];
        n.a[k] = a[k];
        n.dA[k] = dA[k];
        n.MDA[k] = mda[k];
    }
    return list;
}

TEST(ProtocolEntry, MatchesTheFixtureByteForByte) {
    const TNukList results = sampleResults();
    ProtocolEntry e;
    e.volume = results.sampleVolume;
    e.massGrams = results.sampleMass;
    e.signalTitle = "OBR12.QEL - Сигнал";
    e.backgroundTitle = "DEF_FON.QEL - Фон ";
    e.backgroundStamp = kStamp;
    e.signalReportHeader =
        "Дата измерения: " + kStamp +
        "\nЖивое время измерения (экспозиция), сек: 600\nДата обработки: " + kStamp +
        "\n\nОператор:\n\n";
    e.identificationReport =
        "\nОтчет по идентификации:\nВсего пиков\t2\n" + std::string(93, '_') +
        "\nПик: |нуклид | канал | энергия | энергия | отклонение | относительное | площадь | "
        "погрешность\n"
        "_1___|_Cs137_|__169.3_|_0.6625_|_0.6617__|__0.8___|______8.1_____|__12345_|____1.98____"
        "\n" +
        std::string(93, '_') + "\n";
    e.activityReport = activityReport(results);
    e.footerTitle = "Лаборатория № 3";
    e.footerDate = kStamp;
    // The fixture is read as raw bytes, so a change of code page or line ends fails the test just
    // as a changed word does.
    const auto fixture = readFileBytes(ZEV_TEST_DATA "/protocol/entry.txt");
    ASSERT_TRUE(fixture);
    EXPECT_EQ(protocolFileBytes(protocolEntryText(e)), *fixture);
}

TEST(ProtocolEntry, UnsavedSpectraAndTitleCuts) {
    ProtocolEntry e;
    e.signalTitle = "Новый спектр 1   ";
    e.backgroundTitle = "Фон";
    const std::string t = protocolEntryText(e);
    // Neither title has an extension, so neither counts as the name of a file, and the two lines
    // say so instead of naming one.
    EXPECT_NE(t.find("\nФайл спектра не сохранен\nФайл фона не загружен\n"), std::string::npos);
    // The mass was not set, and the entry then states 1 kg.
    EXPECT_NE(t.find("Масса пробы, кг:      1\n"), std::string::npos);
    // The cut falls three characters after the dot: "OBR12.QEL - Сигнал" ends after QEL, while
    // "A.QE" and "X." have fewer and stay whole.
    struct Case {
        const char* title;
        const char* cut;
    } cases[] = {
        {"OBR12.QEL - Сигнал", "OBR12.QEL"},
        {"A.QE", "A.QE"},
        {"проба.дат - Сигнал", "проба.дат"},  // three characters, not bytes
        {"X.", "X."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileTitleForEntry(c.title), c.cut);
}

TEST(ProtocolEntry, TheEntryEndsWithTheCommentHeadingAndTheFooter) {
    ProtocolEntry e;
    e.footerTitle = "Тест";
    e.footerDate = kStamp;
    const std::string t = protocolEntryText(e);
    const std::string tail = "\nКомментарии:\n\nТест   " + kStamp + "\n";
    // With a shorter text the unsigned difference below would wrap round and substr would throw,
    // so the test stops here first.
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
    // rfind from position 0 can match only at the very start, so 0 means that the text begins with
    // this heading.
    EXPECT_EQ(t.rfind("Протокол обработки спектра гамма-излучения пробы:\n\n\n", 0), 0u);
}

}  // namespace
}  // namespace zev
