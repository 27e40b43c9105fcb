#pragma once
// Controls of the dialogs, named after their control numbers so the tests and the help find them.
#include <QPushButton>

namespace zev {

// A push button "button<id>" with the UTF-8 `text`; Enter does not press it unless it is made the
// dialog's default.
QPushButton* dialogButton(int id, const char* text, QWidget* parent);

}  // namespace zev
