#pragma once
// The interaction port of zev-cli: there is nobody to ask, so every message is recorded with the
// step that raised it, and the questions the workstation asks are answered from the command
// line. A question without such an answer is recorded as unanswered and gets the answer that
// stops the command (No, Cancel); the caller then fails the file with the question's text.
#include <optional>
#include <string>
#include <vector>

#include "platform/interaction.h"

namespace zev {

// The questions the command line can answer.
struct CliAnswers {
    // "Проводить вычисления без вычитания фона ?" of activity by peaks: Yes.
    bool withoutBackground = false;
    // The question of loading the efficiency calibration into the spectra: Yes.
    bool loadCalibration = false;
};

struct CliMessage {
    std::string stage;  // the step that raised it ("load", "activityByPeaks", ...)
    std::string text;   // exactly as the system says it (UTF-8)
    std::string caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    bool question = false;
    bool answered = true;  // questions only
    bool result = false;   // a box that shows a computation's result, not a failure
    // The option that answers the question, for the error text; empty when there is none.
    std::string answeringOption;
};

class CliInteraction : public Interaction {
  public:
    explicit CliInteraction(CliAnswers answers = {}) : answers_(answers) {}

    Answer message(std::string_view text, std::string_view caption, Buttons buttons,
                   Icon icon) override;
    // Nothing the analysis runs asks for a text; should anything, it is a question unanswered.
    std::optional<std::string> inputBox(std::string_view prompt, std::string_view caption,
                                        std::string_view initialText, int maxLength) override;
    void beep() override {}
    void setWaitCursor(bool) override {}

    void setStage(std::string stage) { stage_ = std::move(stage); }
    // A remark of zev-cli's own (say, what an imported file lacked), kept with the messages.
    void addNote(std::string text);
    const std::vector<CliMessage>& messages() const { return messages_; }
    // The first question nobody answered, if any.
    const CliMessage* unanswered() const;
    // The messages of one step that say why something was not done (not results, not questions).
    std::vector<const CliMessage*> notes(std::string_view stage) const;
    void clear() { messages_.clear(); }

  private:
    CliAnswers answers_;
    std::string stage_;
    std::vector<CliMessage> messages_;
};

// One line for a terminal: the text with its line breaks (and the "\n\r" of some texts) as
// blanks, runs of blanks made one.
std::string oneLine(std::string_view text);

// The error text for a question nobody answered.
std::string unansweredText(const CliMessage& q);

}  // namespace zev
