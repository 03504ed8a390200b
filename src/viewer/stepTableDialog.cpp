#include "stepTableDialog.h"

#include "exportName.h"
#include "filePlacement.h"
#include "logging.h"
#include "recording.h"
#include "shownExports.h"
#include "stepTable.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <fstream>

namespace viewer {

StepTableDialog::StepTableDialog(const Recording& recording, QWidget* parent)
    : QDialog(parent), recording_(recording) {
    setWindowTitle("Steps");
    table_ = new QTableWidget;
    table_->setObjectName("tableSteps");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    QStringList headings;
    for (const std::string& h : stepTableHeadings())
        headings << QString::fromStdString(h);
    table_->setColumnCount(headings.size());
    table_->setHorizontalHeaderLabels(headings);
    auto* copyButton = new QPushButton("Copy");
    copyButton->setObjectName("buttonCopySteps");
    connect(copyButton, &QPushButton::clicked, this, &StepTableDialog::copy);
    auto* csv = new QPushButton("Export CSV...");
    csv->setObjectName("buttonExportStepsCsv");
    connect(csv, &QPushButton::clicked, this, &StepTableDialog::chooseCsv);
    status_ = new QLabel;
    status_->setObjectName("labelStepsStatus");
    status_->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copyButton);
    buttons->addWidget(csv);
    buttons->addWidget(status_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(900, 360);
    refresh();
}

void StepTableDialog::refresh() {
    const std::vector<StepRow> rows = stepTable(recording_);
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        std::vector<std::string> cells = stepRowCells(rows[std::size_t(r)]);
        if (const std::size_t unread = rows[std::size_t(r)].unread)
            cells.back() += " (" + std::to_string(unread) + " overrange, not integrated)";
        for (int c = 0; c < int(cells.size()); ++c) {
            const QString text = QString::fromStdString(cells[std::size_t(c)]);
            QTableWidgetItem* item = table_->item(r, c);
            if (!item)
                table_->setItem(r, c, new QTableWidgetItem(text));
            else if (item->text() != text)
                item->setText(text);
        }
    }
    table_->resizeColumnsToContents();
}

QString StepTableDialog::tableText() const {
    QStringList lines;
    QStringList cells;
    for (const std::string& h : stepTableHeadings())
        cells << QString::fromStdString(h);
    lines << cells.join('\t');
    for (int r = 0; r < table_->rowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < table_->columnCount(); ++c)
            cells << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

void StepTableDialog::copy() {
    QApplication::clipboard()->setText(tableText());
    status_->setStyleSheet("");
    status_->setText("Copied.");
}

QString StepTableDialog::exportCsvTo(QString path, QString* why) {
    path = withSuffix(path, ".csv");
    const std::vector<StepRow> rows = stepTable(recording_);
    try {
        common::placeFileAt(path.toStdString(), [&rows](const std::string& temp) {
            std::ofstream out(temp, std::ios::binary);
            writeStepTableCsv(rows, out);
            out.flush();
            if (!out)
                throw std::runtime_error("cannot write the table");
        });
    } catch (const common::PlacementError& e) {
        qCWarning(common::lcViewer, "exporting the step table failed: %s", e.what());
        status_->setStyleSheet("color: #b00000;");
        status_->setText(QString::fromStdString(e.what()));
        if (why)
            *why = status_->text();
        return {};
    }
    status_->setStyleSheet("");
    status_->setText("Wrote " + path);
    return path;
}

void StepTableDialog::chooseCsv() {
    const QString path = askSavePath(this, "Export the step table", "CSV files (*.csv)");
    if (!path.isEmpty())
        exportCsvTo(path);
}

} // namespace viewer
