// The Qt interaction port shows the system's boxes as they are asked for.
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/app_setup.h"
#include "platform/ui/qt_interaction.h"

using namespace zev;

namespace {

// Looks through the top-level windows for one of the given type and object name. Hidden ones are
// skipped, so a box that has already closed is not taken for the current one. Returns null if
// there is none.
template <class T>
T* findBox(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w);
            t && t->objectName() == QLatin1String(name) && t->isVisible())
            return t;
    return nullptr;
}

}  // namespace

// The boxes block until they are closed, so each test queues a zero timer first. It fires inside
// the box's own event loop, where the lambda checks the box and closes it, and only then does the
// blocking call return.
class TestInteraction : public QObject {
    Q_OBJECT
  private slots:
    void messageBoxCarriesTextCaptionButtonsAndIcon() {
        struct Case {
            Buttons buttons;
            Icon icon;
            QMessageBox::Icon qtIcon;
            QStringList texts;
            // Index into texts of the button to press, so in the first case 1 presses "&Нет" and
            // the answer must be No.
            int click;
            Answer answer;
        };
        const Case cases[] = {
            {Buttons::YesNo, Icon::Question, QMessageBox::Question, {"&Да", "&Нет"}, 1, Answer::No},
            {Buttons::OkCancel,
             Icon::Exclamation,
             QMessageBox::Warning,
             {"OK", "Отмена"},
             0,
             Answer::Ok},
            {Buttons::YesNoCancel,
             Icon::Stop,
             QMessageBox::Critical,
             {"&Да", "&Нет", "Отмена"},
             2,
             Answer::Cancel},
            {Buttons::Ok, Icon::None, QMessageBox::NoIcon, {"OK"}, 0, Answer::Ok},
        };
        for (const Case& c : cases) {
            QtInteraction ui;
            bool seen = false;
            // Capturing by reference works because message() does not return before the lambda has
            // closed the box, so the locals are still alive.
            QTimer::singleShot(0, [&] {
                auto* box = findBox<QMessageBox>(QtInteraction::kMessageBoxName);
                // A failed QVERIFY returns from the lambda only, not from the test. The seen flag
                // shows whether the lambda got past this point.
                QVERIFY(box);
                seen = true;
                QCOMPARE(box->windowTitle(), QStringLiteral("Предупреждение"));
                // The angle brackets, the ampersand and the trailing blank must arrive unchanged.
                // As rich text, <a.qel> would be taken for a tag and vanish.
                QCOMPARE(box->text(), QStringLiteral("Файл <a.qel> & \"b\"\n "));
                QCOMPARE(box->textFormat(), Qt::PlainText);
                QCOMPARE(box->icon(), c.qtIcon);
                QStringList texts;
                for (QAbstractButton* b : box->buttons())
                    texts << b->text();
                // The order of buttons depends on the platform's style, so each text is looked up
                // rather than compared by position. The count afterwards rules out extra buttons.
                for (const QString& t : c.texts)
                    QVERIFY2(texts.contains(t), qPrintable(t));
                QCOMPARE(texts.size(), c.texts.size());
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == c.texts[c.click]) b->click();
            });
            const Answer a =
                ui.message("Файл <a.qel> & \"b\"\n ", "Предупреждение", c.buttons, c.icon);
            QVERIFY(seen);
            QCOMPARE(int(a), int(c.answer));
        }
    }

    // The system's texts end their lines with LF CR as well as CR LF; each pair is one line
    // break on the screen, as a lone CR or LF is, and only an empty line shows as one.
    void lineEndPairsBreakALineOnce() {
        struct Case {
            const char* text;
            QString shown;
        };
        // In the second case "\n\n\r" is read as a lone LF and then an LF CR pair, which gives two
        // breaks and so one empty line. The last case mixes CR LF, CR and LF, each becoming one
        // break, and keeps the one at the end.
        const Case cases[] = {
            {"  Коэффициенты\n\rнеправильные.\n\rВычисление невозможно!",
             QStringLiteral("  Коэффициенты\nнеправильные.\nВычисление невозможно!")},
            {"A=1 \n\rB=2 \n\n\rконец", QStringLiteral("A=1 \nB=2 \n\nконец")},
            {"раз\r\nдва\rтри\nчетыре\n", QStringLiteral("раз\nдва\nтри\nчетыре\n")},
        };
        for (const Case& c : cases) {
            QtInteraction ui;
            QString shown;
            QTimer::singleShot(0, [&] {
                auto* box = findBox<QMessageBox>(QtInteraction::kMessageBoxName);
                QVERIFY(box);
                // The text is copied out while the box is open, because the box is not available
                // after message() returns.
                shown = box->text();
                box->accept();
            });
            ui.message(c.text, "Предупреждение", Buttons::Ok, Icon::Stop);
            QCOMPARE(shown, c.shown);
        }
    }

    void escapeOnAnOkCancelBoxIsCancel() {
        QtInteraction ui;
        QTimer::singleShot(0, [] {
            auto* box = findBox<QMessageBox>(QtInteraction::kMessageBoxName);
            QVERIFY(box);
            // Sent as a real key press, so it tests which button the box treats as its escape
            // button.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(int(ui.message("?", "Сохранить спектр", Buttons::OkCancel, Icon::Question)),
                 int(Answer::Cancel));
    }

    void inputBoxLimitsTheTextAndReturnsIt() {
        QtInteraction ui;
        QTimer::singleShot(0, [] {
            auto* dlg = findBox<QInputDialog>(QtInteraction::kInputBoxName);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Умножить спектр на коэффициент"));
            QCOMPARE(dlg->labelText(), QStringLiteral("Введите значение множителя"));
            auto* edit = dlg->findChild<QLineEdit*>();
            QVERIFY(edit);
            QCOMPARE(edit->text(), QStringLiteral("0"));
            QCOMPARE(edit->maxLength(), 5);
            // Selecting the initial "0" makes the typed text replace it instead of being added to
            // it.
            edit->selectAll();
            // Nine characters are typed into a field limited to five, so the rest is dropped and
            // "1.234" comes back.
            QTest::keyClicks(edit, "1.2345678");
            dlg->accept();
        });
        auto r =
            ui.inputBox("Введите значение множителя", "Умножить спектр на коэффициент", "0", 5);
        QVERIFY(r);
        QCOMPARE(*r, std::string("1.234"));

        QTimer::singleShot(0, [] {
            if (auto* dlg = findBox<QInputDialog>(QtInteraction::kInputBoxName)) dlg->reject();
        });
        // A cancelled box gives an empty optional, not the initial text "x", so callers can tell
        // Cancel from an entered value.
        QVERIFY(!ui.inputBox("?", "?", "x", -1));
    }

    void waitCursorNests() {
        QtInteraction ui;
        ui.setWaitCursor(true);
        ui.setWaitCursor(true);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ui.setWaitCursor(false);
        // Two requests were made and one released, so the wait cursor must still be there. It goes
        // only with the second release.
        QVERIFY(QApplication::overrideCursor());
        ui.setWaitCursor(false);
        QVERIFY(!QApplication::overrideCursor());
        ui.setWaitCursor(false);  // one too many is harmless
        QVERIFY(!QApplication::overrideCursor());
    }

    // Last: the dialogs of the other tests are made before the translations are in.
    void qtDialogsSpeakRussianAndFallBackQuietly() {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        // A folder without translations makes the call report failure and leaves Qt's own English
        // texts in place, as the next line checks.
        QVERIFY(!installQtTranslations(*app, {QStringLiteral("/nonexistent/translations")}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // Translators stay installed in the application from here on, so a test added after this
        // one would see Russian button texts.
        QVERIFY(installQtTranslations(*app));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"),
                 QStringLiteral("Перейти к:"));
    }
};

// Supplies main() with a QApplication and runs the slots in the order they are declared, which the
// last test relies on.
QTEST_MAIN(TestInteraction)
#include "test_interaction.moc"
