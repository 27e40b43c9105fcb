#pragma once
// What every Qt process of the program sets up before its first window: the built-in
// resources (icons, help), the font substitutes for the system's font names, and numbers in
// the C locale.
#include <QStringList>

class QApplication;

namespace zev {

void initApplicationResources();
void setUpApplication(QApplication& app);

// Qt's own Russian texts for its standard dialogs (file, print, colour, page set-up), from the
// first of `dirs` that has them (by default Qt's translations folder). The program speaks
// Russian whatever the user's locale. Without them the dialogs stay in English; returns whether
// they were loaded.
bool installQtTranslations(QApplication& app, const QStringList& dirs = {});

}  // namespace zev
