// The whole program on the simulated bench: both simulator programs publish their
// pseudo-terminals into a folder of the test's own, the window lists them, and the tests run
// through both tabs and check the workbooks left in the working directory.
#include "display.h"
#include "windowInFolder.h"
#include "openpyxl.h"
#include "portLister.h"
#include "threadMcu.h"
#include "waitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <cstdio>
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
