#include "viewerWindow.h"

#include "accuracyDialog.h"
#include "chartCursor.h"
#include "chartPanel.h"
#include "comparePanel.h"
#include "cursorControls.h"
#include "cursorReadout.h"
#include "decimation.h"
#include "errorPanel.h"
#include "journalFollower.h"
#include "logging.h"
#include "progressText.h"
#include "rowTime.h"
#include "shownExports.h"
#include "sidePanel.h"
#include "stepTableDialog.h"
#include "testCases.h"
#include "testList.h"
#include "workbookLogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace viewer {
namespace {

// A poll reads what the journals gained: one read() each when nothing was written.
constexpr int pollInterval_ms = 250;
// The folder is listed again after a change the watcher reported, and every few seconds in
// case a change went unseen (a network folder).
constexpr int pollsPerRescan = 8;
// The column of the test's progress and the controls; the plots take the rest.
constexpr int leftColumnWidth_px = 262;

QLabel* valueLabel(const char* objectName) {
    auto* label = new QLabel("-");
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ViewerWindow::ViewerWindow(std::optional<double> mcuFramePeriod_s, QWidget* parent)
    : QMainWindow(parent), clock_([] {
          return ClockReading{common::rowTimeNow(), common::bootId()};
      }),
      mcuFramePeriod_s_(mcuFramePeriod_s), errors_(sourcemeter::battCapacity) {
    setWindowTitle("Varnholt viewer");
    chart_ = new ChartPanel(recording_);
    errorPanel_ = new ErrorPanel(errors_, *chart_);
    cursor_ = new ChartCursor(chart_, recording_, this);
    for (int f = 0; f < 3; ++f)
        cursor_->addChart(errorPanel_->chart(f));
    readout_ = new CursorReadout(recording_, errors_, *chart_, *cursor_);
    connect(cursor_, &ChartCursor::changed, readout_, &CursorReadout::refresh);
    connect(errorPanel_, &ErrorPanel::capacityChanged, readout_, &CursorReadout::refresh);

    // The test's progress, at the top of the left column; long texts wrap.
    auto* progress = new QGroupBox("Test");
    auto* grid = new QGridLayout(progress);
    const auto put = [grid](int row, int column, const char* title, QLabel* value, int span = 1) {
        grid->addWidget(new QLabel(title), row, column);
        grid->addWidget(value, row, column + 1, 1, span);
        return value;
    };
    // The folder's tests: one is shown at a time, the followed one unless another is chosen.
    tests_ = new QComboBox;
    tests_->setObjectName("comboTests");
    // As wide as the column, not as its longest entry (which would widen the column).
    tests_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tests_->setMinimumContentsLength(3);
    tests_->setEnabled(false);
    grid->addWidget(new QLabel("Tests:"), 0, 0);
    grid->addWidget(tests_, 0, 1);
    connect(tests_, QOverload<int>::of(&QComboBox::activated), this, &ViewerWindow::showTest);
    testCase_ = put(1, 0, "Test case:", valueLabel("labelTestCase"));
    testCase_->setWordWrap(true);
    step_ = put(2, 0, "Step:", valueLabel("labelStep"));
    step_->setWordWrap(true);
    stepTime_ = put(3, 0, "Step time:", valueLabel("labelStepTime"));
    testTime_ = put(4, 0, "Test time:", valueLabel("labelTestTime"));
    samples_ = put(5, 0, "Samples:", valueLabel("labelSamples"));
    frames_ = put(6, 0, "MCU frames:", valueLabel("labelFrames"));
    state_ = put(7, 0, "State:", valueLabel("labelState"));
    state_->setWordWrap(true);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(4);
    problems_ = valueLabel("labelProblems");
    problems_->setText("");
    problems_->setWordWrap(true);
    problems_->setStyleSheet("color: #b00000;");
    // Where the rows come from, in the status bar.
    source_ = valueLabel("labelSource");
    statusBar()->addWidget(source_, 1);

    auto* side = new SidePanel(chart_);
    side->addButton("Fit all", "buttonFitAll",
                    "Show the whole record, follow it as it grows, and fit every axis to it",
                    [this] { fitAll(); });
    side->addButton("Export PNG...", "buttonExportPng",
                    "The plot with its legend, logs, test case and time", [this] { exportPng(); });
    side->addButton("Export CSV...", "buttonExportCsv",
                    "The shown series over the shown time, one row per time",
                    [this] { exportCsv(); });
    side->addButton("Steps...", "buttonSteps",
                    "The test's steps: duration, charge, energy, end voltage and current",
                    [this] { showSteps(); });
    side->addButton("Open workbooks...", "buttonOpenWorkbooks", "Finished SmData and McuData logs",
                    [this] { chooseWorkbooks(); });
    side->addButton("Accuracy...", "buttonAccuracy", "The gauge accuracy report on the logs shown",
                    [this] { showAccuracy(); });
    side->addButton("Compare...", "buttonCompare",
                    "Draw another finished record over this one, at its start or full point",
                    [this] { chooseCompare(); });
    auto* cursorControls = new CursorControls(cursor_, chart_, this);
    connect(cursorControls, &CursorControls::statisticsWanted, readout_, &CursorReadout::setStatisticsShown);
    side->addWidget(cursorControls);
    compare_ = new ComparePanel(recording_, chart_, mcuFramePeriod_s_.value_or(1.0));
    connect(compare_, &ComparePanel::changed, this, &ViewerWindow::updateProgress);
    side->addHint(
        "Wheel or +/-: zoom; drag or arrow keys: pan; wheel over an axis: zoom that axis");

    // The test, its problems and the controls in a column on the left, so that the plot has
    // the window's height; the column scrolls where a small screen cannot hold it.
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(progress);
    leftColumn->addWidget(problems_);
    leftColumn->addWidget(errorPanel_->controls());
    leftColumn->addWidget(side, 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("scrollControls");
    scroll->setWidget(left);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedWidth(leftColumnWidth_px);
    auto* central = new QWidget;
    auto* layout = new QGridLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(scroll, 0, 0);
    // The plot with the compare bar, the error panels and the cursor's readout under it.
    auto* plots = new QWidget;
    auto* column = new QVBoxLayout(plots);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(chart_, 1);
    column->addWidget(compare_);
    column->addWidget(errorPanel_);
    column->addWidget(readout_);
    column->addWidget(readout_->statisticsLabel());
    layout->addWidget(plots, 0, 1);
    layout->setColumnStretch(1, 1);
    setCentralWidget(central);
    resize(1280, 960);

    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(pollInterval_ms);
    connect(pollTimer_, &QTimer::timeout, this,
            [this] { poll(rescanDue_ || ++pollsSinceRescan_ >= pollsPerRescan); });
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { rescanDue_ = true; });
    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    connect(redrawTimer_, &QTimer::timeout, this, &ViewerWindow::redraw);
    updateProgress();
}

// The accuracy view first: its report stops (one stage at most) before the rest goes.
ViewerWindow::~ViewerWindow() {
    delete accuracy_;
}

void ViewerWindow::followFolder(const QString& folder) {
    followerHold_.awaitRelease();
    follower_ = std::make_unique<JournalFollower>(QDir(folder).absolutePath().toStdString());
    recording_.clear(Source::Sm);
    recording_.clear(Source::Mcu);
    workbooks_.clear();
    workbookKinds_.clear();
    problem_.clear();
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    watcher_->addPath(folder);
    rescanDue_ = true;
    pollTimer_->start();
    compare_->shownReplaced();
    fitAll();
    poll(true);
}

bool ViewerWindow::openWorkbooks(const QStringList& paths, QString* error) {
    pollTimer_->stop();
    followerHold_.awaitRelease();
    follower_.reset();
    recording_.clear(Source::Sm);
    recording_.clear(Source::Mcu);
    std::vector<std::string> files;
    for (const QString& p : paths)
        files.push_back(p.toStdString());
    bool ok = true;
    try {
        workbooks_ = paths;
        workbookKinds_ = loadWorkbookLogs(files, recording_, mcuFramePeriod_s_.value_or(1.0));
        errors_.clear();
        problem_.clear();
    } catch (const std::exception& e) {
        qCWarning(common::lcViewer, "opening workbooks failed: %s", e.what());
        workbookKinds_.clear();
        problem_ = QString::fromStdString(e.what());
        if (error)
            *error = problem_;
        ok = false;
    }
    compare_->shownReplaced();
    fitAll();
    updateProgress();
    return ok;
}

void ViewerWindow::setClock(Clock clock) {
    clock_ = std::move(clock);
    updateProgress();
}

void ViewerWindow::showTest(int index) {
    if (!follower_ || index < 0 || followerHold_.held())
        return;
    follower_->showTest(std::size_t(index), recording_);
    compare_->shownReplaced();
    updateErrors();
    fitAll();
    updateProgress();
}

void ViewerWindow::pollNow() {
    poll(true);
    redraw();
}

void ViewerWindow::readNow() {
    poll(true);
}

int ViewerWindow::redrawWait_ms() const {
    return redrawTimer_->isActive() ? redrawTimer_->interval() : -1;
}

double ViewerWindow::paceNow_ms() const {
    const common::RowTime now = clock_().time;
    return double(now.boottime_ms >= 0 ? now.boottime_ms : now.wallClock_ms);
}

// Redrawing the chart costs far more than reading: paced by what a redraw can show, counted
// from the last redraw, with a timer of its own rather than the next poll.
void ViewerWindow::paceRedraw() {
    const int interval =
        redrawInterval_ms(chart_->shownTo_ms() - chart_->shownFrom_ms(), chart_->buckets());
    const std::optional<double> due = pace_.dueAt(interval);
    if (!due)
        return;
    const double wait = *due - paceNow_ms();
    if (wait <= 0) {
        redraw();
        return;
    }
    redrawTimer_->start(int(std::ceil(wait)));
}

void ViewerWindow::poll(bool rescan) {
    // While the report thread copies the journals' contents, the next poll reads what came.
    if (!follower_ || followerHold_.held())
        return;
    if (rescan) {
        rescanDue_ = false;
        pollsSinceRescan_ = 0;
    }
    const JournalFollower::Update update = follower_->poll(recording_, rescan);
    if (update.changed) {
        pace_.arrived(paceNow_ms());
        updateErrors();
    }
    // Also without new rows: a problem may have come or gone.
    updateProgress();
    paceRedraw();
    if (update.more)
        QTimer::singleShot(0, this, [this] { poll(false); });
}

void ViewerWindow::updateErrors() {
    if (!follower_) {
        errors_.clear();
        return;
    }
    const JournalFollower::TestLogs logs = follower_->shownLogs();
    errors_.update(logs.sm, logs.mcu, logs.mcuFrom_ms);
}

void ViewerWindow::fitAll() {
    chart_->fitAll();
    errorPanel_->refresh();
    readout_->refresh();
    if (steps_ && steps_->isVisible())
        steps_->refresh();
}

void ViewerWindow::redraw() {
    compare_->shownGrew();
    chart_->refresh();
    errorPanel_->refresh();
    readout_->refresh();
    if (steps_ && steps_->isVisible())
        steps_->refresh();
    redrawTimer_->stop();
    pace_.drawn(paceNow_ms());
}

void ViewerWindow::updateProgress() {
    const Recording::Progress p = recording_.progress();
    source_->setText(QString::fromStdString(sourceText(recording_, follower_.get())));
    testCase_->setText(QString::fromStdString(testCaseText(p)));
    step_->setText(QString::fromStdString(stepText(p)));
    const bool timed = p.step || p.samples > 0;
    stepTime_->setText(p.step ? QString::fromStdString(durationText(p.stepElapsed_s)) : "-");
    testTime_->setText(timed ? QString::fromStdString(durationText(p.testElapsed_s)) : "-");
    samples_->setText(QString::number(qulonglong(p.samples)));
    frames_->setText(QString::number(qulonglong(recording_.rowCount(Source::Mcu))));
    const TestStatus status = testStatus(recording_, follower_ ? follower_->liveness() : Liveness{},
                                         clock_(), bool(follower_));
    QString state = QString::fromStdString(testStatusText(status));
    // Restyled only on a change: a style sheet set anew repolishes the label at every poll.
    const QString style = needsAttention(status.state) ? "color: #b00000; font-weight: bold;" : "";
    if (state_->styleSheet() != style)
        state_->setStyleSheet(style);
    updateTestList(status);
    QStringList problems;
    if (!problem_.isEmpty())
        problems << problem_;
    if (!exportProblem_.isEmpty())
        problems << exportProblem_;
    if (!compare_->problem().isEmpty())
        problems << compare_->problem();
    if (follower_) {
        for (Source s : {Source::Sm, Source::Mcu}) {
            const std::string text = follower_->problem(s);
            if (!text.empty() && !problems.contains(QString::fromStdString(text)))
                problems << QString::fromStdString(text);
        }
        if (follower_->placed(Source::Sm) && follower_->showingLive())
            state += ", rows placed in the SmData workbook";
    }
    state_->setText(state);
    problems_->setText(problems.join("\n"));
}

void ViewerWindow::updateTestList(const TestStatus& shown) {
    QStringList items;
    if (follower_)
        for (const std::string& e : testListEntries(*follower_, shown))
            items << QString::fromStdString(e);
    for (int i = 0; i < items.size(); ++i)
        if (i >= tests_->count())
            tests_->addItem(items[i]);
        else if (tests_->itemText(i) != items[i])
            tests_->setItemText(i, items[i]);
    while (tests_->count() > items.size())
        tests_->removeItem(tests_->count() - 1);
    if (follower_ && !items.isEmpty())
        tests_->setCurrentIndex(int(follower_->shownTest()));
    tests_->setEnabled(items.size() > 1);
}

void ViewerWindow::exportPng() {
    const QString path = askSavePath(this, "Export PNG", "PNG images (*.png)");
    if (!path.isEmpty())
        exportPngTo(path);
}

void ViewerWindow::exportCsv() {
    const QString path = askSavePath(this, "Export CSV", "CSV files (*.csv)");
    if (!path.isEmpty())
        exportCsvTo(path);
}

void ViewerWindow::exportDone(const QString& path, const QString& why) {
    if (path.isEmpty()) {
        qCWarning(common::lcViewer, "export failed: %s", qUtf8Printable(why));
        exportProblem_ = why;
    } else {
        exportProblem_.clear();
        statusBar()->showMessage("Wrote " + path, 10000);
    }
    updateProgress();
}

QString ViewerWindow::exportPngTo(const QString& path) {
    QString why;
    const QString written = exportPicture(*chart_, recording_, path, &why, readout_->captionLines());
    exportDone(written, why);
    return written;
}

QString ViewerWindow::exportCsvTo(const QString& path) {
    QString why;
    const QString written = exportShownCsv(*chart_, recording_, path, &why);
    exportDone(written, why);
    return written;
}

StepTableDialog* ViewerWindow::showSteps() {
    if (!steps_)
        steps_ = new StepTableDialog(recording_, this);
    steps_->refresh();
    steps_->show();
    steps_->raise();
    return steps_;
}

void ViewerWindow::chooseWorkbooks() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, "Open workbooks", QDir::currentPath(), "Excel Files(*.xlsx)");
    if (!paths.isEmpty())
        openWorkbooks(paths, nullptr);
}

void ViewerWindow::chooseCompare() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, "Compare with", QDir::currentPath(), "Logs (*.xlsx *.journal)");
    if (!paths.isEmpty())
        compareWith(paths);
}

bool ViewerWindow::compareWith(const QStringList& paths) {
    return compare_->open(paths);
}

AccuracyJob::Work ViewerWindow::accuracyWork() {
    LoadedLogs logs;
    if (!follower_) {
        // The kinds as their headings told them when they were opened.
        for (int k = 0; k < workbooks_.size() && std::size_t(k) < workbookKinds_.size(); ++k)
            (workbookKinds_[std::size_t(k)] == Source::Sm ? logs.smWorkbook : logs.mcuWorkbook) =
                workbooks_[k].toStdString();
        return AccuracyJob::reportWork(std::move(logs), mcuFramePeriod_s_);
    }
    return AccuracyJob::testWork(follower_->shownLogs(), followerHold_, mcuFramePeriod_s_);
}

AccuracyDialog* ViewerWindow::showAccuracy() {
    if (!accuracy_)
        accuracy_ = new AccuracyDialog([this] { return accuracyWork(); }, this);
    accuracy_->show();
    accuracy_->raise();
    accuracy_->request();
    return accuracy_;
}

} // namespace viewer
