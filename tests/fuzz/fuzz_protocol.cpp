// The protocol working file: any bytes give a text for the protocol window, and saving that
// text and reading it again gives the same text.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "protocol/protocol_file.h"

using zev::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text = zev::protocolText(zev::fuzz::bytesOf(data, size));
    const std::string saved = zev::protocolFileBytes(text);
    require(zev::protocolText(saved) == text);
    require(zev::protocolFileBytes(zev::protocolText(saved)) == saved);
    return 0;
}
