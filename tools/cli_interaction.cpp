/*
 * Answers the dialogs of a calculation with nobody present, and keeps a record of them. A message
 * or input prompt becomes a CliMessage tagged with the current stage_, and the caller gets its
 * answer at once. A question is agreed to only when its text is recognised and the matching field
 * of answers_ allows it; otherwise it is refused and stays marked unanswered. Afterwards
 * unanswered() finds the first such question, unansweredText() words it for the user, and notes()
 * gives a stage's plain messages.
 */
#include "cli_interaction.h"

namespace zev {

namespace {

// Must match the askers' wording byte for byte: this one is compared whole, the next two as
// prefixes. A question whose wording differs is refused as unknown.
constexpr std::string_view kWithoutBackground =
    "В окно 'Фон' не загружен файл фона.\nПроводить вычисления без вычитания фона ?";
constexpr std::string_view kLoadCalibration = "Вы действительно хотите загрузить";
constexpr std::string_view kEmptyLibrary = "Текущая библиотека нуклидов дефектна";

// YesNoCancel yields No, not Cancel, so only the question itself is declined.
Answer refusal(Buttons b) {
    switch (b) {
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::No;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        default:
            return Answer::Cancel;
    }
}

}  // namespace

Answer CliInteraction::message(std::string_view text, std::string_view caption, Buttons buttons,
                               Icon icon) {
    CliMessage m;
    m.stage = stage_;
    m.text = std::string(text);
    m.caption = std::string(caption);
    m.buttons = buttons;
    m.icon = icon;
    // Any box with more than a lone OK button counts as a question.
    m.question = buttons != Buttons::Ok;
    m.result = !m.question && caption.find("Результат вычислений") != std::string_view::npos;
    Answer a = Answer::Ok;
    if (m.question) {
        if (text == kWithoutBackground) {
            m.answeringOption = "--no-background";
            m.answered = answers_.withoutBackground;
        } else if (text.substr(0, kLoadCalibration.size()) == kLoadCalibration) {
            m.answeringOption = "--calibration";
            m.answered = answers_.loadCalibration;
        } else if (text.substr(0, kEmptyLibrary.size()) == kEmptyLibrary) {
            // Editing the library needs the workstation; another library is the way out.
            m.answeringOption = "--library FILE (a library that holds nuclides)";
            // Stays refused, yet the option set above lets unansweredText() name a remedy.
            m.answered = false;
        } else {
            m.answered = false;
        }
        // An OK/Cancel box has no Yes button, so consent there is Ok.
        a = m.answered ? (buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes)
                       : refusal(buttons);
    }
    messages_.push_back(std::move(m));
    return a;
}

std::optional<std::string> CliInteraction::inputBox(std::string_view prompt,
                                                    std::string_view caption, std::string_view,
                                                    int) {
    CliMessage m;
    m.stage = stage_;
    m.text = std::string(prompt);
    m.caption = std::string(caption);
    m.question = true;
    m.answered = false;
    messages_.push_back(std::move(m));
    return std::nullopt;
}

void CliInteraction::addNote(std::string text) {
    CliMessage m;
    m.stage = stage_;
    m.text = std::move(text);
    m.caption = "zev-cli";
    messages_.push_back(std::move(m));
}

// The result points into messages_, so use it before recording another message.
const CliMessage* CliInteraction::unanswered() const {
    for (const CliMessage& m : messages_)
        if (m.question && !m.answered) return &m;
    return nullptr;
}

std::vector<const CliMessage*> CliInteraction::notes(std::string_view stage) const {
    std::vector<const CliMessage*> out;
    for (const CliMessage& m : messages_)
        if (m.stage == stage && !m.question && !m.result) out.push_back(&m);
    return out;
}

std::string oneLine(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        const bool b = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (b) {
            blank = true;
            continue;
        }
        // A space is written only once a later character arrives, so " a \n b " becomes "a b".
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string unansweredText(const CliMessage& q) {
    std::string s = "the workstation asks \"" + oneLine(q.text) + "\" (" + q.caption + ")";
    if (!q.answeringOption.empty())
        s += "; give " + q.answeringOption;
    else
        s += " and zev-cli has no option that answers it";
    return s;
}

}  // namespace zev
