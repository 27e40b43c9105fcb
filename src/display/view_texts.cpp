/*
 * Turns the CP1251 fields of a spectrum record into UTF-8 text for display, and edited comment
 * text back into bytes for storage. It also works out which sound file belongs to a document, and
 * passes the configured zone on to the reference-peak search. The functions that take a record
 * only read it.
 */
#include "display/view_texts.h"

#include <algorithm>

#include "nuclides/identification.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {

CommentsInfo commentsInfo(const Frame_qel& frame) {
    CommentsInfo info;
    std::string stamp = frame.stamp.textBytes();
    // Cut before the conversion, while a character is one byte; cutting UTF-8 could split a
    // letter.
    if (stamp.size() > 40) stamp.resize(40);
    info.date = cp1251ToUtf8(stamp);
    info.liveTime = cformat("%lu", static_cast<unsigned long>(frame.liveTime));

    // Both values are read only when the first vector holds at least two. A missing value and a
    // stored zero both show as not given. A stored mass of 250 shows as "0.2500".
    const bool haveSample = frame.paramVectorCount() >= 2 && frame.paramVectors[0].count >= 2;
    const double mass = haveSample ? frame.paramVectors[0].values[0] : 0.0;
    const double volume = haveSample ? frame.paramVectors[0].values[1] : 0.0;
    info.mass = mass != 0.0 ? cformat("%6.4f", mass / 1000.0) : "не указана";
    info.volume = volume != 0.0 ? cformat("%7.1f", volume) : "не указан";
    return info;
}

std::string commentForEdit(const Frame_qel& frame) {
    std::string utf8 = cp1251ToUtf8(frame.commentBytes());
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Only the CR of a CR LF pair is dropped; a lone CR stays in the text.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        out.push_back(utf8[i]);
    }
    return out;
}

std::string commentForStorage(std::string_view editText) {
    std::string crlf;
    crlf.reserve(editText.size() + 16);
    for (size_t i = 0; i < editText.size(); ++i) {
        char c = editText[i];
        if (c == '\r') continue;  // line ends are rebuilt below
        if (c == '\n')
            crlf += "\r\n";
        else
            crlf.push_back(c);
    }
    std::string bytes = utf8ToCp1251(crlf);
    // The comment is a C string inside the block: a NUL typed into it would end it early.
    std::replace(bytes.begin(), bytes.end(), '\0', '?');
    // The limit applies to the converted bytes, where each line end already counts as two.
    if (bytes.size() > kMaxCommentBytes) {
        bytes.resize(kMaxCommentBytes);
        // Every CR here was written with an LF, so one at the end has lost its LF to the cut;
        // dropping it leaves 900 bytes.
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    }
    return bytes;
}

VoiceComment voiceComment(const Frame_qel& frame, const std::filesystem::path& documentPath) {
    VoiceComment v;
    const char* block = frame.description.data();
    if (block[Frame_qel::kVoiceFileStart] == ' ') {
        v.file = documentPath;
        v.file.replace_extension("wav");
        return v;
    }
    constexpr size_t kMaxName = Frame_qel::kDeviceTagStart - Frame_qel::kVoiceFileStart;
    std::string_view stored(block + Frame_qel::kVoiceFileStart, kMaxName);
    // With no NUL in the field, `find` gives `npos` and the whole field is the name.
    stored = stored.substr(0, stored.find('\0'));
    // The stored name may carry a DOS path; only its last part is taken beside the document.
    std::string name = cp1251ToUtf8(stored);
    // Either slash counts as a separator: "C:\REC\a.wav" becomes "a.wav".
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    v.file = documentPath.parent_path() / name;
    v.exists = true;
    return v;
}

int markReferencePeak(TPicList& peaks, const ViewSettings& settings) {
    return markReference(peaks, settings.zone);
}

}  // namespace zev
