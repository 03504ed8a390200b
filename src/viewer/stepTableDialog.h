#pragma once
// The "Steps" view: the shown test's step table (stepTable.h) as a table that can be copied
// (tab-separated, for a spreadsheet) and exported as CSV to a new file. Filled again from the
// recording whenever the window redraws while it is open. GUI thread only.
#include <QDialog>

class QLabel;
class QTableWidget;

namespace viewer {

class Recording;

class StepTableDialog : public QDialog {
    Q_OBJECT
public:
    StepTableDialog(const Recording& recording, QWidget* parent = nullptr);

    void refresh();
    // The table as tab-separated lines with its headings, as "Copy" puts it on the clipboard.
    QString tableText() const;
    // Writes the table as CSV to a new file at `path` (".csv" added to a name without it);
    // the path written, or "" with the cause shown in the view and in *why.
    QString exportCsvTo(QString path, QString* why = nullptr);

private:
    void copy();
    void chooseCsv();

    const Recording& recording_;
    QTableWidget* table_;
    QLabel* status_;
};

} // namespace viewer
