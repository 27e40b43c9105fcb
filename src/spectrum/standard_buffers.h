#pragma once
// The four standard spectrum buffers, in their fixed order: the index is used throughout the
// program. Index 4 stands for "none of them" and has empty texts.
#include <array>
#include <string_view>

namespace zev {

enum StandardBufferIndex : int {
    kBufFon = 0,  // background
    kBufSignal = 1,
    kBufSignalFon = 2,  // signal minus background
    kBufNakop = 3,      // accumulation
    kBufNone = 4,
};

struct StandardBuffer {
    std::string_view name;            // "Fon", "Signal", ...
    std::string_view fileName;        // the document path, relative: "FON.QEL", ...
    std::string_view title;           // window title (UTF-8): "Фон", ...
    std::string_view appearanceFile;  // "\\Fon.ofo", ... relative to the program directory
    int toolBoxId;                    // command of the tool box button
};

// Entries 0..3 and the empty fifth entry.
extern const std::array<StandardBuffer, 5> kStandardBuffers;

// The entry of `index`, the empty fifth entry for anything outside 0..3.
const StandardBuffer& standardBuffer(int index);

// The appearance file name without its leading backslash ("Fon.ofo").
std::string_view appearanceFileName(int index);

}  // namespace zev
