/*
 * Answers message boxes without waiting for a user, and reports unwritable settings files through
 * whichever Interaction it is given.
 */
#include "platform/interaction.h"

#include <cstdio>

namespace zev {

Answer SilentInteraction::message(std::string_view text, std::string_view caption, Buttons, Icon) {
    if (printToStderr) {
        // A string_view need not end in a zero byte, so its length is passed as the precision.
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
    }
    return defaultAnswer;
}

void reportSettingsWriteFailure(Interaction& ui, const std::filesystem::path& file) {
    // The key leaves out the path, so a failure on a second file shows nothing.
    ui.messageOncePerSession("settings-write", "Невозможно записать файл " + file.string(), "ZEV",
                             Buttons::Ok, Icon::Exclamation);
}

}  // namespace zev
