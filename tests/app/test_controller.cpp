// The controller on real widgets: port lists, the panels' own failure texts, the status
// displays, the workbook chooser and the close sequence with nothing done.
#include "display.h"
#include "numbertext.h"
#include "portLister.h"
#include "threadMcu.h"
#include "threadSourceMeter.h"
#include "workbook.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include "waitfor.h"

using testsupport::waitFor;
#include <mutex>

namespace {

class ScriptedLister : public PortLister {
public:
    void set(PortListing l) {
        std::lock_guard<std::mutex> lock(mutex_);
        listing_ = std::move(l);
    }
    PortListing listPorts() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        return listing_;
    }
    int calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    PortListing listing_;
    int calls_ = 0;
};

QStringList items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Runs each test in a fresh working directory, so that any file written shows.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        env.mcuPortLister = mcuLister;
        env.smPortLister = smLister;
        env.chooseFiles = [this](QWidget*) { ++chooserCalls; return chosen; };
        window = std::make_unique<MainWindow>();
        ui = std::make_unique<Ui_CusMainWindow>(window.get(), env);
        window->function = [this] { ui->closeEvent(); };
    }
    void TearDown() override {
        ui.reset();
        window.reset();
        QDir::setCurrent(previous);
    }
    QStringList filesWritten() const { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
    QString previous;
    std::shared_ptr<ScriptedLister> mcuLister = std::make_shared<ScriptedLister>();
    std::shared_ptr<ScriptedLister> smLister = std::make_shared<ScriptedLister>();
    Ui_CusMainWindow::Environment env;
    QStringList chosen;
    int chooserCalls = 0;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Ui_CusMainWindow> ui;
};

} // namespace

TEST_F(ControllerTest, StartsWithEmptyListsAndTheOneBaudRate) {
    EXPECT_EQ(items(ui->comboBox_McuBaudRate), QStringList{"115200"});
    // A second listing means each worker has finished a whole pass with no port; whatever
    // that pass sent has reached the lists once the queued notifications are handled.
    ASSERT_TRUE(waitFor([&] { return mcuLister->calls() >= 2 && smLister->calls() >= 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->comboBox_McuPortSelection->count(), 0);
    EXPECT_EQ(ui->comboBox_SmPortSelection->count(), 0);
    EXPECT_EQ(ui->tabWidget_SmBat->currentIndex(), 0);
}

TEST_F(ControllerTest, PortListsFollowTheWorkersListings) {
    mcuLister->set({{"/dev/ttyUSB0", "A - /dev/ttyUSB0 (COM100)"}});
    smLister->set({{"/dev/ttyUSB0", "A - /dev/ttyUSB0 (COM100)"}, {"/dev/ttyUSB1", "B - /dev/ttyUSB1 (COM101)"}});
    ASSERT_TRUE(waitFor([&] { return items(ui->comboBox_McuPortSelection) == QStringList{"A - /dev/ttyUSB0 (COM100)"}; }, 5000));
    ASSERT_TRUE(waitFor([&] {
        return items(ui->comboBox_SmPortSelection) ==
               QStringList{"A - /dev/ttyUSB0 (COM100)", "B - /dev/ttyUSB1 (COM101)"};
    }, 5000));
    EXPECT_EQ(ui->comboBox_SmPortSelection->currentIndex(), 0);

    // The last port goes: the list empties.
    mcuLister->set({});
    ASSERT_TRUE(waitFor([&] { return ui->comboBox_McuPortSelection->count() == 0; }, 5000));
}

TEST_F(ControllerTest, PanelsAnswerAnEmptyPortListThemselves) {
    ui->lineEdit_McuCounter->setText("typed");
    QTest::mouseClick(ui->pushButton_McuUartOpen, Qt::LeftButton);
    EXPECT_EQ(ui->lineEdit_McuStatus->text(), "Port open failed!");
    EXPECT_EQ(ui->lineEdit_McuCounter->text(), "");

    QTest::mouseClick(ui->pushButton_McuUartClose, Qt::LeftButton);
    EXPECT_EQ(ui->lineEdit_McuStatus->text(), "No port is available!");

    ui->lineEdit_SmCounter->setText("typed");
    QTest::mouseClick(ui->pushButton_SmUartOpen, Qt::LeftButton);
    EXPECT_EQ(ui->textBrowser_SmStatus->toPlainText(), "Port open failed!");
    EXPECT_EQ(ui->lineEdit_SmCounter->text(), "");
}

TEST_F(ControllerTest, StatusLogShowsPlainTrimmedParagraphs) {
    ui->sm_LogDispaly("  KEITHLEY INSTRUMENTS INC.,MODEL 2450,1,1.0\r\n");
    ui->sm_LogDispaly("<b>bold?</b> <a href=\"file:///etc/passwd\">link</a>");
    ui->sm_LogDispaly("two\nlines");
    QTextDocument* doc = ui->textBrowser_SmStatus->document();
    ASSERT_EQ(doc->blockCount(), 3);
    EXPECT_EQ(doc->findBlockByNumber(0).text(), "KEITHLEY INSTRUMENTS INC.,MODEL 2450,1,1.0");
    EXPECT_EQ(doc->findBlockByNumber(1).text(), "<b>bold?</b> <a href=\"file:///etc/passwd\">link</a>");
    EXPECT_FALSE(ui->textBrowser_SmStatus->toHtml().contains("<a href"));
    EXPECT_EQ(doc->findBlockByNumber(2).text(), QString("two") + QChar(QChar::LineSeparator) + "lines");

    ui->mcu_LogDispaly("  kept as sent ");
    EXPECT_EQ(ui->lineEdit_McuStatus->text(), "  kept as sent ");
}

TEST_F(ControllerTest, ValueFieldsShowTheTextFormOfEachValue) {
    QVariantList frame;
    for (int i = 0; i < 33; ++i)
        frame << QVariant(i * 10);
    frame[1] = 3700;
    frame[6] = 95.5;
    frame[9] = 100.0;
    frame[21] = -0.5;
    ui->mcu_DataDisplay(frame);
    EXPECT_EQ(ui->lineEdit_McuCellVoltage->text(), "3700");
    EXPECT_EQ(ui->lineEdit_McuNomSoc->text(), "95.5");
    EXPECT_EQ(ui->lineEdit_McuSOH->text(), "100.0");
    EXPECT_EQ(ui->lineEdit_McuDeltaSoc->text(), "-0.5");
    EXPECT_EQ(ui->lineEdit_McuCD5->text(), "310");

    ui->lineEdit_McuFlags->setText("typed");
    ui->mcu_DataDisplay({});
    for (QLineEdit* field : {ui->lineEdit_McuCounter, ui->lineEdit_McuFlags, ui->lineEdit_McuCD5})
        EXPECT_EQ(field->text(), "");

    ui->sm_DataDisplay({1, 3712.4, -310.0});
    EXPECT_EQ(ui->lineEdit_SmCounter->text(), "1");
    EXPECT_EQ(ui->lineEdit_SmCellVoltage->text(), "3712.4");
    EXPECT_EQ(ui->lineEdit_SmCellCurrent->text(), "-310.0");
    ui->sm_DataDisplay({});
    EXPECT_EQ(ui->lineEdit_SmCellVoltage->text(), "");
}

// The display's own text of frame values matches the program's one text form for every
// value a frame can carry and for values it never carries; a value typed over is replaced
// even when the frame's value did not change.
TEST_F(ControllerTest, FrameFieldsShowTheTextFormOfEveryValue) {
    const QVariantList values = {0, -1, 32767, -32768, 0.0, -0.0, 95.5, -0.5, 100.0, 3276.7,
                                 -3276.8, 0.1, 0.062, 1e-05, 1e16, 2.25, qlonglong(5000000000)};
    for (const QVariant& v : values) {
        QVariantList frame;
        for (int i = 0; i < 32; ++i)
            frame << v;
        ui->mcu_DataDisplay(frame);
        EXPECT_EQ(ui->lineEdit_McuCounter->text(), numbertext::textForm(v)) << v.toString().toStdString();
        EXPECT_EQ(ui->lineEdit_McuCD5->text(), numbertext::textForm(v)) << v.toString().toStdString();
    }
    QVariantList frame;
    for (int i = 0; i < 32; ++i)
        frame << i;
    ui->mcu_DataDisplay(frame);
    ui->lineEdit_McuTemp->setText("typed");
    ui->mcu_DataDisplay(frame);
    EXPECT_EQ(ui->lineEdit_McuTemp->text(), "5");
    // A short list shows empty fields past its end.
    ui->mcu_DataDisplay(frame.mid(0, 3));
    EXPECT_EQ(ui->lineEdit_McuCellCurrent->text(), "2");
    EXPECT_EQ(ui->lineEdit_McuCellAvgVoltage->text(), "");
}

TEST_F(ControllerTest, ChooserTakesExactlyOneFile) {
    struct Row {
        QPushButton* button;
        QLineEdit* field;
    };
    for (const Row& row : {Row{ui->pushButton_McuFileLoad, ui->lineEdit_McuBatRunFile},
                           Row{ui->pushButton_SmParamFileLoad, ui->lineEdit_SmBatParamFile},
                           Row{ui->pushButton_SmRunFileload, ui->lineEdit_SmBatRunFile}}) {
        row.field->setText("old.xlsx");
        chosen = QStringList();
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(row.field->text(), "old.xlsx");
        chosen = QStringList{"/a.xlsx", "/b.xlsx"};
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(row.field->text(), "old.xlsx");
        chosen = QStringList{"/data/2021-06-30-09-05-SmData.xlsx"};
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(row.field->text(), "/data/2021-06-30-09-05-SmData.xlsx");
    }
    EXPECT_EQ(chooserCalls, 9);
}

TEST_F(ControllerTest, OnlyPathsWithXlsxAreTaken) {
    ui->lineEdit_McuBatRunFile->setText("runs/x.XLSX");
    QTest::mouseClick(ui->pushButton_McuStartTx, Qt::LeftButton);
    EXPECT_EQ(ui->lineEdit_McuStatus->text(), "Wrong file type!");

    ui->lineEdit_SmBatParamFile->setText("log.xls");
    QTest::mouseClick(ui->pushButton_SmParamFileConverson, Qt::LeftButton);
    ui->lineEdit_SmBatRunFile->setText("");
    QTest::mouseClick(ui->pushButton_SmRunFileConverson, Qt::LeftButton);
    EXPECT_EQ(ui->textBrowser_SmStatus->toPlainText(), "Wrong file type!\nWrong file type!");
}

TEST_F(ControllerTest, ConversionButtonsRunTheConversionsHere) {
    workbook::Workbook log;
    log.setText(1, 1, "Time stamp");
    log.setText(1, 2, "VCELL(mV)");
    log.setText(1, 3, "ICELL(mA)");
    const double rows[][2] = {{4100.0, -1.0}, {4090.2, -930.0}, {4080.7, -930.0}};
    for (int r = 0; r < 3; ++r) {
        log.setInteger(r + 2, 1, r);
        log.setDouble(r + 2, 2, rows[r][0]);
        log.setDouble(r + 2, 3, rows[r][1]);
    }
    log.save(dir.filePath("2021-06-30-09-05-SmData.xlsx").toStdString());

    ui->lineEdit_SmBatRunFile->setText(dir.filePath("2021-06-30-09-05-SmData.xlsx"));
    QTest::mouseClick(ui->pushButton_SmRunFileConverson, Qt::LeftButton);
    EXPECT_EQ(ui->textBrowser_SmStatus->toPlainText(),
              "RunFile creation success!\nSumDHG = -0.5, SumCHG = 0.0");
    EXPECT_EQ(QDir(dir.path()).entryList({"*-BatRunFile.txt"}).size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({"*-BatRunFile.xlsx"}).size(), 1);

    ui->textBrowser_SmStatus->clear();
    ui->lineEdit_SmBatParamFile->setText(dir.filePath("missing-SmData.xlsx"));
    QTest::mouseClick(ui->pushButton_SmParamFileConverson, Qt::LeftButton);
    EXPECT_EQ(ui->textBrowser_SmStatus->toPlainText(), "Load SmData failed!");
    EXPECT_TRUE(QDir(dir.path()).entryList({"*-BatParamFile.*"}).isEmpty());
}

TEST_F(ControllerTest, CloseWithNothingDoneWritesNothing) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(filesWritten().isEmpty()) << filesWritten().join(",").toStdString();
}

// The real dialog: its title, start folder and filter.
TEST(WorkbookChooser, IsAnOpenFilesDialogForWorkbooks) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString title, filter, directory;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QTimer::singleShot(200, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                title = dialog->windowTitle();
                filter = dialog->nameFilters().join(";");
                directory = dialog->directory().absolutePath();
                mode = dialog->fileMode();
                dialog->reject();
            }
        }
    });
    const QStringList files = chooseWorkbookFiles(nullptr);
    QDir::setCurrent(previous);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(title, "Select File");
    EXPECT_EQ(filter, "Excel Files(*.xlsx)");
    EXPECT_EQ(QDir(directory).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
}
