#include "app/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

#include "app/app_info.h"
#include "app/deferring_style.h"

static void initZevResources() {
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(help);
}

namespace zev {

void initApplicationResources() {
    static bool done = false;
    if (done) return;
    done = true;
    initZevResources();
}

void setUpApplication(QApplication& app) {
    initApplicationResources();
    QApplication::setStyle(new DeferringStyle);
    QApplication::setApplicationName(QStringLiteral("ZEV"));
    // No display name: Qt would append it to every window's title, and the frame's caption
    // ("ZEV - [Накопление]") and the message boxes' captions already say what they are.
    QApplication::setApplicationVersion(QStringLiteral("3.26"));
    QApplication::setOrganizationName(QStringLiteral("zev"));
    // Qt takes the locale from the environment; the program's numbers never do.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    // The system's fonts are unknown here; without a substitute Qt falls back to a font that
    // may lack Cyrillic. Each name maps to a list Qt tries in order, the first installed one
    // winning: the same choice as looking the families up here, without making the start-up
    // wait for the whole font list (the start-up prefetch reads it beside the frame).
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                           QStringLiteral("Arial")};
    const QStringList mono{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")};
    QFont::insertSubstitutions(QStringLiteral("Arial Cyr"), sans);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Fixedsys"), mono);
    QFont f(sans.front());
    f.setFamilies(sans);
    f.setPointSize(9);
    app.setFont(f);
    installQtTranslations(app);
}

bool installQtTranslations(QApplication& app, const QStringList& dirs) {
    static QTranslator* installed = nullptr;
    const QStringList where = dirs.isEmpty()
                                  ? QStringList{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                                QStringLiteral("/usr/share/qt6/translations")}
                                  : dirs;
    auto* t = new QTranslator(&app);
    for (const QString& dir : where) {
        if (t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                    QStringLiteral("_"), dir)) {
            if (installed) {
                QCoreApplication::removeTranslator(installed);
                delete installed;
            }
            QCoreApplication::installTranslator(t);
            installed = t;
            return true;
        }
    }
    delete t;
    return false;
}

}  // namespace zev
