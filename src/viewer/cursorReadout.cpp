#include "cursorReadout.h"

#include "chartCursor.h"
#include "chartPanel.h"
#include "cursorValues.h"
#include "errorTrack.h"
#include "measuredValue.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>

#include <cmath>
#include <limits>

namespace viewer {
namespace {

const char* const errorNames[3] = {"NomSOC", "CusSOC", "SmoothSOC"};
const char* const rowNames[3] = {"Mouse", "A", "B"};
// Columns: cursor, time, the four electrical series, then per SOC figure its value (when shown)
// and its error in one cell, so that the readout fits beside the side panel on 1280 pixels.
constexpr int electricalCount = McuNomSoc;
constexpr int socColumn = 2 + electricalCount;
constexpr int columnCount = socColumn + 3;
constexpr int columnGap_px = 6;
const char* const changeNames[3] = {"NomSOC", "CusSOC", "SmoothSOC"};

QString number(const std::optional<double>& v, int decimals) {
    if (!v)
        return QStringLiteral("-");
    return isMeasured(*v) ? QString::number(*v, 'f', decimals) : QStringLiteral("overrange");
}

const char* const statNames[4] = {"min", "max", "mean", "RMS"};

std::optional<double> statOf(const SeriesStats& s, int which) {
    if (s.readings == 0)
        return std::nullopt;
    const double values[4] = {s.min, s.max, s.mean, s.rms};
    return values[which];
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

// "MCU SmoothSOC(%)" as "MCU", "SmoothSOC", "(%)": short lines instead of a wide one, so that
// a column is about as wide as its values. "NomSOC err (pp)" as "NomSOC", "err (pp)".
QStringList headingLines(const QString& name) {
    const int space = name.indexOf(' ');
    if (space < 0)
        return {name};
    const QString rest = name.mid(space + 1);
    const int unit = rest.indexOf('(');
    if (unit > 0 && !rest.left(unit).contains(' '))
        return {name.left(space), rest.left(unit), rest.mid(unit)};
    return {name.left(space), rest};
}

bool shownIn(unsigned shown, int series) {
    return shown >> series & 1u;
}

QStringList heading(int column, unsigned shown) {
    if (column == 0)
        return {"Cursor"};
    if (column == 1)
        return {"Time", "(held sample)"};
    if (column < socColumn)
        return headingLines(seriesInfos[std::size_t(column - 2)].name);
    const int f = column - socColumn;
    const QStringList error = {errorNames[f], "err (pp)"};
    if (!shownIn(shown, McuNomSoc + f))
        return error;
    const QStringList value = headingLines(seriesInfos[std::size_t(McuNomSoc + f)].name);
    return {value[0], value[1] + value.value(2), "| " + error[1]};
}

// The widest a column's value is drawn: its sign and the digits of the largest value expected.
QString widestValue(int column, unsigned shown) {
    if (column == 0)
        return rowNames[0];
    if (column == 1)
        return "00:00:00.000";
    if (column < socColumn)
        return "-00000.0";
    return shownIn(shown, McuNomSoc + column - socColumn) ? "-000.00 | -000.00" : "-000.00";
}

QString differenceLine(const CursorDifference& d) {
    QStringList parts;
    parts << QString("%1 s").arg(signedText(d.time_s, 3));
    parts << "charge " + (d.charge_mAh ? signedText(*d.charge_mAh, 3) + " mAh" : "-");
    parts << "energy " + (d.energy_mWh ? signedText(*d.energy_mWh, 3) + " mWh" : "-");
    for (std::size_t f = 0; f < 3; ++f)
        parts << QString(changeNames[f]) + " " +
                     (d.socChange_pp[f] ? signedText(*d.socChange_pp[f], 2) + " pp" : "-");
    if (d.skipped > 0)
        parts << QString("%1 overrange skipped").arg(d.skipped);
    return "<b>B &minus; A:</b> " + parts.join(", ");
}

// The widest difference line expected: a week, a few amp-hours.
CursorDifference widestDifference() {
    CursorDifference d;
    d.time_s = -999999.999;
    d.charge_mAh = -99999.999;
    d.energy_mWh = -99999.999;
    for (auto& change : d.socChange_pp)
        change = -999.99;
    return d;
}

} // namespace

CursorReadout::CursorReadout(const Recording& recording, const ErrorTrack& errors,
                             const ChartPanel& panel, const ChartCursor& cursor, QWidget* parent)
    : QLabel(parent), recording_(recording), errors_(errors), panel_(panel), cursor_(cursor) {
    setObjectName("labelCursor");
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    statisticsLabel_ = new QLabel(this);
    statisticsLabel_->setObjectName("labelCursorStatistics");
    statisticsLabel_->setTextFormat(Qt::RichText);
    statisticsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statisticsLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statisticsLabel_->hide();
    refresh();
}

const CursorReadout::Columns& CursorReadout::columns() const {
    unsigned shown = 0;
    for (int s = 0; s < seriesCount; ++s)
        shown |= unsigned(panel_.seriesVisible(s)) << s;
    if (shown == columns_.shown)
        return columns_;
    columns_.shown = shown;
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics headings(boldFont, this);
    const QFontMetrics values(font(), this);
    for (int c = 0; c < columnCount; ++c) {
        int w = values.horizontalAdvance(widestValue(c, shown));
        for (const QString& line : heading(c, shown))
            w = std::max(w, headings.horizontalAdvance(line));
        columns_.width_px[std::size_t(c)] = w + columnGap_px;
    }
    // The room of the widest content: all three rows and the difference line.
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    const double inf = std::numeric_limits<double>::infinity();
    doc.setHtml(table(columns_, {inf, inf, inf}, true));
    const int tableWidth = int(std::ceil(doc.idealWidth()));
    doc.setHtml(table(columns_, {inf, inf, inf}, true) + differenceLine(widestDifference()));
    doc.setTextWidth(tableWidth);
    const QMargins m = contentsMargins();
    columns_.reserved = QSize(tableWidth + m.left() + m.right() + 2 * margin(),
                              int(std::ceil(doc.size().height())) + m.top() + m.bottom() + 2 * margin());
    if (statisticsLabel_) {
        doc.setHtml(statisticsTable(columns_, nullptr, true));
        statisticsLabel_->setFixedHeight(int(std::ceil(doc.size().height())) + m.top() + m.bottom() + 2 * margin());
    }
    return columns_;
}

QSize CursorReadout::sizeHint() const {
    return columns().reserved;
}

QSize CursorReadout::minimumSizeHint() const {
    return columns().reserved;
}

void CursorReadout::setStatisticsShown(bool shown) {
    if (shown == statistics_)
        return;
    statistics_ = shown;
    columns_.shown = ~0u;
    statisticsLabel_->setVisible(shown);
    statisticsLabel_->clear();
    updateGeometry();
    refresh();
}

void CursorReadout::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        columns_.shown = ~0u;
    QLabel::changeEvent(event);
}

// `at`: each row's time; `widest`: the widest values instead (the room to reserve).
QString CursorReadout::table(const Columns& c, const std::array<std::optional<double>, 3>& at,
                             bool widest) const {
    const auto used = [&c](int col) { return col < 2 || col >= socColumn || shownIn(c.shown, col - 2); };
    QString html = "<table cellspacing=0 cellpadding=0><tr>";
    for (int col = 0; col < columnCount; ++col)
        if (used(col))
            html += QString("<th align=%1 width=%2>%3</th>")
                        .arg(col < 2 ? "left" : "right")
                        .arg(c.width_px[std::size_t(col)])
                        .arg(heading(col, c.shown).join("<br>"));
    html += "</tr>";
    const auto cell = [](const QString& text, const char* align = "right") {
        return QString("<td align=%1>%2</td>").arg(align, text);
    };
    for (int r = 0; r < 3; ++r) {
        if (!at[std::size_t(r)])
            continue;
        html += "<tr>";
        if (widest) {
            for (int col = 0; col < columnCount; ++col)
                if (used(col))
                    html += cell(widestValue(col, c.shown), col < 2 ? "left" : "right");
            html += "</tr>";
            continue;
        }
        const CursorValues v = cursorValues(recording_, &errors_, *at[std::size_t(r)]);
        html += cell(rowNames[r], "left") + cell(timeText(*at[std::size_t(r)]), "left");
        for (int s = 0; s < electricalCount; ++s)
            if (shownIn(c.shown, s))
                html += cell(number(v.values[std::size_t(s)], decimalsOf(s)));
        for (int f = 0; f < 3; ++f) {
            const QString error = number(
                v.socError_pp ? std::optional<double>((*v.socError_pp)[std::size_t(f)]) : std::nullopt, 2);
            const int s = McuNomSoc + f;
            html += cell(shownIn(c.shown, s)
                             ? number(v.values[std::size_t(s)], decimalsOf(s)) + " | " + error
                             : error);
        }
        html += "</tr>";
    }
    return html + "</table>";
}

// Between A and B: each shown series' statistics under its column, SOC errors left empty.
QString CursorReadout::statisticsTable(const Columns& c, const CursorDifference* between,
                                       bool widest) const {
    const auto used = [&c](int col) { return col < 2 || col >= socColumn || shownIn(c.shown, col - 2); };
    const auto cell = [](const QString& text, const char* align = "right") {
        return QString("<td align=%1>%2</td>").arg(align, text);
    };
    // An empty first row gives the columns their widths, as the readout's headings do.
    QString html = "<table cellspacing=0 cellpadding=0><tr>";
    for (int col = 0; col < columnCount; ++col)
        if (used(col))
            html += QString("<td width=%1></td>").arg(c.width_px[std::size_t(col)]);
    html += "</tr>";
    for (int k = 0; k < 4; ++k) {
        html += "<tr>" + cell(statNames[k], "left") + cell(k == 0 ? "A..B" : "", "left");
        const auto stat = [&](int s) {
            return widest ? widestValue(2, c.shown) : number(statOf(between->stats[std::size_t(s)], k), decimalsOf(s));
        };
        for (int s = 0; s < electricalCount; ++s)
            if (shownIn(c.shown, s))
                html += cell(stat(s));
        for (int f = 0; f < 3; ++f)
            html += cell(shownIn(c.shown, McuNomSoc + f) ? stat(McuNomSoc + f) : QString());
        html += "</tr>";
    }
    return html + "</table>";
}

QStringList CursorReadout::captionLines() {
    QStringList lines;
    const std::optional<double> at[2] = {cursor_.at(ChartCursor::A), cursor_.at(ChartCursor::B)};
    for (int r = 0; r < 2; ++r) {
        if (!at[r])
            continue;
        const CursorValues v = cursorValues(recording_, &errors_, *at[r]);
        QStringList parts;
        for (int s = 0; s < seriesCount; ++s)
            if (panel_.seriesVisible(s))
                parts << QString("%1 %2").arg(seriesInfos[std::size_t(s)].name,
                                              number(v.values[std::size_t(s)], decimalsOf(s)));
        // Four series a line: a caption is one line of the picture's width.
        constexpr int perLine = 4;
        lines << QString("Cursor %1 at %2 (held samples):").arg(rowNames[r + 1], timeText(*at[r]));
        for (int k = 0; k < parts.size(); k += perLine)
            lines << "    " + parts.mid(k, perLine).join(", ");
    }
    if (at[0] && at[1]) {
        QTextDocument doc;
        doc.setHtml(differenceLine(cursorDifference(recording_, sums_, *at[0], *at[1])));
        // The time, charge and energy on one line, the SOC changes on the next.
        const QString text = doc.toPlainText();
        const int soc = text.indexOf(", NomSOC");
        lines << (soc > 0 ? text.left(soc) : text);
        if (soc > 0)
            lines << "    " + text.mid(soc + 2);
    }
    return lines;
}

void CursorReadout::refresh() {
    const std::array<std::optional<double>, 3> at = {
        cursor_.at(ChartCursor::Hover), cursor_.at(ChartCursor::A), cursor_.at(ChartCursor::B)};
    if (!at[0] && !at[1] && !at[2]) {
        setText("Cursor: move over the plot; click or A fixes cursor A, a second click, "
                "shift-click or B fixes B; Left/Right move it (Shift: a pixel), Esc clears");
        return;
    }
    const Columns& c = columns();
    std::optional<CursorDifference> between;
    if (at[1] && at[2])
        between = cursorDifference(recording_, sums_, *at[1], *at[2]);
    QString html = table(c, at, false);
    if (between)
        html += differenceLine(*between);
    // setText() asks the layout again; the room reserved changes only with the series shown.
    setText(html);
    if (statistics_ && statisticsLabel_) {
        const QString rows = between ? statisticsTable(c, &*between, false) : QString();
        if (rows != statisticsLabel_->text())
            statisticsLabel_->setText(rows);
    }
}

} // namespace viewer
