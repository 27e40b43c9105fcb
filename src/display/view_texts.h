#pragma once
// Texts and small decisions of the spectrum view that need no window: the comments dialog's
// fields and the reference-peak naming after identification.
#include <filesystem>
#include <string>
#include <string_view>

#include "display/view_settings.h"

namespace zev {

class Frame_qel;
class TPicList;

// The comments dialog's read-only fields (UTF-8).
struct CommentsInfo {
    std::string date;      // the stamp text, at most 40 characters
    std::string liveTime;  // "%lu"
    std::string mass;      // kg: vector 0 value 0 / 1000 with "%6.4f", or "не указана"
    std::string volume;    // cm3: vector 0 value 1 with "%7.1f", or "не указан"
};
CommentsInfo commentsInfo(const Frame_qel& frame);

// The most a comment may hold: its NUL must stay inside bytes 0..901.
constexpr std::size_t kMaxCommentBytes = 901;

// The comment as the edit shows it: UTF-8 with '\n' line ends.
std::string commentForEdit(const Frame_qel& frame);
// The edit's text as stored: CR LF line ends, CP1251 (unmappable characters become '?'), cut to
// kMaxCommentBytes without leaving half a line end.
std::string commentForStorage(std::string_view editText);

// The voice comment of a record: a blank at byte 902 means none, and the name is derived from
// the document's path with the extension "wav"; otherwise the stored name (at most 115 bytes,
// only its base name) in the document's directory.
struct VoiceComment {
    std::filesystem::path file;
    bool exists = false;
};
VoiceComment voiceComment(const Frame_qel& frame, const std::filesystem::path& documentPath);

// After identification: the list is scanned from the last peak backwards for the first peak
// with channel > kRepMin and sRepMin <= countRate < sRepMax; when found at an index above 0 and
// the settings allow it, its nuclide becomes "репер". Returns the index named, or -1.
int markReferencePeak(TPicList& peaks, const ViewSettings& settings);

}  // namespace zev
