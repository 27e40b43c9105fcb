#pragma once
// "Добавить в протокол": the spectrum window the command came from, the name of the plot image,
// the options of the entry, saving the spectrum, the print colours of the plot, and "Добавить",
// which appends the entry to the protocol.
#include <QDialog>
#include <QPointer>

#include "display/plot_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zev {

class ProtocolSession;
class TFrame_view;
class TFrameDocument;

// ADProtPar (параметры протокола): the dialog that adds an entry to the protocol.
class ADProtPar : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kSpectrum = 102;
    static constexpr int kFile = 103;
    static constexpr int kPeaks = 104;
    static constexpr int kComments = 105;
    static constexpr int kGraph = 106;
    static constexpr int kSaveSpectrum = 107;
    static constexpr int kAdd = 108;
    static constexpr int kCancel = 109;
    static constexpr int kHelp = 110;
    static constexpr int kColours = 111;
    static constexpr int kDetailed = 112;

    // `spectrumView` is the view the command came from (null: none); with "График спектра" on,
    // its plot image is exported at once.
    ADProtPar(ProtocolSession& session, QWidget* spectrumView, QWidget* parent = nullptr);

    QLineEdit* spectrumField() const { return spectrum_; }
    QLineEdit* fileField() const { return file_; }
    QCheckBox* option(int id) const;
    QPushButton* button(int id) const;

    // "Добавить": appends the entry and closes; false (the dialog stays) when it failed.
    bool add();
    // "Сохранить спектр...".
    void saveSpectrum();
    // "Цвета графика": the print appearance, written to prn.ofo on OK.
    void editColours();
    // The plot of the spectrum window in the print appearance, as the image file of the entry.
    bool exportGraph();
    // The print appearance: prn.ofo, or the spectrum window's own when there is none.
    Ofor printLook() const;

  private:
    void refreshFields();
    TFrame_view* sourceView() const;
    TFrameDocument* sourceDocument() const;

    ProtocolSession& session_;
    QPointer<QWidget> source_;
    QLineEdit* spectrum_;
    QLineEdit* file_;
    QCheckBox* peaks_;
    QCheckBox* detailed_;
    QCheckBox* comments_;
    QCheckBox* graph_;
    QPushButton* saveSpectrum_;
    QPushButton* colours_;
    QPushButton* add_;
    QPushButton* cancel_;
    QPushButton* help_;
};

}  // namespace zev
