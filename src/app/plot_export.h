#pragma once
// The plot of a spectrum window as a file (PNG, SVG or PDF, by the name's extension) or on the
// clipboard, in the screen colours or the printing form, at a chosen size in pixels (PDF: points
// at 96 per inch, so the page is the plot's size).
#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace zev {

class TFrame_view;

struct PlotExportOptions {
    QString path;
    QSize size{1200, 800};
    bool printColours = false;  // black on white, as printed
};

// The plot painted at `size`.
QImage plotImage(const TFrame_view& view, QSize size, bool printColours);
// Writes the plot file; false with the reason in `error`. The file is replaced whole or not at
// all.
bool exportPlot(const TFrame_view& view, const PlotExportOptions& options, QString* error);

// The export dialog: the file (with a browse button), the colours and the size.
class PlotExportDialog : public QDialog {
    Q_OBJECT
  public:
    PlotExportDialog(const PlotExportOptions& initial, QWidget* parent = nullptr);
    PlotExportOptions options() const;

  private:
    void browse();

    QLineEdit* path_;
    QComboBox* colours_;
    QSpinBox* width_;
    QSpinBox* height_;
};

}  // namespace zev
