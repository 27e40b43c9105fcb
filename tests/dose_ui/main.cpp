// The dose meter's GUI tests: the dose-rate window, its settings dialog and the sound classes.
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <ctime>

QObject* makeDoseWindowTest();
QObject* makeDoseSettingsDialogTest();
QObject* makeSoundTest();

int main(int argc, char** argv) {
    // Protocol lines carry the local time of the exposure; pin the zone.
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    QApplication::setFont(font);
    int status = 0;
    for (QObject* test : {makeDoseWindowTest(), makeDoseSettingsDialogTest(), makeSoundTest()}) {
        status |= QTest::qExec(test, argc, argv);
        delete test;
    }
    return status;
}
