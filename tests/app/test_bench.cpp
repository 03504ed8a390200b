// The whole program on the simulated bench: both simulator programs publish their
// pseudo-terminals, the window lists them, and one test runs through both tabs: MCU link,
// instrument identity, a started and ended test, and the two workbooks it leaves.
#include "display.h"
#include "openpyxl.h"
#include "portLister.h"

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

#include "waitfor.h"

using testsupport::waitFor;

namespace {

int indexContaining(QComboBox* box, const QString& part) {
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).contains(part))
            return i;
    return -1;
}

std::unique_ptr<QProcess> startSimulator(const QString& program, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    EXPECT_TRUE(p->waitForStarted(10000)) << program.toStdString();
    return p;
}

} // namespace

// Closing the window in the middle of a test, with the MCU link receiving: the output goes
// off, both logs are written, and the program's end stops both workers at once.
TEST(SimulatedBench, CloseDuringATestSavesBothLogsAndEnds) {
    QTemporaryDir work, ports;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    const QString bin = QStringLiteral(VARNHOLT_BIN_DIR);
    auto mcuSim = startSimulator(bin + "/sim/mcu/varnholt-mcu-sim",
                                 {"--rate", "20", "--port-dir", ports.path(), "--exit-with-parent"});
    auto smuSim = startSimulator(bin + "/sim/smu/varnholt-smu-sim",
                                 {"--port-dir", ports.path(), "--exit-with-parent"});
    QElapsedTimer ending;
    {
        MainWindow window;
        Ui_CusMainWindow::Environment env;
        env.mcuPortLister = std::make_shared<SystemPortLister>(ports.path().toStdString());
        env.smPortLister = std::make_shared<SystemPortLister>(ports.path().toStdString());
        Ui_CusMainWindow ui(&window, env);
        window.function = [&ui] { ui.closeEvent(); };
        window.show();
        ASSERT_TRUE(waitFor([&] { return indexContaining(ui.comboBox_McuPortSelection, "MCU") >= 0 &&
                                     indexContaining(ui.comboBox_SmPortSelection, "SMU") >= 0; }, 10000));
        ui.comboBox_McuPortSelection->setCurrentIndex(indexContaining(ui.comboBox_McuPortSelection, "MCU"));
        ui.comboBox_SmPortSelection->setCurrentIndex(indexContaining(ui.comboBox_SmPortSelection, "SMU"));
        QTest::mouseClick(ui.pushButton_McuUartOpen, Qt::LeftButton);
        QTest::mouseClick(ui.pushButton_SmUartOpen, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !ui.lineEdit_McuCounter->text().isEmpty(); }, 10000));
        ASSERT_TRUE(waitFor([&] { return !ui.textBrowser_SmStatus->toPlainText().isEmpty(); }, 10000));
        ui.comboBox_SmTestcase->setCurrentIndex(2);
        QTest::mouseClick(ui.pushButton_SmStartTest, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ui.lineEdit_SmCounter->text().toInt() >= 2; }, 15000));

        EXPECT_TRUE(window.close());
        EXPECT_TRUE(ui.textBrowser_SmStatus->toPlainText().contains("End test succeed!"));
        EXPECT_EQ(ui.lineEdit_McuStatus->text(), "Connection terminated and data saved!");
        ending.start();
    }
    const qint64 endedAfter_ms = ending.elapsed();
    std::printf("workers ended %lld ms after the close\n", static_cast<long long>(endedAfter_ms));
    EXPECT_EQ(QDir(work.path()).entryList({"*-McuData.xlsx"}, QDir::Files).size(), 1);
    const QStringList smFiles = QDir(work.path()).entryList({"*-SmData.xlsx"}, QDir::Files);
    ASSERT_EQ(smFiles.size(), 1);
    const QJsonArray smRows =
        testsupport::readWithOpenpyxl(work.filePath(smFiles[0]))["cells"].toObject()["Sheet"].toArray();
    EXPECT_GE(smRows.size(), 3);
    QDir::setCurrent(previous);
}

TEST(SimulatedBench, BothTabsEndToEnd) {
    QTemporaryDir work, ports;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());

    const QString bin = QStringLiteral(VARNHOLT_BIN_DIR);
    auto mcuSim = startSimulator(bin + "/sim/mcu/varnholt-mcu-sim",
                                 {"--rate", "10", "--port-dir", ports.path(), "--exit-with-parent"});
    auto smuSim = startSimulator(bin + "/sim/smu/varnholt-smu-sim",
                                 {"--port-dir", ports.path(), "--soc", "50", "--exit-with-parent"});
    {
        MainWindow window;
        Ui_CusMainWindow::Environment env;
        env.mcuPortLister = std::make_shared<SystemPortLister>(ports.path().toStdString());
        env.smPortLister = std::make_shared<SystemPortLister>(ports.path().toStdString());
        Ui_CusMainWindow ui(&window, env);
        window.function = [&ui] { ui.closeEvent(); };
        window.show();

        // Both simulators show in both lists with a COM name.
        ASSERT_TRUE(waitFor([&] { return indexContaining(ui.comboBox_McuPortSelection, "MCU") >= 0 &&
                                     indexContaining(ui.comboBox_SmPortSelection, "SMU") >= 0; }, 10000));
        ui.comboBox_McuPortSelection->setCurrentIndex(indexContaining(ui.comboBox_McuPortSelection, "MCU"));
        ui.comboBox_SmPortSelection->setCurrentIndex(indexContaining(ui.comboBox_SmPortSelection, "SMU"));
        EXPECT_TRUE(ui.comboBox_McuPortSelection->currentText().contains("(COM"));

        // MCU tab: connect, frames fill the fields.
        QTest::mouseClick(ui.pushButton_McuUartOpen, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ui.lineEdit_McuStatus->text().endsWith(" open success!"); }, 10000));
        EXPECT_TRUE(ui.lineEdit_McuStatus->text().startsWith("Port COM"));
        ASSERT_TRUE(waitFor([&] { return !ui.lineEdit_McuCellVoltage->text().isEmpty(); }, 10000));

        // SM tab: connect, the identity line, start test case 0 and end it after a few samples.
        ui.tabWidget_SmBat->setCurrentIndex(1);
        QTest::mouseClick(ui.pushButton_SmUartOpen, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ui.textBrowser_SmStatus->document()->blockCount() >= 1 &&
                                     !ui.textBrowser_SmStatus->toPlainText().isEmpty(); }, 10000));
        const QString identity = ui.textBrowser_SmStatus->toPlainText();
        EXPECT_FALSE(identity.contains("Port open failed!")) << identity.toStdString();
        ui.comboBox_SmTestcase->setCurrentIndex(0);
        QTest::mouseClick(ui.pushButton_SmStartTest, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ui.lineEdit_SmCounter->text().toInt() >= 3; }, 15000));
        EXPECT_FALSE(ui.lineEdit_SmCellVoltage->text().isEmpty());

        QTest::mouseClick(ui.pushButton_SmEndTest, Qt::LeftButton);
        EXPECT_TRUE(ui.textBrowser_SmStatus->toPlainText().contains("End test succeed!"));
        // The end of the test closed the MCU link at once.
        EXPECT_EQ(ui.lineEdit_McuStatus->text(), "Connection terminated and data saved!");
        EXPECT_TRUE(ui.lineEdit_McuCellVoltage->text().isEmpty());
        ASSERT_TRUE(waitFor([&] { return ui.textBrowser_SmStatus->toPlainText().endsWith("Testcase is finished."); }, 10000));
        ASSERT_TRUE(waitFor([&] { return ui.lineEdit_SmCounter->text().isEmpty(); }, 5000));

        window.close();
    }

    const QStringList mcuFiles = QDir(work.path()).entryList({"*-McuData.xlsx"}, QDir::Files);
    const QStringList smFiles = QDir(work.path()).entryList({"*-SmData.xlsx"}, QDir::Files);
    ASSERT_EQ(mcuFiles.size(), 1) << QDir(work.path()).entryList(QDir::Files).join(",").toStdString();
    ASSERT_EQ(smFiles.size(), 1);

    const QJsonObject mcu = testsupport::readWithOpenpyxl(work.filePath(mcuFiles[0]));
    const QJsonArray mcuRows = mcu["cells"].toObject()["Sheet"].toArray();
    ASSERT_GE(mcuRows.size(), 3);
    EXPECT_EQ(mcuRows[0].toArray()[0].toObject()["v"].toString(), "TimeStamp");
    EXPECT_EQ(mcuRows[1].toArray()[0].toObject()["v"].toInt(), 0);

    const QJsonObject sm = testsupport::readWithOpenpyxl(work.filePath(smFiles[0]));
    const QJsonArray smRows = sm["cells"].toObject()["Sheet"].toArray();
    ASSERT_GE(smRows.size(), 4); // headings and at least three samples
    EXPECT_EQ(smRows[0].toArray()[1].toObject()["v"].toString(), "VCELL(mV)");
    for (int r = 1; r < smRows.size(); ++r) {
        const QJsonArray row = smRows[r].toArray();
        EXPECT_EQ(row[0].toObject()["v"].toInt(), r - 1); // one-second time stamps
        const double v = row[1].toObject()["v"].toDouble();
        EXPECT_GT(v, 3000.0);
        EXPECT_LT(v, 4300.0);
    }
    QDir::setCurrent(previous);
}
