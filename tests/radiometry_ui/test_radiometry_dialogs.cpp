/*
 * Drives the radiometry result window, the mode dialog and the materials dialog through their
 * widgets, found by object name, and checks what they show, return and write to "mater.dat". Each
 * test starts in an empty temporary directory with a fresh ScriptedInteraction, and cleanup fails
 * it if a scripted answer was left unused. Tests that pass from one window to the next install a
 * lambda as the editor, so no second dialog has to be operated. The expected fluxes are computed
 * here from a flat spectrum of 767 counts below 3 MeV in 10 s.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include "platform/codepage.h"
#include "platform/numbers.h"
#include "radiometry/ui/material_dialog.h"
#include "radiometry/ui/radiometry_mode_dialog.h"
#include "radiometry/ui/radiometry_window.h"
#include "spectrum/spectrum_record.h"
#include "support/qt_test_support.h"
#include "support/scripted_interaction.h"

namespace zev::test {

namespace {

constexpr double kPi = std::numbers::pi;

// "mater.dat" as the program keeps it: CP1251 with CR LF.
void writeMaterDat(const std::filesystem::path& path, const std::string& utf8) {
    // The CR is added after the conversion, and the file is opened in binary mode so that the
    // stream does not translate line ends a second time.
    std::string dos;
    for (char c : utf8ToCp1251(utf8)) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    // The temporary stream closes at the end of this statement, so the contents are on file before
    // a window reads them.
    std::ofstream(path, std::ios::binary) << dos;
}

// Reverses writeMaterDat: CRs are dropped, so tests can compare with text that has plain "\n" line
// ends.
std::string readUtf8(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text;
    for (char c : cp1251ToUtf8(s.str()))
        if (c != '\r') text += c;
    return text;
}

// 1024 channels on 0..4 MeV with one count each: 767 counts below 3 MeV, in 10 s.
Frame_qel flatSpectrum() {
    Frame_qel f(1024, Repers{}, 0);
    std::fill(f.displayCounts.begin(), f.displayCounts.end(), 1);
    f.liveTime = 10;
    return f;
}
// 3 MeV falls at channel 1023 * 3 / 4 = 767.25, which leaves channels 0 to 766 with one count
// each.
constexpr double kCountsBelow3MeV = 767.0;

// Follows the nine fixed lines of a file. Layer indices count from 0 in this order, so 2 is water.
const char* kLeadAndIron = "Свинец=1.25\nЖелезо=0.577\nВода=0.0857\n";

}  // namespace

class RadiometryDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Only the path is set by init; the file does not exist until a test or a window writes it.
    std::filesystem::path mater_;
    ScriptedInteraction ui_;
    // Shared by the tests and not rebuilt by init, so a test that changed it would affect those
    // after it.
    Frame_qel spectrum_ = flatSpectrum();

  private slots:
    // Qt Test calls this before each test function and again for each data row. Replacing dir_
    // deletes the previous directory with its "mater.dat", so settings cannot leak from one row to
    // the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        mater_ = std::filesystem::path(dir_->path().toStdString()) / "mater.dat";
        ui_ = ScriptedInteraction{};
        newUnscriptedBoxes();
    }
    // Runs after each test function or row. A scripted message that never came up leaves its
    // answer unused and fails the test here, even if the test itself did not count messages.
    void cleanup() {
        QCOMPARE(newUnscriptedBoxes(), 0);
        QVERIFY(ui_.allAnswersUsed());
    }

    void resultWindowShowsTheFluxOfTheFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("flux");
        // Items: geometry and layer materials; radius; surfaces 0, 1, 2; thickness of layers
        // 3, 1, 2; distance; the materials.
        const double q2 = kCountsBelow3MeV / 2 / 10;  // S = 2
        // The surfaces differ on purpose of the check: the point uses surface 0 and gets 767 / 2 /
        // 10 = 38.35, the plane uses surface 1 and gets 76.7, so a mixed-up index shows in the
        // flux.
        const double q1 = kCountsBelow3MeV / 1 / 10;
        QTest::newRow("point, no layers")
            << QString("0 0 0 0\n5\n2\n1\n1\n0\n0\n0\n10\n") + kLeadAndIron << "Поток"
            << "[1/сек]" << 4 * kPi * 100 * q2;
        // The first line gives lead to layer 1, water to layer 2 and iron to layer 3. The
        // thicknesses 0, 1, 2 belong to layers 3, 1, 2, so iron drops out and the exponent is 1.25
        // * 1 + 0.0857 * 2 = 1.4214. Reading them as layers 1, 2, 3 would give a different flux.
        QTest::newRow("point behind 1 cm of lead and 2 cm of water")
            << QString("0 0 2 1\n5\n2\n1\n1\n0\n1\n2\n10\n") + kLeadAndIron << "Поток"
            << "[1/сек]" << std::exp(1.25 + 2 * 0.0857) * 4 * kPi * 100 * q2;
        QTest::newRow("plane, no layers")
            << QString("1 0 0 0\n5\n2\n1\n1\n0\n0\n0\n10\n") + kLeadAndIron << "Удельрый поток"
            << "[1/сек/см2]" << 2 * q1;
        // The thickness of 3 is set so that a wrongly resolved material would change the flux;
        // with index 9 it must equal the row without layers.
        QTest::newRow("a layer index beyond the list is no material")
            << QString("0 9 9 9\n5\n2\n1\n1\n3\n3\n3\n10\n") + kLeadAndIron << "Поток"
            << "[1/сек]" << 4 * kPi * 100 * q2;
    }
    void resultWindowShowsTheFluxOfTheFile() {
        QFETCH(QString, file);
        QFETCH(QString, quantity);
        QFETCH(QString, unit);
        QFETCH(double, flux);
        writeMaterDat(mater_, file.toStdString());
        ADRadiom window(mater_, spectrum_, "QEL - Сигнал-фон", ui_);
        window.show();
        // One row is enough for the screenshot. The view makes this a comparison of text, not of
        // pointers.
        if (QTest::currentDataTag() ==
            QLatin1StringView("point behind 1 cm of lead and 2 cm of water"))
            saveShot(window, QStringLiteral("radiometry_result"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Радиометрия - Сигнал-фон"));
        QCOMPARE(child<QLabel>(&window, "quantity")->text(), quantity);
        QCOMPARE(child<QLabel>(&window, "unit")->text(), unit);
        QCOMPARE(child<QLabel>(&window, "value")->text(),
                 QString::fromStdString(cformat("%9.3g", flux)));
        // The label keeps three significant digits, for example 153.4 is shown as 153, so the
        // unrounded result is checked as well.
        QVERIFY(std::abs(window.radiometry().result().value - flux) < 1e-9 * flux);
    }

    // The row names are the ways to leave the window: its button, the Esc key and the title bar.
    void everyWayOutWritesTheFile_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Закрыть") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("title bar") << 2;
    }
    void everyWayOutWritesTheFile() {
        QFETCH(int, way);
        // Without a file: empty settings, no surface, so no rate.
        ADRadiom window(mater_, spectrum_, "Сигнал", ui_);
        window.show();
        QCOMPARE(child<QLabel>(&window, "value")->text(), QStringLiteral("        0"));
        // Opening the window must not create the file; writing is left to the way out.
        QVERIFY(!std::filesystem::exists(mater_));
        // Exactly one of these three lines acts in a given row.
        if (way == 0) click(&window, "close");
        if (way == 1) QTest::keyClick(&window, Qt::Key_Escape);
        if (way == 2) window.close();
        QVERIFY(!window.isVisible());
        // Empty numeric items are kept as "0", so the file reads back item for item.
        QCOMPARE(readUtf8(mater_), std::string("0 0 0 0\n0\n0\n0\n0\n0\n0\n0\n0\n"));
    }

    void sphereInsideItsOwnRadiusIsRefused() {
        writeMaterDat(mater_, "2 0 0 0\n5\n1\n1\n1\n0\n0\n0\n3\n");
        // The answer has to be scripted before the window is built, because the constructor
        // already computes the result and warns. The window is never shown in this test.
        ui_.expectMessage(Answer::Ok);
        ADRadiom window(mater_, spectrum_, "Сигнал", ui_);
        QCOMPARE(ui_.messageCount(), 1);
        QCOMPARE(ui_.messages()[0].text,
                 std::string("Расстояние до источника должно быть больше радиуса шара !"));
        QCOMPARE(ui_.messages()[0].caption, std::string());
        QCOMPARE(ui_.messages()[0].icon, Icon::Exclamation);
        // After the refusal the value is 0, while the quantity label is still filled in.
        QCOMPARE(child<QLabel>(&window, "value")->text(), QStringLiteral("        0"));
        QCOMPARE(child<QLabel>(&window, "quantity")->text(), QStringLiteral("Поток"));
    }

    void acceptedModeRecomputesAndWrites() {
        writeMaterDat(mater_, std::string("0 0 0 0\n5\n2\n1\n1\n0\n0\n0\n10\n") + kLeadAndIron);
        // Taken through the same reader as the later check, so both sides have the same encoding
        // and line ends.
        const std::string before = readUtf8(mater_);
        ADRadiom window(mater_, spectrum_, "Сигнал", ui_);
        int asked = 0;
        // An empty optional stands for a cancelled dialog. The counter proves that the button
        // reached the editor, since an unchanged file alone would also result from a dead button.
        window.setSettingsEditor([&](const RadiometrySettings&, QWidget*) {
            ++asked;
            return std::optional<RadiometrySettings>();
        });
        click(&window, "mode");
        QCOMPARE(asked, 1);
        QCOMPARE(readUtf8(mater_), before);  // cancelled: nothing written

        // Returns a changed copy, as an accepted dialog would. The plane takes surface 1 from the
        // file, so the value becomes 2 * 767 / 1 / 10 = 153.4.
        window.setSettingsEditor([](const RadiometrySettings& current, QWidget*) {
            RadiometrySettings s = current;
            s.geometry = RadiometrySettings::kPlane;
            return std::optional<RadiometrySettings>(s);
        });
        click(&window, "mode");
        QCOMPARE(child<QLabel>(&window, "quantity")->text(), QStringLiteral("Удельрый поток"));
        QCOMPARE(child<QLabel>(&window, "value")->text(),
                 QString::fromStdString(cformat("%9.3g", 2 * kCountsBelow3MeV / 10)));
        // The window is still open here, so accepting a mode writes the file at once rather than
        // on closing.
        QVERIFY(readUtf8(mater_).starts_with("1 0 0 0\n"));
    }

    void modeDialogEditsACopyAndGivesItBackWhole() {
        RadiometrySettings s;
        s.geometry = RadiometrySettings::kPoint;
        // Index 7 lies beyond the two materials below and must leave the third box without a
        // selection.
        s.layerMaterial = {1, 0, 7};
        s.sphereRadius = "5";
        s.effectiveSurface = {"10", "20", "30"};
        s.thickness = {"1", "2", "3"};
        s.distance = "100";
        s.materials = {"Свинец=1.25", "Железо=0.577"};
        ADRadMod dialog(s, ui_);
        dialog.show();
        saveShot(dialog, QStringLiteral("radiometry_mode"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Радиометрия - режим"));
        // Widget names count layers from 1, the settings arrays from 0: "material1" shows
        // layerMaterial[0].
        auto* layer1 = child<QComboBox>(&dialog, "material1");
        auto* layer3 = child<QComboBox>(&dialog, "material3");
        QCOMPARE(itemTexts(layer1), (QStringList{"Свинец=1.25", "Железо=0.577"}));
        QCOMPARE(layer1->currentIndex(), 1);
        QCOMPARE(child<QComboBox>(&dialog, "material2")->currentIndex(), 0);
        QCOMPARE(layer3->currentIndex(), -1);  // index 7 is no material
        QCOMPARE(child<QLineEdit>(&dialog, "thickness2")->text(), QStringLiteral("2"));
        auto* geometry = child<QComboBox>(&dialog, "geometry");
        QCOMPARE(itemTexts(geometry),
                 (QStringList{"Точечный источник", "Плоский источник", "Шар"}));
        auto* surface = child<QLineEdit>(&dialog, "surface");
        QCOMPARE(surface->text(), QStringLiteral("10"));

        // Each geometry keeps its own surface while the dialog switches between them.
        type(&dialog, "surface", QStringLiteral("11"));
        // Changing the index stores "11" for the point before the sphere's "30" appears, so the
        // order of typing and switching matters here.
        geometry->setCurrentIndex(2);
        QCOMPARE(surface->text(), QStringLiteral("30"));
        type(&dialog, "surface", QStringLiteral("33"));
        geometry->setCurrentIndex(0);
        QCOMPARE(surface->text(), QStringLiteral("11"));
        geometry->setCurrentIndex(2);
        QCOMPARE(surface->text(), QStringLiteral("33"));

        // From here on each remaining kind of field is edited once, so the result below shows that
        // the dialog returns them together.
        layer3->setCurrentIndex(0);
        type(&dialog, "thickness3", QStringLiteral("0.5"));
        type(&dialog, "distance", QStringLiteral("250"));
        type(&dialog, "radius", QStringLiteral("7"));
        click(&dialog, "set");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const RadiometrySettings& out = dialog.settings();
        QCOMPARE(out.geometry, RadiometrySettings::kSphere);
        // The plane was never selected, so its "20" must come through untouched beside the two
        // edited surfaces.
        QCOMPARE(out.effectiveSurface, (std::array<std::string, 3>{"11", "20", "33"}));
        // The third layer went from the invalid 7 to the 0 chosen above; the other two keep their
        // indices.
        QCOMPARE(out.layerMaterial, (std::array<int16_t, 3>{1, 0, 0}));
        QCOMPARE(out.thickness, (std::array<std::string, 3>{"1", "2", "0.5"}));
        QCOMPARE(out.distance, std::string("250"));
        QCOMPARE(out.sphereRadius, std::string("7"));
        QCOMPARE(out.materials, s.materials);
    }

    void editedMaterialsReplaceEveryLayersList() {
        RadiometrySettings s;
        s.materials = {"Свинец=1.25", "Железо=0.577", "Вода=0.0857"};
        s.layerMaterial = {0, 1, 2};
        ADRadMod dialog(s, ui_);
        std::vector<std::string> offered;
        // Starts at -2, which is neither an index nor the -1 for no selection, so an editor that
        // was never called cannot pass the check.
        int offeredSelection = -2;
        dialog.setMaterialEditor(
            [&](const std::vector<std::string>& entries, int selected, QWidget*) {
                offered = entries;
                offeredSelection = selected;
                // Iron deleted, copper added and chosen.
                return std::optional<ADRadMod::MaterialChoice>(
                    ADRadMod::MaterialChoice{{"Свинец=1.25", "Вода=0.0857", "Медь=0.651"}, 2});
            });
        click(&dialog, "materials");
        QCOMPARE(offered, s.materials);
        // The editor is offered the selection of layer 1, the layer that also takes the returned
        // choice.
        QCOMPARE(offeredSelection, 0);
        auto* layer1 = child<QComboBox>(&dialog, "material1");
        QCOMPARE(itemTexts(layer1), (QStringList{"Свинец=1.25", "Вода=0.0857", "Медь=0.651"}));
        QCOMPARE(layer1->currentIndex(), 2);
        // Layer 2 showed iron, which is gone; layer 3 finds its water again.
        QCOMPARE(child<QComboBox>(&dialog, "material2")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(&dialog, "material3")->currentIndex(), 1);
        click(&dialog, "set");
        // Layer 1 takes the chosen index 2, layer 2 loses iron and becomes -1, and layer 3 follows
        // its water from index 2 to 1.
        QCOMPARE(dialog.settings().layerMaterial, (std::array<int16_t, 3>{2, -1, 1}));
    }

    void helpShowsTopic91AndCancelRejects() {
        std::vector<int> topics;
        // The callback records each context it receives, so the comparison below also proves that
        // one click asks for help once.
        ADRadMod dialog(RadiometrySettings{}, ui_, [&](int context) { topics.push_back(context); });
        dialog.show();
        click(&dialog, "help");
        QCOMPARE(topics, std::vector<int>{91});
        click(&dialog, "cancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void materialsDialogAddsDeletesAndClears() {
        // The last entry has no "=", which the end of this test relies on.
        ADRadMat dialog({"Свинец=1.25", "Железо=0.577", "Бетон"}, 1, ui_);
        dialog.show();
        saveShot(dialog, QStringLiteral("radiometry_materials"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Материал преграды"));
        auto* name = child<QComboBox>(&dialog, "name");
        auto* coefficient = child<QLineEdit>(&dialog, "coefficient");
        QCOMPARE(itemTexts(name), (QStringList{"Свинец", "Железо", "Бетон"}));
        QCOMPARE(name->currentText(), QStringLiteral("Железо"));
        QCOMPARE(coefficient->text(), QStringLiteral("0.577"));
        // Selecting another name must bring its own coefficient along.
        name->setCurrentIndex(0);
        QCOMPARE(coefficient->text(), QStringLiteral("1.25"));

        // "Добавить" takes the typed name up to any "=".
        name->setEditText(QStringLiteral("Вольфрам=old"));
        type(&dialog, "coefficient", QStringLiteral("1.9"));
        click(&dialog, "add");
        QCOMPARE(dialog.entries().back(), std::string("Вольфрам=1.9"));
        // The added entry becomes the current one, which is why another is selected before the
        // confirmed deletion below.
        QCOMPARE(dialog.selectedIndex(), 3);
        QCOMPARE(name->count(), 4);

        // Answering No keeps the four entries.
        ui_.expectMessage(Answer::No);
        click(&dialog, "delete");
        QCOMPARE(dialog.entries().size(), std::size_t{4});
        QCOMPARE(ui_.messages()[0].text, std::string("Удалить запись из списка ?"));
        QCOMPARE(ui_.messages()[0].buttons, Buttons::YesNo);
        QCOMPARE(ui_.messages()[0].icon, Icon::Question);
        // Deletion acts on the selected entry, here iron at index 1; after Yes the entries behind
        // it move up by one.
        name->setCurrentIndex(1);
        ui_.expectMessage(Answer::Yes);
        click(&dialog, "delete");
        QCOMPARE(dialog.entries(),
                 (std::vector<std::string>{"Свинец=1.25", "Бетон", "Вольфрам=1.9"}));
        QCOMPARE(itemTexts(name), (QStringList{"Свинец", "Бетон", "Вольфрам"}));

        name->setCurrentIndex(0);
        click(&dialog, "new");
        // "new" clears the selection and the fields; the coefficient then holds a single space,
        // not an empty text.
        QCOMPARE(dialog.selectedIndex(), -1);
        QCOMPARE(name->currentText(), QString());
        QCOMPARE(coefficient->text(), QStringLiteral(" "));

        // An entry without "=" has no coefficient to show.
        name->setCurrentIndex(1);
        QCOMPARE(coefficient->text(), QString());
        click(&dialog, "set");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The selection is still readable after the dialog was accepted, so a caller can fetch it
        // then.
        QCOMPARE(dialog.selectedIndex(), 1);
    }
};

}  // namespace zev::test

// The QApplication has to exist before the test object creates widgets. These tests run under Qt
// Test, so the exit code is qExec's, which is nonzero when a test fails.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A set font keeps the screenshots from depending on the desktop's default font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    zev::test::RadiometryDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_radiometry_dialogs.moc"
