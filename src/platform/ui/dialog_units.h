#pragma once
// Dialog units, the measure of the system's dialog templates, taken on the font a dialog shows:
// horizontally a quarter of the average width of the Latin letters, vertically an eighth of the
// font's height. And the list boxes of those dialogs, whose lines hold tab-separated columns at
// tab stops given in dialog units.
#include <QFont>
#include <QPoint>
#include <QStyledItemDelegate>
#include <vector>

namespace zev {

qreal horizontalDialogUnit(const QFont& font);
qreal verticalDialogUnit(const QFont& font);
// `x` by `y` dialog units in whole pixels.
QPoint dialogUnits(const QFont& font, int x, int y);

class TabStopDelegate : public QStyledItemDelegate {
  public:
    // Tab stops at `tabStopsDlu`, and past the last of them every `stepDlu` units; with no stops,
    // every `stepDlu` units from the start of the line.
    TabStopDelegate(std::vector<int> tabStopsDlu, int stepDlu, QObject* parent = nullptr);

    // The first tab positions in pixels for `font`: the stops and eight steps after them.
    std::vector<qreal> tabPositions(const QFont& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    std::vector<int> stops_;
    int step_;
};

}  // namespace zev
