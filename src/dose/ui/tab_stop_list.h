#pragma once
// A list whose lines hold tab-separated columns placed at fixed tab stops given in dialog
// units (a quarter of the font's average character width), as the dialog lists of the system
// lay out their tables.
#include <QStyledItemDelegate>
#include <vector>

namespace zev {

class TabStopDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    TabStopDelegate(std::vector<int> tabStopsDlu, QObject* parent = nullptr);

    // Tab positions in pixels for `font`; past the last stop the columns go on every 32 units.
    std::vector<qreal> tabPositions(const QFont& font) const;
    // Horizontal dialog units in pixels.
    static qreal dialogUnit(const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    std::vector<int> stops_;
};

}  // namespace zev
