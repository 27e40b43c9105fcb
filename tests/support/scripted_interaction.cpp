/*
 * Plays the user from queues filled in advance and logs messages, input boxes and beeps in one
 * list, in order of arrival. A message box takes the next queued answer, then the standing one if
 * set, and otherwise fails the test; an input box has only its queue. Such a failure is not fatal:
 * the caller gets Cancel or nullopt and goes on.
 */
#include "support/scripted_interaction.h"

#include <gtest/gtest.h>

namespace zev::test {

Answer ScriptedInteraction::message(std::string_view text, std::string_view caption,
                                    Buttons buttons, Icon icon) {
    RecordedCall call;
    call.kind = RecordedCall::Message;
    call.text = text;
    call.caption = caption;
    call.buttons = buttons;
    call.icon = icon;
    calls_.push_back(call);
    // The call is already logged but its answer is not yet taken, so a box opened from within this
    // hook takes the front answer first.
    if (whileShown) whileShown();
    if (!answers_.empty()) {
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    if (permissive_) return *permissive_;
    ADD_FAILURE() << "unexpected message box: caption \"" << caption << "\", text \"" << text
                  << "\"";
    return Answer::Cancel;
}

std::optional<std::string> ScriptedInteraction::inputBox(std::string_view prompt,
                                                         std::string_view caption,
                                                         std::string_view initialText,
                                                         int maxLength) {
    RecordedCall call;
    call.kind = RecordedCall::Input;
    call.text = prompt;
    call.caption = caption;
    call.initialText = initialText;
    call.maxLength = maxLength;
    calls_.push_back(call);
    if (inputs_.empty()) {
        ADD_FAILURE() << "unexpected input box: caption \"" << caption << "\", prompt \"" << prompt
                      << "\"";
        return std::nullopt;
    }
    auto r = inputs_.front();
    inputs_.pop_front();
    return r;
}

void ScriptedInteraction::beep() {
    RecordedCall call;
    call.kind = RecordedCall::Beep;
    calls_.push_back(call);
}

// Returns copies, so the result stays valid when later calls grow the log, unlike references into
// calls().
std::vector<RecordedCall> ScriptedInteraction::messages() const {
    std::vector<RecordedCall> out;
    for (const auto& c : calls_)
        if (c.kind == RecordedCall::Message) out.push_back(c);
    return out;
}

int ScriptedInteraction::messageCount() const {
    return static_cast<int>(messages().size());
}

}  // namespace zev::test
