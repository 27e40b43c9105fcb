/*
 * Draws the readings held by the measurement as a curve over time on a decade-scaled rate axis,
 * with the alarm thresholds across it. refresh() compares revision numbers and only schedules a
 * repaint; paintEvent() then copies the readings afresh, gets the axis ranges from trendScale()
 * and maps everything to pixels through them, so the widget keeps no readings of its own. The
 * measurement and the state are held by reference and must be alive whenever it refreshes or
 * paints.
 */
#include "dose/ui/dose_trend_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <vector>

#include "dose/dose_measurement.h"
#include "dose/dose_state.h"
#include "dose/dose_trend.h"

namespace zev {

QColor alarmLevelColour(int level) {
    switch (level) {
        case 1:
            return QColor(0xF9, 0xC8, 0x00);
        case 2:
            return QColor(0xF5, 0x7C, 0x00);
        case 3:
            return QColor(0xD3, 0x2F, 0x2F);
        default:
            // Level 0 and every value outside 1 to 3 come out green.
            return QColor(0x2E, 0x7D, 0x32);
    }
}

DoseTrendPlot::DoseTrendPlot(const DoseMeasurement& measurement, const DoseState& state,
                             QWidget* parent)
    : QWidget(parent), m_(measurement), state_(state) {
    setObjectName(QStringLiteral("doseTrend"));
    setMinimumHeight(120);
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DoseTrendPlot::refresh() {
    if (m_.trendRevision() == shownRevision_) return;
    shownRevision_ = m_.trendRevision();
    update();
}

void DoseTrendPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = static_cast<int>(m_.trendSize());
    std::vector<double> rates(static_cast<size_t>(n));
    std::vector<int64_t> times(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rates[static_cast<size_t>(i)] = m_.trendAt(static_cast<size_t>(i)).rate;
        times[static_cast<size_t>(i)] = m_.trendAt(static_cast<size_t>(i)).ms;
    }
    // The limits are read at paint time, so a changed one appears with the next repaint.
    const double thresholds[] = {state_.Lim1, state_.Lim2, state_.Lim3};
    const TrendScale s = trendScale(rates, times, thresholds);

    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("10e-00")) + 6;
    // The 28 pixels kept free at the right hold the names of the threshold lines.
    const int top = fm.height() / 2 + 2, right = width() - 28, bottom = height() - fm.height() - 4;
    // A widget too small for its margins shows just the white background.
    if (right <= left || bottom <= top) return;

    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(left, top, right - left, bottom - top);
    for (int d = s.lowDecade; d <= s.highDecade; ++d) {
        const int y = s.y(std::pow(10.0, d), top, bottom);
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
        p.drawLine(left, y, right, y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - fm.height() / 2, left - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("10e%1").arg(d));
    }
    static const char* names[] = {"I", "II", "III"};
    for (int level = 1; level <= 3; ++level) {
        const double lim = thresholds[level - 1];
        // Zero and negative limits have no place on a logarithmic axis; written this way the test
        // skips NaN too.
        if (!(lim > 0)) continue;
        const int y = s.y(lim, top, bottom);
        p.setPen(QPen(alarmLevelColour(level), 2));
        p.drawLine(left, y, right, y);
        p.drawText(QRect(right + 3, y - fm.height() / 2, 26, fm.height()), Qt::AlignLeft,
                   QLatin1String(names[level - 1]));
    }
    p.setPen(Qt::black);
    const double seconds = static_cast<double>(s.toMs - s.fromMs) / 1000.0;
    p.drawText(QRect(left, bottom + 2, right - left, fm.height()), Qt::AlignRight,
               QStringLiteral("%1 с").arg(seconds, 0, 'f', 0));
    p.drawText(QRect(left, bottom + 2, right - left, fm.height()), Qt::AlignLeft,
               QStringLiteral("мкЗв/час"));
    // With no readings yet the axes, thresholds and captions are already drawn.
    if (n == 0) return;
    QPainterPath path;
    for (int i = 0; i < n; ++i) {
        const QPointF pt(s.x(times[static_cast<size_t>(i)], left, right),
                         s.y(rates[static_cast<size_t>(i)], top, bottom));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x15, 0x65, 0xC0), 1.5));
    p.drawPath(path);
}

}  // namespace zev
