/*
 * Edits a copy of the radiometry settings: three absorbing layers, the source geometry, the
 * distance, the sphere radius and the effective surface. Most fields reach settings_ only in
 * accept(), but two actions write to it earlier: a geometry change, because each geometry has its
 * own surface text, and an accepted material list, because the layers refer to materials by index.
 * Cancelling does not undo these early writes, so the caller must use settings() only after
 * acceptance.
 */
#include "radiometry/ui/radiometry_mode_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "radiometry/radiometry.h"
#include "radiometry/ui/material_dialog.h"

namespace zev {

namespace {

constexpr int kTextLength = 50;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ADRadMod::ADRadMod(RadiometrySettings settings, Interaction& ui, std::function<void(int)> help,
                   QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), ui_(ui), help_(std::move(help)) {
    setWindowTitle(QStringLiteral("Радиометрия - режим"));
    // The default editor runs ADRadMat modally and copies its list and selection out before the
    // dialog is destroyed. setMaterialEditor() can put another one in its place.
    editMaterials_ = [this](const std::vector<std::string>& entries, int selected,
                            QWidget* parentWidget) -> std::optional<MaterialChoice> {
        ADRadMat dialog(entries, selected, ui_, parentWidget);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return MaterialChoice{dialog.entries(), dialog.selectedIndex()};
    };

    auto* layers = new QGroupBox(this);
    auto* layerGrid = new QGridLayout(layers);
    layerGrid->addWidget(new QLabel(QStringLiteral("Материал преграды"), layers), 0, 1);
    layerGrid->addWidget(new QLabel(QStringLiteral("Толщина слоя [см]"), layers), 0, 2);
    const char* materialNames[] = {"material1", "material2", "material3"};
    const char* thicknessNames[] = {"thickness1", "thickness2", "thickness3"};
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        material_[k] = new QComboBox(layers);
        material_[k]->setObjectName(QLatin1StringView(materialNames[i]));
        material_[k]->setMinimumContentsLength(18);
        material_[k]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        thickness_[k] = new QLineEdit(qs(settings_.thickness[k]), layers);
        thickness_[k]->setObjectName(QLatin1StringView(thicknessNames[i]));
        layerGrid->addWidget(new QLabel(QString::number(i + 1), layers), i + 1, 0);
        layerGrid->addWidget(material_[k], i + 1, 1);
        layerGrid->addWidget(thickness_[k], i + 1, 2);
    }
    // Needs all three combos to exist, so it cannot move into the loop above.
    fillLayerCombos();

    geometry_ = new QComboBox(this);
    geometry_->setObjectName(QStringLiteral("geometry"));
    geometry_->addItems({QStringLiteral("Точечный источник"), QStringLiteral("Плоский источник"),
                         QStringLiteral("Шар")});
    geometry_->setCurrentIndex(settings_.effectiveGeometry());
    distance_ = new QLineEdit(qs(settings_.distance), this);
    distance_->setObjectName(QStringLiteral("distance"));
    radius_ = new QLineEdit(qs(settings_.sphereRadius), this);
    radius_->setObjectName(QStringLiteral("radius"));
    radius_->setMaxLength(kTextLength);
    surface_ = new QLineEdit(
        qs(settings_.effectiveSurface[static_cast<std::size_t>(settings_.effectiveGeometry())]),
        this);
    surface_->setObjectName(QStringLiteral("surface"));
    surface_->setMaxLength(kTextLength);
    // Connected only after the combo is filled and surface_ exists: geometryChosen() reads and
    // writes surface_, and filling the combo would already have triggered it.
    connect(geometry_, &QComboBox::currentIndexChanged, this, &ADRadMod::geometryChosen);

    auto* source = new QGridLayout;
    source->addWidget(new QLabel(QStringLiteral("Геометрия измерений"), this), 0, 0);
    source->addWidget(geometry_, 0, 1);
    source->addWidget(new QLabel(QStringLiteral("Расстояние [см]"), this), 1, 0);
    source->addWidget(distance_, 1, 1);
    source->addWidget(new QLabel(QStringLiteral("Радиус шара [см]"), this), 2, 0);
    source->addWidget(radius_, 2, 1);
    source->addWidget(new QLabel(QStringLiteral("Эффективная поверхность [см2]"), this), 3, 0);
    source->addWidget(surface_, 3, 1);

    set_ = new QPushButton(QStringLiteral("Установить"), this);
    set_->setObjectName(QStringLiteral("set"));
    set_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отменить"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    materials_ = new QPushButton(QStringLiteral("Материал..."), this);
    materials_->setObjectName(QStringLiteral("materials"));
    helpButton_ = new QPushButton(QStringLiteral("Справка"), this);
    helpButton_->setObjectName(QStringLiteral("help"));
    // QDialog makes a focused auto-default button the default one; with this off, Enter in a text
    // field keeps meaning "Установить".
    for (QPushButton* b : {cancel_, materials_, helpButton_})
        b->setAutoDefault(false);
    connect(set_, &QPushButton::clicked, this, &ADRadMod::accept);
    connect(cancel_, &QPushButton::clicked, this, &ADRadMod::reject);
    connect(materials_, &QPushButton::clicked, this, &ADRadMod::openMaterials);
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        // The help callback may be empty, and calling an empty std::function throws.
        if (help_) help_(kHelpContext);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(materials_);
    buttons->addWidget(helpButton_);
    auto* root = new QVBoxLayout(this);
    root->addWidget(layers);
    root->addLayout(source);
    root->addSpacing(6);
    root->addLayout(buttons);

    setTabOrder(material_[0], thickness_[0]);
    setTabOrder(thickness_[0], material_[1]);
    setTabOrder(material_[1], thickness_[1]);
    setTabOrder(thickness_[1], material_[2]);
    setTabOrder(material_[2], thickness_[2]);
    setTabOrder(thickness_[2], geometry_);
    setTabOrder(geometry_, distance_);
    setTabOrder(distance_, radius_);
    setTabOrder(radius_, surface_);
    setTabOrder(surface_, set_);
}

// Items follow the order of settings_.materials, so a combo index is also the material index kept
// in layerMaterial. The whole entry is shown, coefficient included, unlike the materials dialog,
// which lists names only.
void ADRadMod::fillLayerCombos() {
    QStringList items;
    for (const std::string& entry : settings_.materials)
        items.append(qs(entry));
    for (int i = 0; i < 3; ++i) {
        QComboBox* combo = material_[static_cast<std::size_t>(i)];
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(items);
        // An index the list does not hold is no material: nothing selected.
        const std::string* entry = settings_.layerEntry(i);
        combo->setCurrentIndex(entry ? settings_.layerMaterial[static_cast<std::size_t>(i)] : -1);
    }
}

// An empty selection is stored as -1, the combo's own value for it.
void ADRadMod::takeLayerSelections() {
    for (std::size_t i = 0; i < 3; ++i)
        settings_.layerMaterial[i] = static_cast<int16_t>(material_[i]->currentIndex());
}

// The surface field is shared by the three geometries. With "5" shown for the point source,
// choosing the plane files "5" under the point source and shows the text kept for the plane; going
// back brings "5" up again.
void ADRadMod::geometryChosen(int index) {
    if (index < 0) return;
    surface_->setText(qs(switchGeometry(settings_, index, surface_->text().toStdString())));
}

void ADRadMod::openMaterials() {
    if (!editMaterials_) return;
    // The layers' current choices are what layers 2 and 3 look for in the edited list.
    takeLayerSelections();
    // Layer 1 is the one tied to this dialog: its selection goes in, and the entry chosen there
    // comes back as its material.
    std::optional<MaterialChoice> choice =
        editMaterials_(settings_.materials, material_[0]->currentIndex(), this);
    if (!choice) return;
    // Deleting an entry shifts the indices after it: if layer 2 showed entry 2 and entry 0 is
    // deleted, its material is now entry 1. The combos are therefore refilled from settings_ after
    // the indices have been worked out again. The thickness fields are not touched.
    acceptMaterialList(settings_, std::move(choice->entries), choice->selected);
    fillLayerCombos();
}

// Numbers are stored as the typed text, without parsing or checking here.
void ADRadMod::accept() {
    takeLayerSelections();
    for (std::size_t i = 0; i < 3; ++i)
        settings_.thickness[i] = thickness_[i]->text().toStdString();
    settings_.distance = distance_->text().toStdString();
    settings_.sphereRadius = radius_->text().toStdString();
    // The geometry is stored before effectiveGeometry() picks the slot below, so the surface text
    // is filed under the geometry on show.
    settings_.geometry = static_cast<int16_t>(geometry_->currentIndex());
    settings_.effectiveSurface[static_cast<std::size_t>(settings_.effectiveGeometry())] =
        surface_->text().toStdString();
    // Comes last because it emits accepted(), and a listener must find settings_ complete.
    QDialog::accept();
}

}  // namespace zev
