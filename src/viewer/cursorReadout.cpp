#include "cursorReadout.h"

#include "chartCursor.h"
#include "chartPanel.h"
#include "cursorValues.h"
#include "errorTrack.h"

#include <QDateTime>

namespace viewer {
namespace {

const char* const errorNames[3] = {"NomSOC err (pp)", "CusSOC err (pp)", "SmoothSOC err (pp)"};
const char* const changeNames[3] = {"NomSOC", "CusSOC", "SmoothSOC"};

QString number(const std::optional<double>& v, int decimals) {
    return v ? QString::number(*v, 'f', decimals) : QStringLiteral("-");
}

int decimalsOf(int series) {
    return seriesInfos[std::size_t(series)].quantity == Quantity::Soc_percent ? 2 : 1;
}

QString timeText(double ms) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms))).toString("HH:mm:ss.zzz");
}

QString signedText(double v, int decimals) {
    return (v > 0 ? "+" : "") + QString::number(v, 'f', decimals);
}

} // namespace

CursorReadout::CursorReadout(const Recording& recording, const ErrorTrack& errors,
                             const ChartPanel& panel, const ChartCursor& cursor, QWidget* parent)
    : QLabel(parent), recording_(recording), errors_(errors), panel_(panel), cursor_(cursor) {
    setObjectName("labelCursor");
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    refresh();
}

void CursorReadout::refresh() {
    const ChartCursor::Which rows[] = {ChartCursor::Hover, ChartCursor::A, ChartCursor::B};
    const char* const rowNames[] = {"Mouse", "A", "B"};
    if (!cursor_.at(ChartCursor::Hover) && !cursor_.at(ChartCursor::A) &&
        !cursor_.at(ChartCursor::B)) {
        setText("Cursor: move over the plot; click or A fixes cursor A, a second click, "
                "shift-click or B fixes B; Left/Right move it (Shift: a pixel), Esc clears");
        return;
    }
    QString html = "<table cellspacing=0 cellpadding=1><tr><th align=left>Cursor</th>"
                   "<th align=left>Time</th>";
    for (int s = 0; s < seriesCount; ++s)
        if (panel_.seriesVisible(s))
            html += QString("<th align=right>&nbsp;%1</th>").arg(seriesInfos[std::size_t(s)].name);
    for (const char* name : errorNames)
        html += QString("<th align=right>&nbsp;%1</th>").arg(name);
    html += "</tr>";
    for (int r = 0; r < 3; ++r) {
        const std::optional<double> at = cursor_.at(rows[r]);
        if (!at)
            continue;
        const CursorValues v = cursorValues(recording_, &errors_, *at);
        html += QString("<tr><td>%1</td><td>%2</td>").arg(rowNames[r], timeText(*at));
        for (int s = 0; s < seriesCount; ++s)
            if (panel_.seriesVisible(s))
                html += "<td align=right>" + number(v.values[std::size_t(s)], decimalsOf(s)) + "</td>";
        for (std::size_t f = 0; f < 3; ++f)
            html += "<td align=right>" +
                    number(v.socError_pp ? std::optional<double>((*v.socError_pp)[f]) : std::nullopt, 2) +
                    "</td>";
        html += "</tr>";
    }
    html += "</table>";
    const auto a = cursor_.at(ChartCursor::A), b = cursor_.at(ChartCursor::B);
    if (a && b) {
        const CursorDifference d = cursorDifference(recording_, *a, *b);
        QStringList parts;
        parts << QString("%1 s").arg(signedText(d.time_s, 3));
        parts << "charge " + (d.charge_mAh ? signedText(*d.charge_mAh, 3) + " mAh" : "-");
        parts << "energy " + (d.energy_mWh ? signedText(*d.energy_mWh, 3) + " mWh" : "-");
        for (std::size_t f = 0; f < 3; ++f)
            parts << QString(changeNames[f]) + " " +
                         (d.socChange_pp[f] ? signedText(*d.socChange_pp[f], 2) + " pp" : "-");
        html += "<b>B &minus; A:</b> " + parts.join(", ");
    }
    setText(html);
}

} // namespace viewer
