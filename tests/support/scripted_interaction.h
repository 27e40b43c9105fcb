#pragma once
// A scripted stand-in for the user: records every call and answers from a queue. A message that
// the test did not script fails the test, so an unexpected box is never silently accepted.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/interaction.h"

namespace zev::test {

struct RecordedCall {
    enum Kind { Message, Input, Beep } kind = Message;
    std::string text;
    std::string caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    std::string initialText;
    int maxLength = -1;
};

class ScriptedInteraction : public Interaction {
  public:
    // Answers for the next message boxes, in order.
    void expectMessage(Answer answer = Answer::Ok) { answers_.push_back(answer); }
    // Answers for the next input boxes (std::nullopt = Cancel).
    void expectInput(std::optional<std::string> reply) { inputs_.push_back(std::move(reply)); }
    // Accept any number of messages with this answer instead of failing on unscripted ones.
    void allowAnyMessages(Answer answer = Answer::Ok) { permissive_ = answer; }
    // Runs while a message box is up, as the program's timers go on firing behind a modal box.
    std::function<void()> whileShown;

    Answer message(std::string_view text, std::string_view caption, Buttons buttons,
                   Icon icon) override;
    std::optional<std::string> inputBox(std::string_view prompt, std::string_view caption,
                                        std::string_view initialText, int maxLength) override;
    void beep() override;
    void setWaitCursor(bool on) override { waitCursor = on; }

    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<RecordedCall> messages() const;
    int messageCount() const;
    bool allAnswersUsed() const { return answers_.empty() && inputs_.empty(); }
    bool waitCursor = false;

  private:
    std::vector<RecordedCall> calls_;
    std::deque<Answer> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::optional<Answer> permissive_;
};

}  // namespace zev::test
