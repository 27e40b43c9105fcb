// The dose meter's GUI tests: the dose-rate window, its settings dialog and the sound classes.
#include <QApplication>
#include <QTest>

QObject* makeDoseWindowTest();
QObject* makeDoseSettingsDialogTest();
QObject* makeSoundTest();

int main(int argc, char** argv) {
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
