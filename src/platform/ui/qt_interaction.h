#pragma once
// The interaction port on Qt widgets: message boxes with the system's exact captions, buttons
// and icons, the input box, the beep and the wait cursor.
#include <QPointer>
#include <QWidget>

#include "platform/interaction.h"

namespace zev {

class QtInteraction : public Interaction {
  public:
    // Boxes are modal to `parent` (the main frame once it exists).
    explicit QtInteraction(QWidget* parent = nullptr) : parent_(parent) {}
    ~QtInteraction() override;

    void setParent(QWidget* parent) { parent_ = parent; }

    Answer message(std::string_view text, std::string_view caption, Buttons buttons,
                   Icon icon) override;
    std::optional<std::string> inputBox(std::string_view prompt, std::string_view caption,
                                        std::string_view initialText, int maxLength) override;
    void beep() override;
    void setWaitCursor(bool on) override;

    // The object names the boxes carry, so scripted GUI tests can find them.
    static constexpr const char* kMessageBoxName = "zevMessageBox";
    static constexpr const char* kInputBoxName = "zevInputBox";

  private:
    QPointer<QWidget> parent_;
    int waitDepth_ = 0;
};

}  // namespace zev
