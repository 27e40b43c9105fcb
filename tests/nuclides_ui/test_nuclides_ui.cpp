/*
 * Exercises the library list dialog, the add dialog and the nuclide editor by clicking their
 * buttons and setting their fields, then checks the widgets, the catalog in memory and the files
 * on disk. Each test runs on a fresh temporary workspace holding two small libraries; tests of the
 * list dialog first call writeList to choose the current one. Questions and messages are answered
 * from a script queued before the click that causes them. Dialogs opened by a click are handled by
 * a whenShown callback, which likewise has to be registered before that click. The editor and add
 * dialog also get tests of their own, built directly without the list.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "nuclides/library_editor.h"
#include "nuclides/library_list.h"
#include "nuclides/nuclide_library.h"
#include "nuclides/ui/library_add_dialog.h"
#include "nuclides/ui/library_editor_dialog.h"
#include "nuclides/ui/library_list_dialog.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "support/qt_test_support.h"
#include "support/scripted_interaction.h"

using namespace zev;
using zev::test::whenShown;

namespace {

// Gives each nuclide a half-life of 2 years and a single line of yield 50. The energies rise by
// 0.2 from one nuclide to the next, so three names get about 0.1, 0.3 and 0.5.
NukLib libraryOf(std::initializer_list<const char*> names) {
    NukLib lib;
    float e = 0.1f;
    for (const char* n : names) {
        Nuk nuk;
        nuk.name = n;
        nuk.halfLife = static_cast<float>(2.0 * kHalfLifeYearUnit);
        nuk.insertLine({e, 50.0f});
        e += 0.2f;
        lib.insert(nuk);
    }
    return lib;
}

// The entries of the list as stored, and the descriptions it shows.
QStringList texts(const QListWidget* list) {
    QStringList out;
    // Reads kEntryRole and not the item's text, because the visible text is the description alone
    // while the role holds the full entry with its path.
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->data(ADNLib::kEntryRole).toString();
    return out;
}

// Builds the stored form of an entry: description, 42 blanks, ">" and path. The blanks are a fixed
// number, not padding to a column, so a longer description moves the ">" to the right.
QString entryText(const char* description, const std::string& path) {
    return QString::fromUtf8(description) + QString(42, QLatin1Char(' ')) + QLatin1Char('>') +
           QString::fromStdString(path);
}

}  // namespace

// Qt Test runs init before and cleanup after each of the other private slots, so no test may count
// on what another one left behind.
class TestNuclidesUi : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void openingShowsTheListAndTheCurrentLibrary();
    void selectingAnEntryLoadsItsLibraryAndADoubleClickCloses();
    void addingANewLibraryOpensTheEditorAndAcceptingCreatesIt();
    void cancellingTheAddDialogAddsNothing();
    void removingAnEntrySelectsItsNeighbour();
    void anEditCancelledIsDroppedAndOneAcceptedIsWritten();
    void aFailedWriteIsReported();

    void editorOnAnEmptyLibrary();
    void editorNuclidesAndHalfLifeUnits();
    void editorLines();
    void editorFieldsAdmitOnlyNumberCharacters();
    void addDialogBrowsesWithTheLibraryFilter();
    void browsingToANewFileAsksBeforeCreatingItAndAddsTheExtension();

  private:
    void writeLibrary(const std::string& name, const NukLib& lib);
    void writeList(int current);
    std::unique_ptr<ADNLib> makeDialog();

    // Owns the workspace folder; QTemporaryDir deletes it from disk when the pointer is reset or
    // replaced.
    std::unique_ptr<QTemporaryDir> dir_;
    Paths paths_;
    std::unique_ptr<test::ScriptedInteraction> ui_;
    std::unique_ptr<LibraryCatalog> catalog_;
    // Topic numbers received by the help callbacks, in order of the calls: 95 comes from the list
    // dialog and 96 from the editor.
    QList<int> help_;
};

// The order matters: paths_ is derived from the new folder, the catalog is built on paths_, and
// the libraries are saved into that workspace. main.nlb gets two nuclides and natural.nlb three,
// so a count is enough to tell which one is loaded.
void TestNuclidesUi::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    paths_ = Paths::fromWorkspace(dir_->path().toStdString());
    ui_ = std::make_unique<test::ScriptedInteraction>();
    catalog_ = std::make_unique<LibraryCatalog>(paths_);
    help_.clear();
    writeLibrary("main.nlb", libraryOf({"Cs-137", "K-40"}));
    writeLibrary("natural.nlb", libraryOf({"Ra-226", "Th-232", "U-235"}));
}

void TestNuclidesUi::cleanup() {
    // Has to precede the check below, since QVERIFY2 returns from cleanup when it fails. The fault
    // set by aFailedWriteIsReported would then still be in force while the next init saves its
    // libraries.
    setWriteFaultForTesting(std::nullopt);
    QVERIFY2(ui_->allAnswersUsed(), "a scripted answer was not used");
    catalog_.reset();
    dir_.reset();
}

void TestNuclidesUi::writeLibrary(const std::string& name, const NukLib& lib) {
    // A failure here returns from this helper only; the test is marked as failed, but the caller
    // goes on with its next statement.
    QVERIFY(saveLibrary(paths_.workspace / name, lib));
}

// The index counts from 0: 0 makes main.nlb current and 1 natural.nlb. Entries are written as
// "description>path" without the 42 blanks, which the tests expect to see only in the entries held
// by the dialog.
void TestNuclidesUi::writeList(int current) {
    Profile ini = Profile::load(paths_.iniPath);
    ini.setString("NukLib", "num_lib", "2");
    ini.setString("NukLib", "currentlib", std::to_string(current));
    ini.setString("nuklib", "lib0 ", "Основная>main.nlb");
    ini.setString("nuklib", "lib1 ", "Природные>natural.nlb");
    QVERIFY(ini.save(paths_.iniPath));
}

// The dialog works on the fixture's own catalog and script, so tests can look at catalog_ after a
// click. It must be destroyed before cleanup resets the catalog, which holds as long as the tests
// keep it in a local variable.
std::unique_ptr<ADNLib> TestNuclidesUi::makeDialog() {
    ADNLib::Hooks hooks;
    hooks.help = [this](int c) { help_ << c; };
    hooks.initialDirectory = QString::fromStdString(paths_.programDir.string());
    return std::make_unique<ADNLib>(*catalog_, *ui_, hooks);
}

void TestNuclidesUi::openingShowsTheListAndTheCurrentLibrary() {
    writeList(1);
    auto dlg = makeDialog();
    dlg->show();
    QCOMPARE(dlg->windowTitle(), QString::fromUtf8("Библиотеки нуклидов"));
    QCOMPARE(texts(dlg->entryList()), (QStringList{entryText("Основная", "main.nlb"),
                                                   entryText("Природные", "natural.nlb")}));
    QCOMPARE(test::itemTexts(dlg->entryList()),
             (QStringList{QString::fromUtf8("Основная"), QString::fromUtf8("Природные")}));
    QCOMPARE(dlg->entryList()->currentRow(), 1);
    QCOMPARE(dlg->pathField()->text(), QStringLiteral("natural.nlb"));
    // Three nuclides means natural.nlb was loaded; main.nlb would give two.
    QCOMPARE(catalog_->library().count(), size_t(3));
    dlg->button(106)->click();
    QCOMPARE(help_, QList<int>{95});

    // Each opening reads the list again: an entry chosen and left by closing the window in
    // another way is not kept.
    dlg->entryList()->setCurrentRow(0);
    // Rejecting leaves currentlib at 1 in the profile, whereas closing by a double click stores
    // the new index, as the next test checks.
    dlg->reject();
    dlg->show();
    QCOMPARE(dlg->entryList()->currentRow(), 1);
}

void TestNuclidesUi::selectingAnEntryLoadsItsLibraryAndADoubleClickCloses() {
    writeList(1);
    auto dlg = makeDialog();
    dlg->show();
    // Changing the row from code is enough to load the library; no click or confirmation is
    // involved.
    dlg->entryList()->setCurrentRow(0);
    QCOMPARE(catalog_->library().count(), size_t(2));
    QCOMPARE(catalog_->library().at(0).name, std::string("Cs-137"));
    QCOMPARE(dlg->pathField()->text(), QStringLiteral("main.nlb"));

    // The window has to be on screen before the item's rectangle is asked for and mouse events are
    // sent to it.
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const QRect r = dlg->entryList()->visualItemRect(dlg->entryList()->item(0));
    // Item views take mouse events on their viewport, and visualItemRect is given in the
    // viewport's coordinates. The single click first makes the item the pressed one, which the
    // view expects before it reports a double click on it.
    QTest::mouseClick(dlg->entryList()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(dlg->entryList()->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    // writeList stored 1, so 0 shows that the choice was written; the default -1 would show a
    // missing key.
    QCOMPARE(Profile::load(paths_.iniPath).getInt("NukLib", "currentlib", -1), 0);
}

void TestNuclidesUi::addingANewLibraryOpensTheEditorAndAcceptingCreatesIt() {
    writeList(0);
    auto dlg = makeDialog();
    dlg->show();
    const std::filesystem::path file = paths_.workspace / "own.nlb";
    // The checks inside the callbacks run only if the dialogs appear. Without these flags a dialog
    // that never opened would go unnoticed at this point.
    bool addShown = false, editorShown = false;
    whenShown<ADNLibAd>([&](ADNLibAd* add) {
        addShown = true;
        // It starts with the selected entry.
        QCOMPARE(add->descriptionField()->text(), QString::fromUtf8("Основная"));
        QCOMPARE(add->pathField()->text(), QStringLiteral("main.nlb"));
        add->descriptionField()->setText(QString::fromUtf8("Собственная"));
        add->pathField()->setText(QString::fromStdString(file.string()));
        // Registered while the add dialog is still open, because accepting it with button103 opens
        // the editor before that click returns.
        whenShown<ADNLibEd>([&](ADNLibEd* ed) {
            editorShown = true;
            QCOMPARE(ed->nuclideBox()->count(), 0);
            // The nuclide goes in before its line, since the editor does not enable button 109
            // while the library is empty. The half-life of 30 is in years, the unit selected when
            // the editor opens.
            ed->nuclideBox()->setEditText(QStringLiteral("Cs-137"));
            ed->halfLifeField()->setText(QStringLiteral("30"));
            ed->button(105)->click();
            ed->lineBox()->setEditText(QStringLiteral("0.6617"));
            ed->yieldField()->setText(QStringLiteral("85.1"));
            ed->button(109)->click();
            ed->button(111)->click();
        });
        add->findChild<QPushButton*>(QStringLiteral("button103"))->click();
    });
    // Returns only after the add dialog and the editor have closed, so the results can be checked
    // right away without waiting.
    dlg->button(102)->click();
    QVERIFY(addShown);
    QVERIFY(editorShown);

    QCOMPARE(dlg->entryList()->count(), 3);
    QCOMPARE(dlg->entryList()->currentItem()->data(ADNLib::kEntryRole).toString(),
             entryText("Собственная", file.string()));
    QCOMPARE(dlg->pathField()->text(), QString::fromStdString(file.string()));
    // The list was saved with the new entry, and the file made from the accepted editor.
    const Profile ini = Profile::load(paths_.iniPath);
    QCOMPARE(ini.getInt("NukLib", "num_lib", -1), 3);
    NukLib written;
    QVERIFY(loadLibrary(file, written, nullptr));
    QCOMPARE(written.count(), size_t(1));
    QCOMPARE(written.at(0).name, std::string("Cs-137"));
    // The field's 30 years are stored multiplied by the year unit. The cast to float matches the
    // type of the member, so the comparison is between equally rounded values.
    QCOMPARE(written.at(0).halfLife, static_cast<float>(30 * kHalfLifeYearUnit));
    QCOMPARE(written.lineCount(0), size_t(1));
    QCOMPARE(written.line(0, 0).lineEnergy, 0.6617f);
}

void TestNuclidesUi::cancellingTheAddDialogAddsNothing() {
    writeList(0);
    auto dlg = makeDialog();
    dlg->show();
    whenShown<ADNLibAd>([](ADNLibAd* add) {
        add->pathField()->setText(QStringLiteral("x.nlb"));
        // Button numbers belong to one dialog: 105 cancels here but adds a nuclide in the editor,
        // and 103 accepts here but opens the editor from the list.
        add->findChild<QPushButton*>(QStringLiteral("button105"))->click();
    });
    dlg->button(102)->click();
    QCOMPARE(dlg->entryList()->count(), 2);
    QCOMPARE(catalog_->list().size(), size_t(2));
}

void TestNuclidesUi::removingAnEntrySelectsItsNeighbour() {
    writeList(1);
    auto dlg = makeDialog();
    dlg->show();
    // Each removal asks once and takes one scripted answer. After No both entries stay, and the
    // same click can be repeated with Yes.
    ui_->expectMessage(Answer::No);
    dlg->button(104)->click();
    QCOMPARE(dlg->entryList()->count(), 2);

    ui_->expectMessage(Answer::Yes);
    dlg->button(104)->click();
    QCOMPARE(QString::fromStdString(ui_->calls().back().text),
             QString::fromUtf8("Удалить библиотеку из списка ?"));
    QCOMPARE(texts(dlg->entryList()), QStringList{entryText("Основная", "main.nlb")});
    // The removed entry was the last one, at row 1, so the selection falls to row 0 and main.nlb
    // with its two nuclides is loaded in its place.
    QCOMPARE(dlg->entryList()->currentRow(), 0);
    QCOMPARE(dlg->pathField()->text(), QStringLiteral("main.nlb"));
    QCOMPARE(catalog_->library().count(), size_t(2));
    // Removal takes the entry out of the list only; the library's file stays on disk.
    QVERIFY(std::filesystem::exists(paths_.workspace / "natural.nlb"));

    ui_->expectMessage(Answer::Yes);
    dlg->button(104)->click();
    // With the last entry gone there is no neighbour to select, so the path field and the library
    // in memory are both emptied.
    QCOMPARE(dlg->entryList()->count(), 0);
    QCOMPARE(dlg->pathField()->text(), QString());
    QVERIFY(catalog_->library().empty());
}

void TestNuclidesUi::anEditCancelledIsDroppedAndOneAcceptedIsWritten() {
    writeList(1);
    auto dlg = makeDialog();
    dlg->show();
    const auto original = readFileBytes(paths_.workspace / "natural.nlb");
    // Cancelling has to come first, because accepting changes the file. The second pass finds
    // Ra-226 at the front again, which also proves that the cancelled removal left nothing behind.
    for (const bool accept : {false, true}) {
        // Answers the question the editor asks when button 106 removes a nuclide; the list dialog
        // hands its interaction on to the editor.
        ui_->expectMessage(Answer::Yes);
        whenShown<ADNLibEd>([accept](ADNLibEd* ed) {
            QCOMPARE(ed->nuclideBox()->currentText(), QStringLiteral("Ra-226"));
            ed->button(106)->click();  // removes Ra-226 from the library in memory
            QCOMPARE(ed->nuclideBox()->count(), 2);
            ed->button(accept ? 111 : 112)->click();
        });
        dlg->button(103)->click();
        if (!accept) {
            QCOMPARE(catalog_->library().count(), size_t(3));
            QCOMPARE(readFileBytes(paths_.workspace / "natural.nlb"), original);
        }
    }
    NukLib written;
    QVERIFY(loadLibrary(paths_.workspace / "natural.nlb", written, nullptr));
    // Three nuclides less one: only the accepted pass counts, and Th-232 moves up to the first
    // place.
    QCOMPARE(written.count(), size_t(2));
    QCOMPARE(written.at(0).name, std::string("Th-232"));
}

void TestNuclidesUi::aFailedWriteIsReported() {
    writeList(0);
    auto dlg = makeDialog();
    dlg->show();
    const auto original = readFileBytes(paths_.workspace / "main.nlb");
    whenShown<ADNLibEd>([](ADNLibEd* ed) {
        // Adds a nuclide so that the data to be written differ from the file. Otherwise the final
        // comparison of bytes could not tell a kept file from a rewritten one.
        ed->nuclideBox()->setEditText(QStringLiteral("Co-60"));
        ed->button(105)->click();
        // Set only now, just before accepting, so that the fault meets the write caused by button
        // 111 and none of the earlier steps.
        setWriteFaultForTesting(3);
        ed->button(111)->click();
    });
    ui_->expectMessage();
    dlg->button(103)->click();
    const auto msgs = ui_->messages();
    QCOMPARE(msgs.size(), size_t(1));
    QCOMPARE(QString::fromStdString(msgs[0].text), QString::fromUtf8("Невозможно записать файл"));
    QCOMPARE(QString::fromStdString(msgs[0].caption), QString::fromUtf8("Библиотеки нуклидов"));
    QCOMPARE(readFileBytes(paths_.workspace / "main.nlb"), original);
}

void TestNuclidesUi::editorOnAnEmptyLibrary() {
    NukLib lib;
    // The editor changes the library it is given at once: the checks below see the new nuclide in
    // lib although the editor is never accepted.
    ADNLibEd ed(lib, *ui_, [this](int c) { help_ << c; });
    QCOMPARE(ed.windowTitle(), QString::fromUtf8("Редактор нуклидов"));
    QVERIFY(ed.yearsButton()->isChecked());
    QVERIFY(ed.button(105)->isEnabled());
    // Nothing to remove, and no nuclide to take a line.
    QVERIFY(!ed.button(106)->isEnabled());
    QVERIFY(!ed.button(109)->isEnabled());
    QVERIFY(!ed.button(110)->isEnabled());
    QCOMPARE(ed.halfLifeField()->text(), QString());

    // A blank name adds nothing; inner blanks become "_" so the file keeps one word.
    ed.nuclideBox()->setEditText(QStringLiteral("   "));
    ed.button(105)->click();
    QVERIFY(lib.empty());
    // The outer blanks are cut off and the inner one is replaced, so " Co 60 " is stored and shown
    // as "Co_60".
    ed.nuclideBox()->setEditText(QStringLiteral(" Co 60 "));
    ed.button(105)->click();
    QCOMPARE(lib.count(), size_t(1));
    QCOMPARE(lib.at(0).name, std::string("Co_60"));
    QCOMPARE(ed.nuclideBox()->currentText(), QStringLiteral("Co_60"));
    QVERIFY(ed.button(106)->isEnabled());
    QVERIFY(ed.button(109)->isEnabled());
    // The new nuclide has no lines yet, so a line can be added but there is none to remove.
    QVERIFY(!ed.button(110)->isEnabled());
    ed.button(113)->click();
    QCOMPARE(help_, QList<int>{96});
}

void TestNuclidesUi::editorNuclidesAndHalfLifeUnits() {
    NukLib lib = libraryOf({"Cs-137", "K-40"});
    lib.at(1).halfLife = static_cast<float>(1e10 * kHalfLifeYearUnit);
    ADNLibEd ed(lib, *ui_);
    QCOMPARE(test::itemTexts(ed.nuclideBox()), (QStringList{"Cs-137", "K-40"}));
    // Numbers are padded with blanks to nine characters, here one digit and eight blanks.
    QCOMPARE(ed.halfLifeField()->text(), QStringLiteral("2        "));

    // A half-life that needs an exponent is shown without "+".
    ed.nuclideBox()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the user,
    // so the test emits it by hand. The same holds for the line box.
    emit ed.nuclideBox()->activated(1);
    // One character shorter than the other values: "1e+10" padded to nine characters loses its "+"
    // and keeps the four blanks.
    QCOMPARE(ed.halfLifeField()->text(), QStringLiteral("1e10    "));

    // Typing a new name empties the half-life field for it.
    QTest::keyClicks(ed.nuclideBox()->lineEdit(), QStringLiteral("x"));
    QCOMPARE(ed.halfLifeField()->text(), QString());

    // A duplicate name is added again; 30 years entered, shown in days.
    ed.nuclideBox()->setEditText(QStringLiteral("Cs-137"));
    ed.halfLifeField()->setText(QStringLiteral("30"));
    ed.button(105)->click();
    QCOMPARE(lib.count(), size_t(3));
    // The box goes to the first entry of that name, index 0 with 2 years, while the new record is
    // stored after it at index 1. Index 1 is therefore selected by hand to see the 30 years.
    QCOMPARE(ed.nuclideBox()->currentIndex(), 0);
    ed.nuclideBox()->setCurrentIndex(1);
    emit ed.nuclideBox()->activated(1);
    QCOMPARE(lib.at(1).halfLife, static_cast<float>(30 * kHalfLifeYearUnit));
    QCOMPARE(ed.halfLifeField()->text(), QStringLiteral("30       "));
    ed.daysButton()->click();
    // 10927.5 / 30 gives 364.25 days to the year; this text changes if the ratio of the two units
    // does.
    QCOMPARE(ed.halfLifeField()->text(), QStringLiteral("10927.5  "));
    ed.yearsButton()->click();
    QCOMPARE(ed.halfLifeField()->text(), QStringLiteral("30       "));

    // Removing asks first.
    ui_->expectMessage(Answer::No);
    ed.button(106)->click();
    QCOMPARE(lib.count(), size_t(3));
    ui_->expectMessage(Answer::Yes);
    ed.button(106)->click();
    QCOMPARE(QString::fromStdString(ui_->calls().back().caption),
             QString::fromUtf8("Удалить нуклид"));
    QCOMPARE(lib.count(), size_t(2));
    QCOMPARE(test::itemTexts(ed.nuclideBox()), (QStringList{"Cs-137", "K-40"}));
}

void TestNuclidesUi::editorLines() {
    NukLib lib = libraryOf({"Eu-152"});
    ADNLibEd ed(lib, *ui_);
    QCOMPARE(test::itemTexts(ed.lineBox()), QStringList{"0.1000   "});
    QCOMPARE(ed.yieldField()->text(), QStringLiteral("50.0000  "));

    ed.lineBox()->setEditText(QStringLiteral("1.408"));
    ed.yieldField()->setText(QStringLiteral("20.87"));
    ed.button(109)->click();
    ed.lineBox()->setEditText(QStringLiteral("0.344"));
    ed.yieldField()->setText(QStringLiteral("26.5"));
    ed.button(109)->click();
    // Lines are kept in ascending order of energy whatever the order of entry: 0.344 was added
    // last but lands between 0.1 and 1.408, and becomes the current line at index 1.
    QCOMPARE(test::itemTexts(ed.lineBox()), (QStringList{"0.1000   ", "0.3440   ", "1.4080   "}));
    QCOMPARE(ed.lineBox()->currentIndex(), 1);
    QCOMPARE(ed.yieldField()->text(), QStringLiteral("26.5000  "));

    ed.lineBox()->setCurrentIndex(2);
    emit ed.lineBox()->activated(2);
    QCOMPARE(ed.yieldField()->text(), QStringLiteral("20.8700  "));
    // Typing alters the text of the energy, so the yield of 20.87 no longer belongs to it and is
    // cleared. The removal that follows still takes the 1.4080 line.
    QTest::keyClicks(ed.lineBox()->lineEdit(), QStringLiteral("5"));
    QCOMPARE(ed.yieldField()->text(), QString());

    ui_->expectMessage(Answer::Yes);
    ed.button(110)->click();
    QCOMPARE(QString::fromStdString(ui_->calls().back().text),
             QString::fromUtf8("Удалить линию из списка ?"));
    QCOMPARE(test::itemTexts(ed.lineBox()), (QStringList{"0.1000   ", "0.3440   "}));
    QCOMPARE(lib.lineCount(0), size_t(2));

    // Without lines nothing is offered for removal.
    ui_->expectMessage(Answer::Yes);
    ui_->expectMessage(Answer::Yes);
    ed.button(110)->click();
    ed.button(110)->click();
    QVERIFY(!ed.button(110)->isEnabled());
    QCOMPARE(ed.yieldField()->text(), QString());
    // The nuclide itself is still there, so it can take a new line.
    QVERIFY(ed.button(109)->isEnabled());
}

void TestNuclidesUi::editorFieldsAdmitOnlyNumberCharacters() {
    NukLib lib = libraryOf({"Cs-137"});
    ADNLibEd ed(lib, *ui_);
    for (QLineEdit* field : {ed.halfLifeField(), ed.yieldField()}) {
        field->clear();
        // "+", "," and "x" are dropped one by one, while digits, ".", "-", the blank and both
        // cases of "e" stay.
        QTest::keyClicks(field, QStringLiteral("1+2.5e-3 E,x"));
        // insert puts text in without key events, so the filter has to work for that way of entry
        // as well.
        field->insert(QString::fromUtf8("ё"));
        QCOMPARE(field->text(), QStringLiteral("12.5e-3 E"));
        QCOMPARE(field->maxLength(), 39);
    }
}

void TestNuclidesUi::addDialogBrowsesWithTheLibraryFilter() {
    QString caption, filter, directory;
    // The callback captures this variable by reference, so changing it between two calls of browse
    // makes the same dialog see first a chosen file and then a cancelled choice.
    std::optional<QString> answer = QStringLiteral("/data/libs/extra.nlb");
    ADNLibAd add(
        QStringLiteral("d"), QStringLiteral("p"),
        [&](const QString& c, const QString& f, const QString& d) {
            caption = c;
            filter = f;
            directory = d;
            return answer;
        },
        QStringLiteral("/work/space"));
    QCOMPARE(add.windowTitle(), QString::fromUtf8("Библиотека нуклидов"));
    add.browse();
    // Each filter is a caption and a pattern separated by "|", and the string ends with one more
    // "|".
    QCOMPARE(filter,
             QString::fromUtf8("Файлы библиотек нуклидов (*.nlb)|*.nlb|Все файлы (*.*)|*.*|"));
    QCOMPARE(directory, QStringLiteral("/work/space"));
    QCOMPARE(add.path(), QStringLiteral("/data/libs/extra.nlb"));
    answer.reset();  // cancelled: the field stays
    add.browse();
    QCOMPARE(add.path(), QStringLiteral("/data/libs/extra.nlb"));
    QCOMPARE(add.description(), QStringLiteral("d"));
}

void TestNuclidesUi::browsingToANewFileAsksBeforeCreatingItAndAddsTheExtension() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.nlb"));
    // The content need not be a valid library, as browsing accepts the file because it exists.
    QVERIFY(writeFileAtomic(existing.toStdString(), "x"));
    struct Case {
        QString typed;
        std::optional<Answer> question;  // none: no question is asked
        QString field;                   // what the path field holds afterwards
    };
    const QString fresh = dir.filePath(QStringLiteral("fresh.nlb"));
    // Typing "old" gives old.nlb without a question, so the extension is added before the file is
    // looked for. Answering No leaves the field at its initial "p". The third case must not create
    // fresh.nlb, or the fourth would find it and ask nothing.
    const Case cases[] = {
        {existing, std::nullopt, existing},
        {dir.filePath(QStringLiteral("old")), std::nullopt, existing},
        {dir.filePath(QStringLiteral("fresh")), Answer::Yes, fresh},
        {fresh, Answer::No, QStringLiteral("p")},
    };
    for (const Case& k : cases) {
        // New for each case, so the message count starts at 0; declared before the dialog, which
        // is given its address and so is destroyed first.
        test::ScriptedInteraction ui;
        if (k.question) ui.expectMessage(*k.question);
        ADNLibAd add(
            QStringLiteral("d"), QStringLiteral("p"),
            [&](const QString&, const QString&, const QString&) {
                return std::optional<QString>(k.typed);
            },
            dir.path());
        add.setInteraction(&ui);
        add.browse();
        QCOMPARE(add.path(), k.field);
        QCOMPARE(ui.messageCount(), k.question ? 1 : 0);
        if (k.question) {
            // The question names the full path with its extension and native separators, even when
            // only "fresh" was typed.
            QCOMPARE(ui.messages()[0].text, "Файл " +
                                                QDir::toNativeSeparators(fresh).toStdString() +
                                                " не существует.\nСоздать новый файл?");
            QCOMPARE(ui.messages()[0].caption, std::string("Библиотека нуклидов"));
            QCOMPARE(ui.messages()[0].buttons, Buttons::YesNo);
        }
    }
    QVERIFY(!QFileInfo::exists(fresh));  // the library's file is made when the editor accepts
}

// Supplies main with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestNuclidesUi)
#include "test_nuclides_ui.moc"
