#include "shownExports.h"

#include "chartPanel.h"
#include "filePlacement.h"
#include "progressText.h"
#include "seriesCsv.h"
#include "stepTableDialog.h"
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
    return {"Test case: " + QString::fromStdString(testCaseText(recording.progress())),
            "Logs: " + (files.isEmpty() ? QString("-") : files.join("; ")),
            "Time: " + QString::fromStdString(localTimeText(chart.shownFrom_ms())) + " to " +
                QString::fromStdString(localTimeText(chart.shownTo_ms()))};
}

QString exportPicture(const ChartPanel& chart, const Recording& recording, const QString& given,
                      QString* why) {
    const QString path = withSuffix(given, ".png");
    return chart.exportPng(path, pictureCaptions(recording, chart), why) ? path : QString();
}

QString exportShownCsv(const ChartPanel& chart, const Recording& recording, const QString& given,
                       QString* why) {
    const QString path = withSuffix(given, ".csv");
    std::array<bool, seriesCount> shown{};
    for (int s = 0; s < seriesCount; ++s)
        shown[std::size_t(s)] = chart.seriesVisible(s);
    const double from = chart.shownFrom_ms(), to = chart.shownTo_ms();
    try {
        common::placeFileAt(path.toStdString(), [&](const std::string& temp) {
            std::ofstream out(temp, std::ios::binary);
            writeSeriesCsv(recording, shown, from, to, out);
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
