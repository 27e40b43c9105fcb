/*
 * Pins the fixed table of standard buffers, looked up by index: file names, titles, toolbox ids
 * and appearance files.
 */
#include <gtest/gtest.h>

#include "spectrum/standard_buffers.h"

namespace zev {
namespace {

TEST(StandardBuffers, TableHoldsTheSystemsNamesInItsFixedOrder) {
    EXPECT_EQ(standardBuffer(kBufFon).fileName, "FON.QEL");
    EXPECT_EQ(standardBuffer(kBufSignal).title, "Сигнал");
    // The signal-minus-background title starts with a Latin C.
    EXPECT_EQ(standardBuffer(kBufSignalFon).title.substr(0, 1), "\x43");
    EXPECT_EQ(standardBuffer(kBufSignalFon).title.substr(1), "игнал-фон");
    EXPECT_EQ(standardBuffer(kBufNakop).toolBoxId, 10025);
    EXPECT_EQ(standardBuffer(kBufSignal).toolBoxId, 10022);
    EXPECT_EQ(appearanceFileName(kBufSignalFon), "SigFon.ofo");
    // The table entry keeps a leading backslash, while appearanceFileName returns a bare name.
    EXPECT_EQ(standardBuffer(kBufNakop).appearanceFile, "\\BufNak.ofo");
    // Indexes outside the table give empty texts, so callers need no range check.
    for (int outside : {-1, 4, 99}) {
        EXPECT_EQ(standardBuffer(outside).title, "") << outside;
        EXPECT_EQ(appearanceFileName(outside), "") << outside;
    }
}

}  // namespace
}  // namespace zev
