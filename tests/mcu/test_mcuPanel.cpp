// The MCU tab end to end: the real window and controller, the simulator program on a real
// pseudo-terminal published in a virtual port folder, buttons clicked offscreen, the workbook
// read back by openpyxl.
#include "display.h"
#include "linkRig.h"
#include "mcuDataLog.h"
#include "mcuLogCheck.h"
#include "portLister.h"
#include "portName.h"
#include "threadMcu.h"
#include "workbook.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace serial;

using mcutest::LinkRig;

namespace {

const QString terminated = "Connection terminated and data saved!";

class NoPorts : public PortLister {
public:
    PortListing listPorts() override { return {}; }
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(ports_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(work_.path());
        Ui_CusMainWindow::Environment env;
        env.mcuPortLister = std::make_shared<SystemPortLister>(ports_.path().toStdString());
        env.smPortLister = std::make_shared<NoPorts>();
        env.chooseFiles = [](QWidget*) { return QStringList(); };
        window = std::make_unique<MainWindow>();
        ui_ = std::make_unique<Ui_CusMainWindow>(window.get(), env);
        window->function = [this] { ui_->closeEvent(); };
        QObject::connect(ui_->thread_McuComToolHandle.get(),
                         &Thread_McuComToolHandle::signalComData,
                         [this](const QVariantList& l) { framesShown_ += l.isEmpty() ? 0 : 1; });
    }
    void TearDown() override {
        ui_.reset();
        window.reset();
        if (sim_.state() != QProcess::NotRunning) {
            sim_.terminate();
            sim_.waitForFinished(10000);
        }
        QDir::setCurrent(previous_);
    }

    // Starts the simulator and waits for its port in the list; returns the COM name.
    QString startSim(const QStringList& extra) {
        sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim_.start(VARNHOLT_MCU_SIM, QStringList{"--port-dir", ports_.path(), "--link-name",
                                                 "Bench MCU", "--exit-with-parent"} +
                                         extra);
        if (!sim_.waitForStarted(10000))
            return {};
        if (!LinkRig::waitFor([&] { return simIndex() >= 0; }))
            return {};
        // The machine's own serial ports are listed too: pick the simulator's.
        ui_->comboBox_McuPortSelection->setCurrentIndex(simIndex());
        return portNameFromText(ui_->comboBox_McuPortSelection->currentText());
    }
    int simIndex() const {
        QComboBox* box = ui_->comboBox_McuPortSelection;
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).startsWith("Bench MCU"))
                return i;
        return -1;
    }
    // Once the saves handed to the worker's save thread are done.
    QStringList mcuFiles() const {
        ui_->thread_McuComToolHandle->waitForSaves();
        return QDir(work_.path()).entryList({"*-McuData*.xlsx"}, QDir::Files, QDir::Name);
    }
    QString status() const { return ui_->lineEdit_McuStatus->text(); }

    QTemporaryDir work_, ports_;
    QString previous_;
    QProcess sim_;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Ui_CusMainWindow> ui_;
    int framesShown_ = 0;
};

} // namespace

TEST_F(PanelTest, ConnectShowsEachFrameAndDisconnectWritesTheLog) {
    const QString com = startSim({"--rate", "20"});
    ASSERT_FALSE(com.isEmpty());
    ui_->lineEdit_McuCounter->setText("typed");
    QTest::mouseClick(ui_->pushButton_McuUartOpen, Qt::LeftButton);
    EXPECT_EQ(ui_->lineEdit_McuCounter->text(), ""); // cleared before anything is opened
    ASSERT_TRUE(LinkRig::waitFor([&] { return status() == "Port " + com + " open success!"; }));
    ASSERT_TRUE(LinkRig::waitFor([&] { return framesShown_ >= 5; }));
    // The simulator's fixed values in their text forms.
    EXPECT_EQ(ui_->lineEdit_McuSOH->text(), "98.5");
    EXPECT_EQ(ui_->lineEdit_McuNomFullCap->text(), "3100");
    EXPECT_EQ(ui_->lineEdit_McuAbsFullSOC->text(), "99.5");
    EXPECT_EQ(ui_->lineEdit_McuAbsEmptySOC->text(), "3.0"); // a whole tenth keeps its point
    EXPECT_EQ(ui_->lineEdit_McuSystemSate->text(), "1");

    QTest::mouseClick(ui_->pushButton_McuUartClose, Qt::LeftButton);
    EXPECT_EQ(ui_->lineEdit_McuCounter->text(), "");
    ASSERT_TRUE(LinkRig::waitFor([&] { return status() == terminated; }));
    EXPECT_EQ(ui_->lineEdit_McuSOH->text(), "");
    ASSERT_EQ(mcuFiles().size(), 1);
    const auto rows = mcutest::readMcuLog(work_.filePath(mcuFiles().at(0)));
    // Every frame is logged; the window may merge frames into the newest and may not yet
    // have shown the last one when the link closes.
    EXPECT_GE(int(rows.size()), framesShown_);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0], rows[i - 1][0] + 1) << "counter, row " << i + 2;
    for (const auto& row : rows) {
        EXPECT_EQ(row[9], 985);
        EXPECT_EQ(row[10], 3100);
    }
}

// The simulator starts each session at a bad place in a frame: the link still shows only
// whole frames.
TEST_F(PanelTest, ALinkOpenedMidStreamShowsOnlyWholeFrames) {
    for (const char* fault : {"mid-frame", "odd-offset"}) {
        SCOPED_TRACE(fault);
        const QString com = startSim({"--rate", "40", "--fault", fault});
        ASSERT_FALSE(com.isEmpty());
        framesShown_ = 0;
        QTest::mouseClick(ui_->pushButton_McuUartOpen, Qt::LeftButton);
        ASSERT_TRUE(LinkRig::waitFor([&] { return framesShown_ >= 4; }));
        QTest::mouseClick(ui_->pushButton_McuUartClose, Qt::LeftButton);
        ASSERT_TRUE(LinkRig::waitFor([&] { return status() == terminated; }));
        const QStringList files = mcuFiles();
        ASSERT_FALSE(files.isEmpty());
        const auto rows = mcutest::readMcuLog(work_.filePath(files.last()));
        ASSERT_GE(int(rows.size()), framesShown_); // shown frames may be merged, never logged ones
        for (const auto& row : rows)
            EXPECT_EQ(row[10], 3100) << "a filled-up partial frame";
        for (const QString& f : files)
            QFile::remove(work_.filePath(f));
        sim_.terminate();
        ASSERT_TRUE(sim_.waitForFinished(10000));
        ASSERT_TRUE(LinkRig::waitFor([&] { return simIndex() < 0; }));
    }
}

TEST_F(PanelTest, ASimulatorHangUpHaltsTheLinkAndKeepsTheValues) {
    const QString com = startSim({"--rate", "20", "--fault", "hangup-after", "8"});
    ASSERT_FALSE(com.isEmpty());
    QTest::mouseClick(ui_->pushButton_McuUartOpen, Qt::LeftButton);
    ASSERT_TRUE(LinkRig::waitFor([&] { return status() == "Port may be removed or occupied"; }));
    EXPECT_FALSE(ui_->lineEdit_McuCounter->text().isEmpty());
    EXPECT_EQ(ui_->lineEdit_McuSOH->text(), "98.5");
    ASSERT_TRUE(LinkRig::waitFor([&] { return sim_.state() == QProcess::NotRunning; }));
    // Its published port is gone from the list.
    ASSERT_TRUE(LinkRig::waitFor([&] { return simIndex() < 0; }));
    EXPECT_TRUE(mcuFiles().isEmpty());
    // The window's close sequence closes the halted link and saves its rows.
    window->show();
    window->close();
    ASSERT_TRUE(LinkRig::waitFor([&] { return status() == terminated; }));
    ASSERT_EQ(mcuFiles().size(), 1);
    EXPECT_GE(int(mcutest::readMcuLog(work_.filePath(mcuFiles().at(0))).size()), framesShown_);
    EXPECT_GE(framesShown_, 1);
}

TEST_F(PanelTest, DataTransmitReplaysARunFileToTheSimulator) {
    const QString records = work_.filePath("records.txt");
    const QString com = startSim({"--rate", "5", "--record", records});
    ASSERT_FALSE(com.isEmpty());

    // Without a link first.
    mcu::McuDataLog run("2021-06-29-10-00");
    const std::vector<std::array<std::int16_t, 3>> values = {
        {3700, -500, 25}, {3650, 1200, -5}, {4200, 0, 60}};
    for (const auto& v : values) {
        mcu::FrameWords f{};
        f[1] = v[0], f[2] = v[1], f[5] = v[2];
        run.append(f);
    }
    QDir().mkpath(work_.filePath("runs"));
    const QString runFile =
        QString::fromStdString(run.save(work_.filePath("runs").toStdString()).at(0));
    ui_->lineEdit_McuBatRunFile->setText(runFile);
    QTest::mouseClick(ui_->pushButton_McuStartTx, Qt::LeftButton);
    EXPECT_EQ(status(), "Please open port first!");

    QTest::mouseClick(ui_->pushButton_McuUartOpen, Qt::LeftButton);
    ASSERT_TRUE(LinkRig::waitFor([&] { return framesShown_ >= 2; }));
    QTest::mouseClick(ui_->pushButton_McuStartTx, Qt::LeftButton);
    EXPECT_EQ(status(), "Load McuData runfile!");
    ASSERT_TRUE(LinkRig::waitFor([&] { return status() == terminated; }));
    // The end of the replay writes its log in the worker, after the closing texts.
    ASSERT_TRUE(LinkRig::waitFor([&] { return mcuFiles().size() == 1; }));

    // The simulator writes a line per record as it reads them.
    QStringList lines;
    LinkRig::waitFor(
        [&] {
            QFile recorded(records);
            if (recorded.open(QIODevice::ReadOnly))
                lines = QString::fromLatin1(recorded.readAll()).split('\n', Qt::SkipEmptyParts);
            return lines.size() >= 3;
        },
        20000);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("5A 5A 74 0E 0C FE 19 vcell_mV=3700 icell_mA=-500 tcell_C=25"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("5A 5A 42 0E B0 04 FB vcell_mV=3650 icell_mA=1200 tcell_C=-5"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("5A 5A 68 10 00 00 3C vcell_mV=4200 icell_mA=0 tcell_C=60"))
        << lines[2].toStdString();
    // One record per frame from the replay's first frame on: between two records the MCU
    // sent exactly one frame.
    auto framesSent = [](const QString& line) {
        return line.mid(line.indexOf("frames_sent=") + 12).toLong();
    };
    for (int k = 1; k < 3; ++k)
        EXPECT_EQ(framesSent(lines[k]), framesSent(lines[k - 1]) + 1) << lines[k].toStdString();

    const auto rows = mcutest::readMcuLog(work_.filePath(mcuFiles().at(0)));
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k][1], values[k][0]);
        EXPECT_EQ(rows[k][2], values[k][1]);
        EXPECT_EQ(rows[k][5], values[k][2]);
    }
}

// The Disconnect of a long log: the save runs in the save thread while the window's event
// loop goes on turning (a timer keeps ticking until the file is in place), and every row
// reaches the file.
TEST_F(PanelTest, TheWindowKeepsAnsweringWhileALongLogIsSaved) {
    const QString com = startSim({"--rate", "20"});
    ASSERT_FALSE(com.isEmpty());
    QTest::mouseClick(ui_->pushButton_McuUartOpen, Qt::LeftButton);
    ASSERT_TRUE(LinkRig::waitFor([&] { return framesShown_ >= 1; }));
    // An hour at 100 frames/s, put straight into the open link's log.
    Thread_McuComToolHandle& worker = *ui_->thread_McuComToolHandle;
    const std::uint64_t generation = worker.linkState().view().generation;
    mcu::FrameWords words{};
    constexpr int extraRows = 360000;
    for (int i = 0; i < extraRows; ++i) {
        words[0] = std::int16_t(i);
        words[1] = std::int16_t(3000 + i % 1200);
        ASSERT_TRUE(worker.mcuLog().append(generation, words));
    }

    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QTest::mouseClick(ui_->pushButton_McuUartClose, Qt::LeftButton);
    // The click came back before the save was done ...
    EXPECT_FALSE(worker.savesDone());
    const int ticksAtClick = ticks;
    // ... "saved" comes once the journal is synced ...
    ASSERT_TRUE(LinkRig::waitFor([&] { return status() == terminated; }));
    // ... and the loop turns until it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker.savesDone(); }, 60000));
    EXPECT_GT(ticks - ticksAtClick, 10);
    timer.stop();
    const QStringList files = mcuFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_GE(workbook::readSheet(work_.filePath(files[0]).toStdString(), "Sheet", {1}).lastRow(),
              1 + extraRows + 1);
}
