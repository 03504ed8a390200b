#include "shownExports.h"

#include "chartPanel.h"
#include "exportName.h"
#include "filePlacement.h"
#include "progressText.h"
#include "seriesCsv.h"
#include "testState.h"

#include <QDir>
#include <QFileDialog>
#include <fstream>

namespace viewer {

QString askSavePath(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, QDir::currentPath(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QStringList pictureCaptions(const Recording& recording, const ChartPanel& chart) {
    QStringList files;
    for (Source s : {Source::Sm, Source::Mcu})
        if (!recording.origin(s).empty())
            files << QString::fromStdString(recording.origin(s));
    QStringList captions = {
        "Test case: " + QString::fromStdString(testCaseText(recording.progress())),
        "Logs: " + (files.isEmpty() ? QString("-") : files.join("; ")),
        "Time: " + QString::fromStdString(localTimeText(chart.shownFrom_ms())) + " to " +
            QString::fromStdString(localTimeText(chart.shownTo_ms()))};
    if (const CompareRecord* other = chart.overlay().record()) {
        QStringList names;
        for (const std::string& n : other->fileNames)
            if (!n.empty())
                names << QString::fromStdString(n);
        captions << "Compared with: " + names.join("; ") + ", " + chart.overlay().description();
    }
    return captions;
}

QString exportPicture(const ChartPanel& chart, const Recording& recording, const QString& given,
                      QString* why, const QStringList& cursorLines) {
    const QString path = withSuffix(given, ".png");
    return chart.exportPng(path, pictureCaptions(recording, chart) + cursorLines, why) ? path : QString();
}

QString exportShownCsv(const ChartPanel& chart, const Recording& recording, const QString& given,
                       QString* why) {
    const QString path = withSuffix(given, ".csv");
    std::array<bool, seriesCount> shown{};
    for (int s = 0; s < seriesCount; ++s)
        shown[std::size_t(s)] = chart.seriesVisible(s);
    const double from = chart.shownFrom_ms(), to = chart.shownTo_ms();
    // A compared record drawn over it: its shown series too, where they are drawn.
    CsvOverlay overlay;
    const CompareOverlay& drawn = chart.overlay();
    if (drawn.active()) {
        overlay.recording = &drawn.record()->recording;
        overlay.shift_ms = drawn.shift_ms();
        overlay.shown = shown;
        for (int s = 0; s < seriesCount; ++s)
            overlay.headings[std::size_t(s)] = drawn.name(s).toStdString();
    }
    try {
        common::placeFileAt(path.toStdString(), [&](const std::string& temp) {
            std::ofstream out(temp, std::ios::binary);
            writeSeriesCsv(recording, shown, from, to, out, drawn.active() ? &overlay : nullptr);
            out.flush();
            if (!out)
                throw std::runtime_error("cannot write " + path.toStdString());
        });
    } catch (const common::PlacementError& e) {
        *why = QString::fromStdString(e.what());
        return {};
    }
    return path;
}

} // namespace viewer
