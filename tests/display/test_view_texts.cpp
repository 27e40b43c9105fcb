/*
 * Pins down how texts pass between a spectrum record and the screen, and which peak gets the
 * reference name. The comment and the voice file name share one buffer, f.description: the comment
 * fills bytes 0 to 900, a NUL stands at 901 and the name takes up to 115 bytes from 902, so a
 * comment that ran over would damage the name. Expected texts are UTF-8, while the stored comment
 * is CP1251 with CR LF line ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/view_texts.h"
#include "platform/codepage.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {
namespace {

TEST(CommentsInfo, MassAndVolumeNeedTwoVectorsAndTwoSampleValues) {
    Frame_qel f(1024, Repers{}, 0);
    // Above 2147483647, so the text is right only if the value never passes through a signed
    // 32-bit integer.
    f.liveTime = 4000000000u;
    CommentsInfo info = commentsInfo(f);
    EXPECT_EQ(info.mass, "не указана");
    EXPECT_EQ(info.volume, "не указан");
    EXPECT_EQ(info.liveTime, "4000000000");

    ParamVector sample;
    sample.count = 2;
    sample.values[0] = 1250.0;  // g
    sample.values[1] = 450.25;
    ParamVector other;
    other.count = 1;
    f.paramVectors = {sample};
    EXPECT_EQ(commentsInfo(f).mass, "не указана") << "one vector is not enough";
    f.paramVectors = {sample, other};
    info = commentsInfo(f);
    // Grams are shown as kilograms with four decimals: 1250 / 1000 = 1.2500. The volume is not
    // scaled, only padded to seven characters with one decimal; 450.25 is an exact tie, and 450.2
    // expects rounding to the even digit.
    EXPECT_EQ(info.mass, "1.2500");
    EXPECT_EQ(info.volume, "  450.2");
    f.paramVectors[0].values[0] = 0.0;
    EXPECT_EQ(commentsInfo(f).mass, "не указана");
    // values[1] still holds 450.25; the count alone decides that it is not shown.
    f.paramVectors[0].count = 1;
    EXPECT_EQ(commentsInfo(f).volume, "не указан");
}

TEST(CommentText, StoredCommentUsesCrLfAndKeepsItsNulInsideTheCommentBytes) {
    EXPECT_EQ(commentForStorage("Проба 1\nгрунт"), utf8ToCp1251("Проба 1\r\nгрунт"));
    // An existing CR LF must not grow into CR CR LF.
    EXPECT_EQ(commentForStorage("a\r\nb"), "a\r\nb");

    // 901 bytes at most; a cut between CR and LF drops the lone CR.
    const std::string full(901, 'x');
    EXPECT_EQ(commentForStorage(full + "yyy"), full);
    // With the line end expanded this makes 903 bytes, and a plain cut at 901 would leave the CR
    // at index 900.
    const std::string nearly(900, 'x');
    EXPECT_EQ(commentForStorage(nearly + "\nz"), nearly);
    // Cyrillic letters are one byte each in the record, whatever their UTF-8 length.
    std::string cyr;
    for (int i = 0; i < 950; ++i)
        cyr += "ж";
    EXPECT_EQ(commentForStorage(cyr).size(), 901u);

    Frame_qel f(1024, Repers{}, 0);
    // Ten bytes include the closing NUL, which the string read from offset 902 below depends on.
    std::memcpy(f.description.data() + 902, "VOICE.WAV", 10);
    f.setCommentBytes(commentForStorage(std::string(2000, 'q')));
    EXPECT_EQ(f.description[901], '\0');
    EXPECT_EQ(std::string(f.description.data() + 902), "VOICE.WAV");
    EXPECT_EQ(commentForEdit(f), std::string(901, 'q'));

    // The shorter text replaces 901 q's, so reading it back also shows that no old tail remains.
    f.setCommentBytes(commentForStorage("строка 1\nстрока 2"));
    EXPECT_EQ(commentForEdit(f), "строка 1\nстрока 2");
}

TEST(VoiceComment, BlankMeansNoneAndAStoredNameIsTakenBesideTheDocument) {
    Frame_qel f(1024, Repers{}, 0);
    ASSERT_EQ(f.description[902], ' ');
    VoiceComment v = voiceComment(f, "/data/arch/A.QEL");
    EXPECT_FALSE(v.exists);
    EXPECT_EQ(v.file, "/data/arch/A.wav");

    // Only the last part of the stored path is kept, so backslashes must count as separators on
    // every host.
    std::memcpy(f.description.data() + 902, "C:\\SOUND\\NOTE1.WAV", 19);
    v = voiceComment(f, "/data/arch/A.QEL");
    EXPECT_TRUE(v.exists);
    EXPECT_EQ(v.file, "/data/arch/NOTE1.WAV");

    // A name without NUL stops at the device tag.
    std::memset(f.description.data() + 902, 'n', 115);
    v = voiceComment(f, "/d/A.QEL");
    EXPECT_EQ(v.file.filename().string().size(), 115u);
}

TPic ratedPeak(float channel, float rate) {
    TPic p;
    p.leftChannel = static_cast<int16_t>(channel - 5);
    p.rightChannel = static_cast<int16_t>(channel + 5);
    p.channel = channel;
    p.countRate = rate;
    return p;
}

TEST(ReferencePeak, LastQualifyingPeakIsNamedButNeverTheFirst) {
    ReferenceZone zone;  // KRepMin 250, rates [30, 65)
    const ViewSettings s{.zone = zone};
    TPicList list;
    list.insert(ratedPeak(100, 40));
    list.insert(ratedPeak(700, 50));
    list.insert(ratedPeak(800, 65));  // the rate bound is exclusive
    list.insert(ratedPeak(900, 20));
    EXPECT_EQ(markReferencePeak(list, s), 1);
    EXPECT_EQ(list.at(1).nuclideName(), "репер");
    EXPECT_EQ(list.at(2).nuclideName(), "_____");

    // The same two peaks gave index 1 above. Now -1 is expected although s was built before the
    // flag changed, so s has to refer to zone, not hold a copy.
    zone.noReper = true;
    TPicList again;
    again.insert(ratedPeak(100, 40));
    again.insert(ratedPeak(700, 50));
    EXPECT_EQ(markReferencePeak(again, s), -1);
    EXPECT_EQ(again.at(1).nuclideName(), "_____");

    zone.noReper = false;
    TPicList single;
    single.insert(ratedPeak(700, 50));
    EXPECT_EQ(markReferencePeak(single, s), -1) << "a peak at index 0 is never named";
    TPicList firstOnly;
    // Channel 300 and rate 40 both lie inside the zone; index 0 alone rules this peak out.
    firstOnly.insert(ratedPeak(300, 40));
    firstOnly.insert(ratedPeak(400, 10));  // rate too low
    EXPECT_EQ(markReferencePeak(firstOnly, s), -1);
    EXPECT_EQ(firstOnly.at(0).nuclideName(), "_____");
}

}  // namespace
}  // namespace zev
