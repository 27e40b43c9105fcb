/*
 * Counts the failures GoogleTest holds outside its tests, and reads, drives or photographs
 * widgets. newUnscriptedBoxes() keeps its mark in a static, so its callers share it and a call
 * uses up what it reports. click() and type() go through child(), so a wrong object name ends the
 * program.
 */
#include "support/qt_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>

namespace zev::test {

int unscriptedBoxes() {
    const ::testing::TestResult& r = ::testing::UnitTest::GetInstance()->ad_hoc_test_result();
    int n = 0;
    // Any failure recorded there counts, whatever raised it; other parts add 0.
    for (int i = 0; i < r.total_part_count(); ++i)
        n += r.GetTestPartResult(i).failed();
    return n;
}

int newUnscriptedBoxes() {
    static int seen = 0;
    const int now = unscriptedBoxes();
    const int fresh = now - seen;
    seen = now;
    return fresh;
}

void saveShot(QWidget& w, const QString& name, bool fitFirst) {
    const QString dir = qEnvironmentVariable("ZEV_SHOT_DIR");
    if (dir.isEmpty()) return;
    if (fitFirst) w.adjustSize();
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QStringList itemTexts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList itemTexts(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

void click(QWidget* parent, const char* button) {
    QTest::mouseClick(child<QAbstractButton>(parent, button), Qt::LeftButton);
}

void type(QWidget* parent, const char* field, const QString& text) {
    QLineEdit* e = child<QLineEdit>(parent, field);
    // With everything selected, the first typed character replaces the old text.
    e->selectAll();
    QTest::keyClicks(e, text);
}

}  // namespace zev::test
