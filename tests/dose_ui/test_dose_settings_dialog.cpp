/*
 * Drives the settings dialog through its real widgets, found by object name, and checks what
 * reaches the INI file and the shared DoseState. Each test starts with an empty temporary
 * directory, a default state and a fresh message script, and cleanup demands that every scripted
 * answer was used. The `set` button stores texts and values together, while a radio button changes
 * the state at once. The moc include at the end is needed because the Q_OBJECT class is declared
 * in a source file.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "dose/dose_state.h"
#include "dose/ui/dose_settings_dialog.h"
#include "dose_ui_support.h"
#include "platform/profile.h"
#include "support/scripted_interaction.h"

namespace zev::test {

class DoseSettingsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::filesystem::path ini_;
    DoseState state_;
    ScriptedInteraction ui_;
    // Becomes null when the dialog is destroyed, so a test can wait for that, and cleanup can
    // delete whatever is left without deleting twice.
    QPointer<ADNasDoza> dialog_;

    ADNasDoza& open() {
        dialog_ = new ADNasDoza(state_, ini_, ui_);
        dialog_->show();
        return *dialog_;
    }
    // Needs an open dialog. A wrong name or widget type ends the whole run through qFatal, where a
    // null pointer would crash later with no hint of the control.
    template <class W>
    W* child(const char* name) {
        W* w = dialog_->findChild<W*>(QLatin1StringView(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    void type(const char* field, const QString& text) {
        QLineEdit* e = child<QLineEdit>(field);
        // Selecting first makes the keys replace the text shown; otherwise they would be added to
        // the old value.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void click(const char* button) {
        QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton);
    }
    // Loads the file afresh on each call. The `<missing>` default tells an absent key from one
    // stored empty.
    std::string iniValue(const char* key) {
        return Profile::load(ini_).getString("doza", key, "<missing>");
    }

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        ini_ = std::filesystem::path(dir_->path().toStdString()) / "ZEV.INI";
        state_ = DoseState{};
        ui_ = ScriptedInteraction{};
        newUnscriptedBoxes();
    }
    void cleanup() {
        delete dialog_.data();
        QCOMPARE(newUnscriptedBoxes(), 0);
        QVERIFY(ui_.allAnswersUsed());
    }

    void showsTheFileValuesAndTheCurrentMode() {
        writeBytes(ini_, "[doza]\r\nkdoza=70\r\nDelta1=0.5\r\nLimD=12.25\r\nBatFlag=0\r\n");
        state_.ChannelMode = DoseState::kModeChannelIIOnly;
        state_.kdoza = 1.0;  // the dialog reads the file, not the state
        open();
        saveShot(*dialog_, QStringLiteral("doza_settings"));
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("Настройки дозиметрии"));
        QVERIFY(!dialog_->isModal());
        QCOMPARE(child<QLineEdit>("kdoza")->text(), QStringLiteral("  70.000"));
        QCOMPARE(child<QLineEdit>("k2doza")->text(), QStringLiteral("   2.000"));
        QCOMPARE(child<QLineEdit>("LimD")->text(), QStringLiteral("  12.250"));
        QCOMPARE(child<QLineEdit>("Delta1")->text(), QStringLiteral("0.500"));
        QCOMPARE(child<QLineEdit>("Delta2")->text(), QStringLiteral("100.000"));
        QVERIFY(!child<QCheckBox>("BatFlag")->isChecked());
        QVERIFY(child<QRadioButton>("onlyII")->isChecked());
        QVERIFY(child<QPushButton>("set")->isDefault());
    }

    void setStoresTheTextsAsTypedAndTheirValues() {
        open();
        type("LimA", QStringLiteral("3.5e2"));
        type("kdoza", QStringLiteral("abc"));
        type("Delta2", QStringLiteral("90"));
        // With no file the box starts checked, so one click clears it and 0 is stored.
        click("BatFlag");  // off
        click("set");
        QCOMPARE(iniValue("LimA"), std::string("3.5e2"));
        QCOMPARE(iniValue("kdoza"), std::string("abc"));
        QCOMPARE(iniValue("Delta2"), std::string("90"));
        QCOMPARE(iniValue("BatFlag"), std::string("0"));
        // Untouched fields are stored as shown (the reader trims the leading blank of "%8.3f").
        QCOMPARE(iniValue("LimB"), std::string("200.000"));
        QCOMPARE(state_.LimA, 350.0);
        QCOMPARE(state_.kdoza, 0.0);
        QCOMPARE(state_.Delta2, 90.0);
        QVERIFY(!state_.BatteryPollAtHighDose);
        // The dialog is destroyed from the event loop and not inside the click, so the check has
        // to wait.
        QTRY_VERIFY(dialog_.isNull());
    }

    void aRadioButtonTakesEffectAtOnceAndCancelKeepsIt() {
        open();
        QVERIFY(child<QRadioButton>("both")->isChecked());
        click("onlyII");
        QCOMPARE(state_.ChannelMode, DoseState::kModeChannelIIOnly);
        click("onlyI");
        QCOMPARE(state_.ChannelMode, DoseState::kModeChannelIOnly);
        type("kdoza", QStringLiteral("5"));
        click("cancel");
        QCOMPARE(state_.ChannelMode, DoseState::kModeChannelIOnly);
        // The typed 5 is dropped and the default coefficient stays; only the radio button's choice
        // outlives the cancel.
        QCOMPARE(state_.kdoza, 67.068);
        QVERIFY(!std::filesystem::exists(ini_));
        QTRY_VERIFY(dialog_.isNull());
    }

    void everyCommandMakesItsOwnInstance() {
        QPointer<ADNasDoza> first = new ADNasDoza(state_, ini_, ui_);
        // Written after the first dialog has read its values: that one keeps the default 2.000,
        // and the one opened next shows 3.000.
        writeBytes(ini_, "[doza]\r\nk2doza=3\r\n");
        open();
        QVERIFY(first.data() != dialog_.data());
        QCOMPARE(first->findChild<QLineEdit*>(QStringLiteral("k2doza"))->text(),
                 QStringLiteral("   2.000"));
        QCOMPARE(child<QLineEdit>("k2doza")->text(), QStringLiteral("   3.000"));
        delete first.data();
    }

    void aSettingsFileThatCannotBeWrittenIsReported() {
        // The parent directory does not exist, which makes the write fail. The path has to change
        // before open() hands it to the dialog.
        ini_ = std::filesystem::path(dir_->path().toStdString()) / "missing" / "ZEV.INI";
        open();
        type("LimB", QStringLiteral("250"));
        ui_.expectMessage(Answer::Ok);
        click("set");
        QCOMPARE(ui_.messageCount(), 1);
        QCOMPARE(ui_.messages()[0].text, "Невозможно записать файл " + ini_.string());
        QCOMPARE(ui_.messages()[0].caption, std::string("ZEV"));
        // The values are in use all the same.
        QCOMPARE(state_.LimB, 250.0);
    }
};

}  // namespace zev::test

// The caller owns the returned object; the runner deletes it after executing its slots.
QObject* makeDoseSettingsDialogTest() {
    return new zev::test::DoseSettingsDialogTest;
}

#include "test_dose_settings_dialog.moc"
