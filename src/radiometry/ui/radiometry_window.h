#pragma once
// The radiometry result window: the flux (or specific flux) of the source behind its layers,
// computed from the spectrum when the window opens and again whenever new settings are
// accepted in "Режим...". The settings live in "mater.dat", written on acceptance and when the
// window closes. Shown modally.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "radiometry/radiometry.h"

class QLabel;
class QPushButton;

namespace zev {

// ADRadiom (радиометрия): the radiometry window.
class ADRadiom : public QDialog {
    Q_OBJECT
  public:
    // `windowTitle` is the title of the spectrum's window (UTF-8); `help` shows a help topic by
    // its context number (may be empty).
    ADRadiom(std::filesystem::path materDat, const Frame_qel& spectrum,
             const std::string& windowTitle, Interaction& ui, std::function<void(int)> help = {},
             QWidget* parent = nullptr);

    const RadiometryWindow& radiometry() const { return window_; }

    // Runs the settings dialog (what "Режим..." does). Replaceable, so tests answer it; it
    // returns the accepted settings or nothing when cancelled.
    using SettingsEditor = std::function<std::optional<RadiometrySettings>(
        const RadiometrySettings& current, QWidget* parent)>;
    void setSettingsEditor(SettingsEditor editor) { editSettings_ = std::move(editor); }

  public slots:
    void done(int result) override;

  private slots:
    void openSettings();

  private:
    void showResult();
    void reportWriteFailure();

    std::filesystem::path path_;
    Interaction& ui_;
    std::function<void(int)> help_;
    RadiometryWindow window_;
    SettingsEditor editSettings_;
    bool closed_ = false;

    QLabel* quantity_;       // 108
    QLabel* value_;          // 109
    QLabel* unit_;           // 107
    QPushButton* close_;     // 101
    QPushButton* settings_;  // 102
};

}  // namespace zev
