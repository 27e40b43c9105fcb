#pragma once
// What every Qt process of the program sets up before its first window: the built-in
// resources (icons, help), the font substitutes for the system's font names, and numbers in
// the C locale.
class QApplication;

namespace zev {

void initApplicationResources();
void setUpApplication(QApplication& app);

}  // namespace zev
