// The dose meter's GUI tests: the dose-rate window, its settings dialog and the sound classes.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "dose_ui_support.h"

namespace zev::test {

int newInteractionFailures() {
    static int seen = 0;
    const int now = ::testing::UnitTest::GetInstance()->ad_hoc_test_result().total_part_count();
    const int fresh = now - seen;
    seen = now;
    return fresh;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void saveShot(QWidget& w, const QString& name) {
    const QByteArray dir = qgetenv("ZEV_SHOT_DIR");
    if (dir.isEmpty()) return;
    w.adjustSize();
    w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace zev::test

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
