#pragma once
// The comments dialog of a spectrum: date, live time, sample mass and volume (read only) and
// the editable comment of the description block. The voice comment buttons only show whether
// a voice comment exists.
#include <QDialog>
#include <filesystem>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace zev {

class Frame_qel;

// ADInfo1 (информация): the comments dialog of a spectrum.
class ADInfo1 : public QDialog {
    Q_OBJECT
  public:
    ADInfo1(const Frame_qel& frame, const std::filesystem::path& documentPath,
            QWidget* parent = nullptr);

    // The edited comment (line ends '\n').
    QString comment() const;
    QPlainTextEdit* editor() const { return edit_; }

    // "Справка": help context 93.
    std::function<void(int context)> help;
    static constexpr int kHelpContext = 93;

  private:
    void limitLength();

    QPlainTextEdit* edit_ = nullptr;
    bool limiting_ = false;
};

}  // namespace zev
