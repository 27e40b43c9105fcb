#include "spectrum/standard_buffers.h"

namespace zev {

// The title of the signal-minus-background window starts with a Latin C, as the system has it.
const std::array<StandardBuffer, 5> kStandardBuffers = {{
    {"Fon", "FON.QEL", "Фон", "\\Fon.ofo", 10023},
    {"Signal", "SIGNAL.QEL", "Сигнал", "\\Sig.ofo", 10022},
    {"Signal_Fon", "SIGFON.QEL", "Cигнал-фон", "\\SigFon.ofo", 10024},
    {"Nakop", "NAKOP.QEL", "Накопление", "\\BufNak.ofo", 10025},
    {"", "", "", "", 0},
}};

const StandardBuffer& standardBuffer(int index) {
    if (index < 0 || index > 3) return kStandardBuffers[4];
    return kStandardBuffers[static_cast<std::size_t>(index)];
}

std::string_view appearanceFileName(int index) {
    std::string_view f = standardBuffer(index).appearanceFile;
    if (!f.empty() && f.front() == '\\') f.remove_prefix(1);
    return f;
}

}  // namespace zev
