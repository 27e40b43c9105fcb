#include "app/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

#include "app/app_info.h"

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

namespace {

// The first installed family of `candidates`.
QString firstInstalled(const QStringList& candidates) {
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates)
        if (families.contains(c, Qt::CaseInsensitive)) return c;
    return candidates.isEmpty() ? QString() : candidates.front();
}

}  // namespace

void setUpApplication(QApplication& app) {
    initApplicationResources();
    QApplication::setApplicationName(QStringLiteral("ZEV"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZEV"));
    QApplication::setApplicationVersion(QStringLiteral("3.26"));
    QApplication::setOrganizationName(QStringLiteral("zev"));
    // Qt takes the locale from the environment; the program's numbers never do.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    // The system's fonts are unknown here; without a substitute Qt falls back to a font that
    // may lack Cyrillic.
    const QString sans = firstInstalled({QStringLiteral("Liberation Sans"),
                                         QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    const QString mono =
        firstInstalled({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), sans);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitution(QStringLiteral("Fixedsys"), mono);
    QFont f(sans);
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
