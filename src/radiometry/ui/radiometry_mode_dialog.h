#pragma once
// "Радиометрия - режим": the layers (material and thickness), the geometry, the distance, the
// sphere radius and the effective surface of the detector. Works on a copy of the settings;
// settings() gives the edited copy once the dialog is accepted.
#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "radiometry/mater_dat.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zev {

class Interaction;

// ADRadMod (радиометрия, режим): barrier layers and geometry.
class ADRadMod : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 91;

    ADRadMod(RadiometrySettings settings, Interaction& ui, std::function<void(int)> help = {},
             QWidget* parent = nullptr);

    const RadiometrySettings& settings() const { return settings_; }

    // Runs the materials dialog (what "Материал..." does); replaceable for tests. Returns the
    // edited list and the selected entry, or nothing when cancelled.
    struct MaterialChoice {
        std::vector<std::string> entries;
        int selected = -1;
    };
    using MaterialEditor = std::function<std::optional<MaterialChoice>(
        const std::vector<std::string>& entries, int selected, QWidget* parent)>;
    void setMaterialEditor(MaterialEditor editor) { editMaterials_ = std::move(editor); }

  public slots:
    void accept() override;

  private slots:
    void geometryChosen(int index);
    void openMaterials();

  private:
    void fillLayerCombos();
    void takeLayerSelections();

    RadiometrySettings settings_;
    Interaction& ui_;
    std::function<void(int)> help_;
    MaterialEditor editMaterials_;

    std::array<QComboBox*, 3> material_{};   // 101, 103, 104
    std::array<QLineEdit*, 3> thickness_{};  // 102, 105, 106
    QComboBox* geometry_;                    // 107
    QLineEdit* distance_;                    // 108
    QLineEdit* surface_;                     // 109
    QLineEdit* radius_;                      // 110
    QPushButton* set_;                       // 111
    QPushButton* cancel_;                    // 112
    QPushButton* materials_;                 // 113
    QPushButton* helpButton_;                // 114
};

}  // namespace zev
