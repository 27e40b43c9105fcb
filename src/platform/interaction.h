#pragma once
// The port through which the core talks to the user: message boxes, questions, input boxes,
// beeps and the wait cursor, always with the system's exact texts. The Qt program implements it
// with QMessageBox/QInputDialog; tests use a scripted fake (tests/support).
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zev {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Exclamation, Stop, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class Interaction {
  public:
    virtual ~Interaction() = default;

    virtual Answer message(std::string_view text, std::string_view caption,
                           Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
    // std::nullopt on Cancel. maxLength < 0: no limit.
    virtual std::optional<std::string> inputBox(std::string_view prompt, std::string_view caption,
                                                std::string_view initialText,
                                                int maxLength = -1) = 0;
    virtual void beep() = 0;
    virtual void setWaitCursor(bool on) = 0;

    // Messages that a loop or a repeated load could raise many times are shown once per user
    // command: the shell calls beginCommand() before dispatching each command.
    void beginCommand() { reported_.clear(); }
    Answer messageOnce(std::string_view onceKey, std::string_view text, std::string_view caption,
                       Buttons buttons = Buttons::Ok, Icon icon = Icon::None) {
        if (!reported_.insert(std::string(onceKey)).second) return Answer::Ok;
        return message(text, caption, buttons, icon);
    }
    // The same for the whole session: a fault that every later attempt would meet again.
    Answer messageOncePerSession(std::string_view onceKey, std::string_view text,
                                 std::string_view caption, Buttons buttons = Buttons::Ok,
                                 Icon icon = Icon::None) {
        if (!sessionReported_.insert(std::string(onceKey)).second) return Answer::Ok;
        return message(text, caption, buttons, icon);
    }

  private:
    std::set<std::string> reported_;
    std::set<std::string> sessionReported_;
};

// A settings file that could not be written ("Невозможно записать файл <path>", caption "ZEV"):
// said for the first such file of a session only, since a read-only workspace or a full disk
// fails every later write (and the exit's half a dozen files) the same way. The settings stay in
// use for the session.
void reportSettingsWriteFailure(Interaction& ui, const std::filesystem::path& file);

// Shows the wait cursor for the lifetime of the object.
class WaitCursor {
  public:
    explicit WaitCursor(Interaction& ui) : ui_(ui) { ui_.setWaitCursor(true); }
    ~WaitCursor() { ui_.setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    Interaction& ui_;
};

// For headless programs: messages go to stderr, questions get a fixed answer.
class SilentInteraction : public Interaction {
  public:
    Answer message(std::string_view text, std::string_view caption, Buttons buttons,
                   Icon icon) override;
    std::optional<std::string> inputBox(std::string_view, std::string_view,
                                        std::string_view initialText, int) override {
        return std::string(initialText);
    }
    void beep() override {}
    void setWaitCursor(bool) override {}
    bool printToStderr = false;
    Answer defaultAnswer = Answer::Ok;
};

}  // namespace zev
