#pragma once
// The table of all peaks of the active spectrum window: one row per peak of its document's list
// (number, channel, energy, nuclide, line, deviation, net area and its error, resolution). It
// follows the view both ways: choosing a row makes that peak the list's current one and the
// view moves its marker there (message 460); a peak chosen in the view selects its row. It
// refreshes whenever the document says its peaks, scale or spectrum changed.
#include <QPointer>
#include <QWidget>

class QTableWidget;
class QLabel;

namespace zev {

class Notifier;
class TFrameDocument;

class PeakTable : public QWidget {
    Q_OBJECT
  public:
    explicit PeakTable(Notifier& notifier, QWidget* parent = nullptr);
    ~PeakTable() override;

    // Shows the peaks of `document` (null: none), the document of the active window.
    void setDocument(TFrameDocument* document);
    TFrameDocument* document() const { return document_; }
    QTableWidget* table() const { return table_; }

    // Reloads the rows from the list and selects its current peak.
    void reload();

  private:
    void selectCurrent();
    void rowChosen(int row);
    void detach();

    Notifier& notifier_;
    TFrameDocument* document_ = nullptr;
    int listenerId_ = 0;
    QTableWidget* table_;
    QLabel* caption_;
    bool updating_ = false;
};

}  // namespace zev
