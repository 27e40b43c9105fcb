/*
 * Converts dialog units to pixels from a font's measurements, and draws list lines whose tabs fall
 * at positions given in those units. paint() and sizeHint() both take their positions from
 * tabPositions(), so the width asked for matches the columns drawn. Positions are worked out on
 * each call from the font in use, so a font change needs no reset.
 */
#include "platform/ui/dialog_units.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace zev {

namespace {
constexpr int kTrailingStops = 8;
}  // namespace

qreal horizontalDialogUnit(const QFont& font) {
    // The dialog base unit is the average width of the Latin letters.
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetricsF fm(font);
    // If the 52 letters are 312 pixels wide, the average is 6 and one unit is 1.5 pixels.
    return fm.horizontalAdvance(letters) / letters.size() / 4.0;
}

qreal verticalDialogUnit(const QFont& font) {
    return QFontMetricsF(font).height() / 8.0;
}

QPoint dialogUnits(const QFont& font, int x, int y) {
    // Rounding comes after the multiplication, so the error stays within half a pixel however many
    // units are asked for.
    return {qRound(x * horizontalDialogUnit(font)), qRound(y * verticalDialogUnit(font))};
}

TabStopDelegate::TabStopDelegate(std::vector<int> tabStopsDlu, int stepDlu, QObject* parent)
    : QStyledItemDelegate(parent), stops_(std::move(tabStopsDlu)), step_(stepDlu) {}

std::vector<qreal> TabStopDelegate::tabPositions(const QFont& font) const {
    const qreal unit = horizontalDialogUnit(font);
    std::vector<qreal> px;
    int last = 0;
    for (int dlu : stops_) {
        px.push_back(dlu * unit);
        last = dlu;
    }
    // Stops 40 and 90 with a step of 20 go on at 110, 130 and so forth up to 250. With no stops,
    // last is 0 and the first position is one step in.
    for (int i = 1; i <= kTrailingStops; ++i)
        px.push_back((last + i * step_) * unit);
    return px;
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text cleared, the style draws only the rest of the item, such as the selection
    // background; the text is drawn below with its tab stops.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setWrapMode(QTextOption::NoWrap);
    QList<qreal> tabs;
    for (qreal x : tabPositions(opt.font))
        tabs.append(x);
    textOption.setTabArray(tabs);
    // Past the listed positions the text layout goes on at multiples of the step.
    textOption.setTabStopDistance(step_ * horizontalDialogUnit(opt.font));

    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, 0, 0);
    painter->save();
    painter->setFont(opt.font);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(
        opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                          selected ? QPalette::HighlightedText : QPalette::Text));
    // Keeps a line wider than the item from running over its neighbours.
    painter->setClipRect(textRect);
    painter->drawText(QRectF(textRect), text, textOption);
    painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const std::vector<qreal> px = tabPositions(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    const qsizetype tabsInText = text.count(QLatin1Char('\t'));
    // A line without tabs, or with more tabs than listed positions, keeps the base class's width.
    if (tabsInText > 0 && static_cast<std::size_t>(tabsInText) <= px.size()) {
        const QString lastColumn = text.section(QLatin1Char('\t'), -1);
        // The last column starts at the stop its final tab reaches: with two tabs that is px[1].
        // Its text width and 6 spare pixels are added.
        const qreal width = px[static_cast<std::size_t>(tabsInText - 1)] +
                            QFontMetricsF(option.font).horizontalAdvance(lastColumn) + 6;
        size.setWidth(std::max(size.width(), static_cast<int>(width)));
    }
    return size;
}

}  // namespace zev
