/*
 * Parses the text form of parameter vectors, a vector count followed by a value count and the
 * values of each vector, and checks that a bad text is refused as a whole. The loader adds the
 * file and the message to the user on top of the parser, and replaces the caller's vectors only
 * after a complete parse.
 */
#include <gtest/gtest.h>

#include "spectrum/param_vectors.h"
#include "spectrum_fixtures.h"
#include "support/scripted_interaction.h"

namespace zev {
namespace {

// The value count 2.9 becomes 2, so the second vector takes 0.5 and -1e-3. Rounded up to 3 it
// would swallow the 1 that is the third vector's count.
TEST(ParamVectors, ParsesAnyWhitespaceLayoutAndTruncatesCounts) {
    const auto v = parseParamVectors("3\r\n3\r\n1000\r\n1000\r\n3\r\n2.9 0.5\t-1e-3\n  1  42");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 3u);
    EXPECT_EQ((*v)[0].count, 3);
    EXPECT_EQ((*v)[0].values[2], 3.0);
    EXPECT_EQ((*v)[1].count, 2);
    EXPECT_EQ((*v)[1].values[0], 0.5);
    EXPECT_EQ((*v)[1].values[1], -1e-3);
    EXPECT_EQ((*v)[2].count, 1);
    EXPECT_EQ((*v)[2].values[0], 42.0);
}

TEST(ParamVectors, RejectsFilesThatAreNotWhole) {
    // The text with eight vectors is otherwise complete up to its zero counts, so the limit of 7
    // is what refuses it. 1e999 is a well-formed number that overflows a double.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"", "the vector count is not 1..7"},
        {"0", "the vector count is not 1..7"},
        {"8 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0", "the vector count is not 1..7"},
        {"1 0", "vector 1: the value count is not 1..50"},
        {"1 51", "vector 1: the value count is not 1..50"},
        {"2 1 5", "vector 2: the value count"},
        {"1 3 1 2", "vector 1: the text ends after 2 of its 3 values"},
        {"x 1 2", "the vector count"},
        {"1 many 2", "vector 1: the value count"},
        {"1 2 1 1e999", "vector 1: value 2 is not a finite number"},
    };
    for (const auto& k : bad) {
        const auto v = parseParamVectors(k.text);
        EXPECT_EQ(v.status(), LoadStatus::BadFormat) << '"' << k.text << '"';
        // Matches the start of the message only, so several table entries can leave out its end.
        EXPECT_EQ(v.message().rfind(k.error, 0), 0u) << '"' << k.text << "\" -> " << v.message();
    }
    std::string fifty = "1 50";
    for (int i = 0; i < 50; ++i)
        fifty += " 1";
    // Fifty values is the upper limit and still accepted.
    EXPECT_TRUE(parseParamVectors(fifty));
}

TEST(ParamVectors, LoaderKeepsTheOldVectorsAndTellsOncePerCommand) {
    test::TempDir dir;
    test::ScriptedInteraction ui;
    const auto path = dir / "AKPROB.REP";
    ParamVectors vectors(1);
    vectors[0].count = 1;
    vectors[0].values[0] = 77;

    ui.expectMessage();
    EXPECT_EQ(loadParamVectorsFromFile(path, vectors, &ui), ParamLoad::CannotOpen);
    EXPECT_EQ(loadParamVectorsFromFile(path, vectors, &ui), ParamLoad::CannotOpen);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Невозможно загрузить файл градуировки " + path.string());
    EXPECT_EQ(ui.messages()[0].caption, "ZEV");
    EXPECT_EQ(ui.messages()[0].icon, Icon::Exclamation);

    test::writeBytes(path, "2\r\n3\r\n1\r\n2\r\n");  // K = 2 but only one vector, cut short
    // Starts a new command, so the next failure may show its message. The recorded messages are
    // kept, which is why the count goes on to 2.
    ui.beginCommand();
    ui.expectMessage();
    EXPECT_EQ(loadParamVectorsFromFile(path, vectors, &ui), ParamLoad::BadFormat);
    ASSERT_EQ(ui.messageCount(), 2);
    EXPECT_EQ(ui.messages()[1].text, " Неверный формат файла градуировки " + path.string());
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(vectors[0].values[0], 77.0);

    // A vector written by the formatter must load again. No further message is scripted because
    // success shows none.
    test::writeBytes(path, formatParamVectors({ParamVector{2, {1.5, 2.5}}}));
    EXPECT_EQ(loadParamVectorsFromFile(path, vectors, &ui), ParamLoad::Ok);
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(vectors[0].count, 2);
    EXPECT_EQ(vectors[0].values[1], 2.5);
    EXPECT_EQ(test::readBytes(path), "1\r\n2\r\n1.5\r\n2.5\r\n");
}

}  // namespace
}  // namespace zev
