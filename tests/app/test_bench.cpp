// The whole program on the simulated bench: both simulator programs publish their
// pseudo-terminals into a folder of the test's own, the window lists them, and the tests run
// through both tabs and check the workbooks left in the working directory.
#include "display.h"
#include "windowInFolder.h"
#include "openpyxl.h"
#include "portLister.h"
#include "restrictedFolder.h"
#include "threadMcu.h"
#include "waitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace serial;

using testsupport::waitFor;

namespace {

int indexContaining(QComboBox* box, const QString& part) {
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).contains(part))
            return i;
    return -1;
}

QJsonArray sheetRows(const QString& path) {
    return testsupport::readWithOpenpyxl(path)["cells"].toObject()["Sheet"].toArray();
}

class SimulatedBench : public apptest::WindowInFolder {
protected:

    // Starts both simulators and the window, and selects both simulators in the port lists.
    void startBench(int mcuFrameRate) {
        startSimulator("/sim/mcu/varnholt-mcu-sim", {"--rate", QString::number(mcuFrameRate)});
        startSimulator("/sim/smu/varnholt-smu-sim", {"--soc", "50"});
        window = std::make_unique<MainWindow>();
        Ui_CusMainWindow::Environment env;
        env.mcuPortLister = std::make_shared<SystemPortLister>(ports_.path().toStdString());
        env.smPortLister = std::make_shared<SystemPortLister>(ports_.path().toStdString());
        ui_ = std::make_unique<Ui_CusMainWindow>(window.get(), env);
        window->function = [this] { ui_->closeEvent(); };
        window->show();
        ASSERT_TRUE(waitFor([&] {
            return indexContaining(ui_->comboBox_McuPortSelection, "MCU") >= 0 &&
                   indexContaining(ui_->comboBox_SmPortSelection, "SMU") >= 0;
        }));
        ui_->comboBox_McuPortSelection->setCurrentIndex(
            indexContaining(ui_->comboBox_McuPortSelection, "MCU"));
        ui_->comboBox_SmPortSelection->setCurrentIndex(
            indexContaining(ui_->comboBox_SmPortSelection, "SMU"));
    }

    // Connects both tabs and starts a test case; returns when it has taken `samples` samples.
    void connectAndStart(int testcase, int samples) {
        QTest::mouseClick(ui_->pushButton_McuUartOpen, Qt::LeftButton);
        ASSERT_TRUE(
            waitFor([&] { return ui_->lineEdit_McuStatus->text().endsWith(" open success!"); }));
        EXPECT_TRUE(ui_->lineEdit_McuStatus->text().startsWith("Port COM"));
        ASSERT_TRUE(waitFor([&] { return !ui_->lineEdit_McuCellVoltage->text().isEmpty(); }));

        ui_->tabWidget_SmBat->setCurrentIndex(1);
        QTest::mouseClick(ui_->pushButton_SmUartOpen, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !ui_->textBrowser_SmStatus->toPlainText().isEmpty(); }));
        EXPECT_FALSE(ui_->textBrowser_SmStatus->toPlainText().contains("failed"))
            << ui_->textBrowser_SmStatus->toPlainText().toStdString();
        ui_->comboBox_SmTestcase->setCurrentIndex(testcase);
        QTest::mouseClick(ui_->pushButton_SmStartTest, Qt::LeftButton);
        ASSERT_TRUE(
            waitFor([&] { return ui_->lineEdit_SmCounter->text().toInt() >= samples; }, 15000));
    }

    // The files placed, once the saves handed to the workers' save threads are done: "saved"
    // is shown when the rows are in the journal, and the workbook follows it.
    QStringList written(const QString& pattern) const {
        if (ui_)
            ui_->thread_McuComToolHandle->waitForSaves();
        return QDir(work_.path()).entryList({pattern}, QDir::Files);
    }

    QTemporaryDir ports_;
    std::vector<std::unique_ptr<QProcess>> simulators_;

private:
    void startSimulator(const QString& program, QStringList args) {
        args << "--port-dir" << ports_.path() << "--exit-with-parent";
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(VARNHOLT_BIN_DIR) + program, args);
        EXPECT_TRUE(p->waitForStarted(10000)) << program.toStdString();
        simulators_.push_back(std::move(p));
    }
};

} // namespace

TEST_F(SimulatedBench, BothTabsEndToEnd) {
    startBench(10);
    connectAndStart(0, 3);
    EXPECT_FALSE(ui_->lineEdit_SmCellVoltage->text().isEmpty());

    QTest::mouseClick(ui_->pushButton_SmEndTest, Qt::LeftButton);
    EXPECT_TRUE(ui_->textBrowser_SmStatus->toPlainText().contains("End test succeed!"));
    // The end of the test closed the MCU link at once; "saved" follows the journal's sync.
    EXPECT_TRUE(ui_->lineEdit_McuCellVoltage->text().isEmpty());
    EXPECT_TRUE(waitFor([&] { return ui_->lineEdit_McuStatus->text() == "Connection terminated and data saved!"; }));
    ASSERT_TRUE(waitFor([&] {
        return ui_->textBrowser_SmStatus->toPlainText().endsWith("Testcase is finished.");
    }));
    ASSERT_TRUE(waitFor([&] { return ui_->lineEdit_SmCounter->text().isEmpty(); }, 5000));
    window->close();

    const QStringList mcuFiles = written("*-McuData.xlsx");
    const QStringList smFiles = written("*-SmData.xlsx");
    ASSERT_EQ(mcuFiles.size(), 1)
        << QDir(work_.path()).entryList(QDir::Files).join(",").toStdString();
    ASSERT_EQ(smFiles.size(), 1);

    const QJsonArray mcuRows = sheetRows(work_.filePath(mcuFiles[0]));
    ASSERT_GE(mcuRows.size(), 3);
    EXPECT_EQ(mcuRows[0].toArray()[0].toObject()["v"].toString(), "TimeStamp");
    EXPECT_EQ(mcuRows[1].toArray()[0].toObject()["v"].toInt(), 0);

    const QJsonArray smRows = sheetRows(work_.filePath(smFiles[0]));
    ASSERT_GE(smRows.size(), 4); // headings and at least three samples
    EXPECT_EQ(smRows[0].toArray()[1].toObject()["v"].toString(), "VCELL(mV)");
    for (int r = 1; r < smRows.size(); ++r) {
        const QJsonArray row = smRows[r].toArray();
        EXPECT_EQ(row[0].toObject()["v"].toInt(), r - 1); // one-second time stamps
        const double v = row[1].toObject()["v"].toDouble();
        EXPECT_GT(v, 3000.0);
        EXPECT_LT(v, 4300.0);
    }
}

// Closing the window in the middle of a test, with the MCU link receiving: both logs are
// written, and the program's end stops both workers at once.
TEST_F(SimulatedBench, CloseDuringATestSavesBothLogsAndEnds) {
    startBench(20);
    connectAndStart(2, 2);

    EXPECT_TRUE(window->close());
    EXPECT_TRUE(ui_->textBrowser_SmStatus->toPlainText().contains("End test succeed!"));
    EXPECT_TRUE(waitFor([&] { return ui_->lineEdit_McuStatus->text() == "Connection terminated and data saved!"; }));
    QElapsedTimer ending;
    ending.start();
    ui_.reset();
    std::printf("workers ended %lld ms after the close\n", static_cast<long long>(ending.elapsed()));

    EXPECT_EQ(written("*-McuData.xlsx").size(), 1);
    const QStringList smFiles = written("*-SmData.xlsx");
    ASSERT_EQ(smFiles.size(), 1);
    EXPECT_GE(sheetRows(work_.filePath(smFiles[0])).size(), 3);
}

// Started in a folder that cannot be written (as from a launcher in "/"): the journals and the
// workbooks go to the fallback folder under XDG_STATE_HOME, both tabs say so once, and the
// journals that a kill -9 would leave (their bytes as they are on the disk) are recovered by
// the next start in the same setup.
// No folder at all takes the rows (the working folder refused, no fallback folder can be
// made): the window says how many are lost before it closes, and the close completes.
TEST_F(SimulatedBench, RowsNoFolderTakesAreNamedBeforeTheWindowCloses) {
    testsupport::FrozenFolder frozen(work_.path().toStdString());
    if (!frozen.unavailable().empty())
        GTEST_SKIP() << "no folder that cannot be written: " << frozen.unavailable();
    QDir::setCurrent(QString::fromStdString(frozen.path()));
    QTemporaryDir state;
    const testsupport::NoFallbackFolder noFallback(state.path().toStdString());
    startBench(20);
    connectAndStart(2, 3);
    EXPECT_TRUE(window->close());
    const QRegularExpression lost("No folder can be written: ([1-9][0-9]*) McuData and ([1-9][0-9]*) SmData rows "
                                  "are lost when the program ends$");
    EXPECT_EQ(ui_->textBrowser_SmStatus->toPlainText().split('\n').filter(lost).size(), 1)
        << ui_->textBrowser_SmStatus->toPlainText().toStdString();
    ui_.reset();
    window.reset();
    EXPECT_EQ(testsupport::folderEntries(frozen.path()), std::vector<std::string>{});
}

TEST_F(SimulatedBench, AFolderThatCannotBeWrittenSendsTheRowsToTheFallbackFolder) {
    testsupport::FrozenFolder frozen(work_.path().toStdString());
    if (!frozen.unavailable().empty())
        GTEST_SKIP() << "no folder that cannot be written: " << frozen.unavailable();
    QDir::setCurrent(QString::fromStdString(frozen.path()));
    const QByteArray testsState = qgetenv("XDG_STATE_HOME");
    QTemporaryDir state;
    QTemporaryDir afterKill; // the fallback folder as a kill -9 would leave it
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const QString fallback = state.path() + "/varnholt";
    const QString kept = afterKill.path() + "/varnholt";
    const QRegularExpression notice("The working folder cannot be written \\((.+)\\); the log goes to " +
                                    QRegularExpression::escape(fallback) + "$");

    startBench(20);
    connectAndStart(2, 3);
    // Said after the fixed text of the MCU status line, and as a further line in the SM log.
    ASSERT_TRUE(waitFor([&] { return notice.match(ui_->lineEdit_McuStatus->text()).hasMatch(); }))
        << ui_->lineEdit_McuStatus->text().toStdString();
    EXPECT_TRUE(ui_->lineEdit_McuStatus->text().startsWith("Port COM"));
    ASSERT_TRUE(waitFor([&] {
        return ui_->textBrowser_SmStatus->toPlainText().split('\n').filter(notice).size() == 1;
    })) << ui_->textBrowser_SmStatus->toPlainText().toStdString();
    ASSERT_TRUE(waitFor([&] { return QDir(fallback).entryList({"*.journal"}).size() == 2; }));
    // Three samples on the disk in the SmData journal.
    ASSERT_TRUE(waitFor([&] {
        QFile journal(fallback + "/" + QDir(fallback).entryList({"*-SmData.journal"}).value(0));
        return journal.open(QIODevice::ReadOnly) && journal.readAll().count("\nS ") >= 3;
    }));

    // What a kill -9 now leaves: the journals' bytes in a fallback folder of their own.
    ASSERT_TRUE(QDir().mkpath(kept));
    QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const QString& name : QDir(fallback).entryList({"*.journal"}))
        ASSERT_TRUE(QFile::copy(fallback + "/" + name, kept + "/" + name));

    EXPECT_TRUE(window->close());
    ui_.reset();
    window.reset();
    // The workbooks are where the text said.
    EXPECT_EQ(testsupport::folderEntries(frozen.path()), std::vector<std::string>{});
    const QStringList mcuFiles = QDir(fallback).entryList({"*-McuData.xlsx"}, QDir::Files);
    const QStringList smFiles = QDir(fallback).entryList({"*-SmData.xlsx"}, QDir::Files);
    ASSERT_EQ(mcuFiles.size(), 1) << QDir(fallback).entryList(QDir::Files).join(",").toStdString();
    ASSERT_EQ(smFiles.size(), 1);
    EXPECT_GE(sheetRows(fallback + "/" + mcuFiles[0]).size(), 3);
    EXPECT_GE(sheetRows(fallback + "/" + smFiles[0]).size(), 4);
    EXPECT_TRUE(QDir(fallback).entryList({"*.journal"}).isEmpty());

    // The restart in the same setup, the working folder still refused: the recovery takes the
    // fallback folder's journals and says where the workbooks are.
    qputenv("XDG_STATE_HOME", afterKill.path().toLocal8Bit());
    window = std::make_unique<MainWindow>();
    ui_ = std::make_unique<Ui_CusMainWindow>(window.get());
    window->function = [this] { ui_->closeEvent(); };
    window->show();
    const QString in = " (in " + kept + ")";
    ASSERT_TRUE(waitFor([&] { return ui_->lineEdit_McuStatus->text().endsWith(in); }))
        << ui_->lineEdit_McuStatus->text().toStdString();
    EXPECT_TRUE(ui_->lineEdit_McuStatus->text().startsWith("Recovered "));
    ASSERT_TRUE(waitFor([&] { return ui_->textBrowser_SmStatus->toPlainText().contains(in); }));
    const QStringList recoveredMcu = QDir(kept).entryList({"*-McuData.xlsx"}, QDir::Files);
    const QStringList recoveredSm = QDir(kept).entryList({"*-SmData.xlsx"}, QDir::Files);
    ASSERT_EQ(recoveredMcu.size(), 1) << QDir(kept).entryList(QDir::Files).join(",").toStdString();
    ASSERT_EQ(recoveredSm.size(), 1);
    EXPECT_GE(sheetRows(kept + "/" + recoveredMcu[0]).size(), 2);
    EXPECT_GE(sheetRows(kept + "/" + recoveredSm[0]).size(), 4);
    ui_.reset();
    window.reset();
    qputenv("XDG_STATE_HOME", testsState);
}
