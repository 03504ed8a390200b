// The controller on real widgets: port lists, the panels' own failure texts, the status
// displays, the workbook chooser and the close sequence with nothing done.
#include "display.h"
#include "variantText.h"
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

#include "waitFor.h"

using testsupport::waitFor;
#include <mutex>

using namespace serial;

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
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        env_.mcuPortLister = mcuLister_;
        env_.smPortLister = smLister_;
        env_.chooseFiles = [this](QWidget*) {
            ++chooserCalls_;
            return chosen_;
        };
        window = std::make_unique<MainWindow>();
        ui_ = std::make_unique<Ui_CusMainWindow>(window.get(), env_);
        window->function = [this] { ui_->closeEvent(); };
    }
    void TearDown() override {
        ui_.reset();
        window.reset();
        QDir::setCurrent(previous_);
    }
    QStringList filesWritten() const { return QDir(dir_.path()).entryList(QDir::Files); }

    QTemporaryDir dir_;
    QString previous_;
    std::shared_ptr<ScriptedLister> mcuLister_ = std::make_shared<ScriptedLister>();
    std::shared_ptr<ScriptedLister> smLister_ = std::make_shared<ScriptedLister>();
    Ui_CusMainWindow::Environment env_;
    QStringList chosen_;
    int chooserCalls_ = 0;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Ui_CusMainWindow> ui_;
};

} // namespace

TEST_F(ControllerTest, StartsWithEmptyListsAndTheOneBaudRate) {
    EXPECT_EQ(items(ui_->comboBox_McuBaudRate), QStringList{"115200"});
    // A second listing means each worker has finished a whole pass with no port; whatever
    // that pass sent has reached the lists once the queued notifications are handled.
    ASSERT_TRUE(waitFor([&] { return mcuLister_->calls() >= 2 && smLister_->calls() >= 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui_->comboBox_McuPortSelection->count(), 0);
    EXPECT_EQ(ui_->comboBox_SmPortSelection->count(), 0);
    EXPECT_EQ(ui_->tabWidget_SmBat->currentIndex(), 0);
}

TEST_F(ControllerTest, PortListsFollowTheWorkersListings) {
    mcuLister_->set({{"/dev/ttyUSB0", "A - /dev/ttyUSB0 (COM100)"}});
    smLister_->set({{"/dev/ttyUSB0", "A - /dev/ttyUSB0 (COM100)"},
                    {"/dev/ttyUSB1", "B - /dev/ttyUSB1 (COM101)"}});
    ASSERT_TRUE(waitFor(
        [&] {
            return items(ui_->comboBox_McuPortSelection) ==
                   QStringList{"A - /dev/ttyUSB0 (COM100)"};
        },
        5000));
    ASSERT_TRUE(waitFor(
        [&] {
            return items(ui_->comboBox_SmPortSelection) ==
                   QStringList{"A - /dev/ttyUSB0 (COM100)", "B - /dev/ttyUSB1 (COM101)"};
        },
        5000));
    EXPECT_EQ(ui_->comboBox_SmPortSelection->currentIndex(), 0);

    // The last port goes: the list empties.
    mcuLister_->set({});
    ASSERT_TRUE(waitFor([&] { return ui_->comboBox_McuPortSelection->count() == 0; }, 5000));
}

TEST_F(ControllerTest, PanelsAnswerAnEmptyPortListThemselves) {
    ui_->lineEdit_McuCounter->setText("typed");
    QTest::mouseClick(ui_->pushButton_McuUartOpen, Qt::LeftButton);
    EXPECT_EQ(ui_->lineEdit_McuStatus->text(), "Port open failed!");
    EXPECT_EQ(ui_->lineEdit_McuCounter->text(), "");

    QTest::mouseClick(ui_->pushButton_McuUartClose, Qt::LeftButton);
    EXPECT_EQ(ui_->lineEdit_McuStatus->text(), "No port is available!");

    ui_->lineEdit_SmCounter->setText("typed");
    QTest::mouseClick(ui_->pushButton_SmUartOpen, Qt::LeftButton);
    EXPECT_EQ(ui_->textBrowser_SmStatus->toPlainText(), "Port open failed!");
    EXPECT_EQ(ui_->lineEdit_SmCounter->text(), "");
}

TEST_F(ControllerTest, StatusLogShowsPlainTrimmedParagraphs) {
    ui_->sm_LogDispaly("  KEITHLEY INSTRUMENTS INC.,MODEL 2450,1,1.0\r\n");
    ui_->sm_LogDispaly("<b>bold?</b> <a href=\"file:///etc/passwd\">link</a>");
    ui_->sm_LogDispaly("two\nlines");
    QTextDocument* doc = ui_->textBrowser_SmStatus->document();
    ASSERT_EQ(doc->blockCount(), 3);
    EXPECT_EQ(doc->findBlockByNumber(0).text(), "KEITHLEY INSTRUMENTS INC.,MODEL 2450,1,1.0");
    EXPECT_EQ(doc->findBlockByNumber(1).text(), "<b>bold?</b> <a href=\"file:///etc/passwd\">link</a>");
    EXPECT_FALSE(ui_->textBrowser_SmStatus->toHtml().contains("<a href"));
    EXPECT_EQ(doc->findBlockByNumber(2).text(), QString("two") + QChar(QChar::LineSeparator) + "lines");

    ui_->mcu_LogDispaly("  kept as sent ");
    EXPECT_EQ(ui_->lineEdit_McuStatus->text(), "  kept as sent ");
}

TEST_F(ControllerTest, ValueFieldsShowTheTextFormOfEachValue) {
    QVariantList frame;
    for (int i = 0; i < 33; ++i)
        frame << QVariant(i * 10);
    frame[1] = 3700;
    frame[6] = 95.5;
    frame[9] = 100.0;
    frame[21] = -0.5;
    ui_->mcu_DataDisplay(frame);
    EXPECT_EQ(ui_->lineEdit_McuCellVoltage->text(), "3700");
    EXPECT_EQ(ui_->lineEdit_McuNomSoc->text(), "95.5");
    EXPECT_EQ(ui_->lineEdit_McuSOH->text(), "100.0");
    EXPECT_EQ(ui_->lineEdit_McuDeltaSoc->text(), "-0.5");
    EXPECT_EQ(ui_->lineEdit_McuCD5->text(), "310");

    ui_->lineEdit_McuFlags->setText("typed");
    ui_->mcu_DataDisplay({});
    for (QLineEdit* field :
         {ui_->lineEdit_McuCounter, ui_->lineEdit_McuFlags, ui_->lineEdit_McuCD5})
        EXPECT_EQ(field->text(), "");

    ui_->sm_DataDisplay({1, 3712.4, -310.0});
    EXPECT_EQ(ui_->lineEdit_SmCounter->text(), "1");
    EXPECT_EQ(ui_->lineEdit_SmCellVoltage->text(), "3712.4");
    EXPECT_EQ(ui_->lineEdit_SmCellCurrent->text(), "-310.0");
    ui_->sm_DataDisplay({});
    EXPECT_EQ(ui_->lineEdit_SmCellVoltage->text(), "");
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
        ui_->mcu_DataDisplay(frame);
        EXPECT_EQ(ui_->lineEdit_McuCounter->text(), common::textForm(v))
            << v.toString().toStdString();
        EXPECT_EQ(ui_->lineEdit_McuCD5->text(), common::textForm(v)) << v.toString().toStdString();
    }
    QVariantList frame;
    for (int i = 0; i < 32; ++i)
        frame << i;
    ui_->mcu_DataDisplay(frame);
    ui_->lineEdit_McuTemp->setText("typed");
    ui_->mcu_DataDisplay(frame);
    EXPECT_EQ(ui_->lineEdit_McuTemp->text(), "5");
    // A short list shows empty fields past its end.
    ui_->mcu_DataDisplay(frame.mid(0, 3));
    EXPECT_EQ(ui_->lineEdit_McuCellCurrent->text(), "2");
    EXPECT_EQ(ui_->lineEdit_McuCellAvgVoltage->text(), "");
}

TEST_F(ControllerTest, ChooserTakesExactlyOneFile) {
    struct Row {
        QPushButton* button;
        QLineEdit* field;
    };
    for (const Row& row : {Row{ui_->pushButton_McuFileLoad, ui_->lineEdit_McuBatRunFile},
                           Row{ui_->pushButton_SmParamFileLoad, ui_->lineEdit_SmBatParamFile},
                           Row{ui_->pushButton_SmRunFileload, ui_->lineEdit_SmBatRunFile}}) {
        row.field->setText("old.xlsx");
        chosen_ = QStringList();
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(row.field->text(), "old.xlsx");
        chosen_ = QStringList{"/a.xlsx", "/b.xlsx"};
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(row.field->text(), "old.xlsx");
        chosen_ = QStringList{"/data/2021-06-30-09-05-SmData.xlsx"};
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(row.field->text(), "/data/2021-06-30-09-05-SmData.xlsx");
    }
    EXPECT_EQ(chooserCalls_, 9);
}

TEST_F(ControllerTest, OnlyPathsWithXlsxAreTaken) {
    ui_->lineEdit_McuBatRunFile->setText("runs/x.XLSX");
    QTest::mouseClick(ui_->pushButton_McuStartTx, Qt::LeftButton);
    EXPECT_EQ(ui_->lineEdit_McuStatus->text(), "Wrong file type!");

    ui_->lineEdit_SmBatParamFile->setText("log.xls");
    QTest::mouseClick(ui_->pushButton_SmParamFileConverson, Qt::LeftButton);
    ui_->lineEdit_SmBatRunFile->setText("");
    QTest::mouseClick(ui_->pushButton_SmRunFileConverson, Qt::LeftButton);
    EXPECT_EQ(ui_->textBrowser_SmStatus->toPlainText(), "Wrong file type!\nWrong file type!");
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
    log.save(dir_.filePath("2021-06-30-09-05-SmData.xlsx").toStdString());

    ui_->lineEdit_SmBatRunFile->setText(dir_.filePath("2021-06-30-09-05-SmData.xlsx"));
    QTest::mouseClick(ui_->pushButton_SmRunFileConverson, Qt::LeftButton);
    EXPECT_EQ(ui_->textBrowser_SmStatus->toPlainText(),
              "RunFile creation success!\nSumDHG = -0.5, SumCHG = 0.0");
    EXPECT_EQ(QDir(dir_.path()).entryList({"*-BatRunFile.txt"}).size(), 1);
    EXPECT_EQ(QDir(dir_.path()).entryList({"*-BatRunFile.xlsx"}).size(), 1);

    ui_->textBrowser_SmStatus->clear();
    ui_->lineEdit_SmBatParamFile->setText(dir_.filePath("missing-SmData.xlsx"));
    QTest::mouseClick(ui_->pushButton_SmParamFileConverson, Qt::LeftButton);
    EXPECT_EQ(ui_->textBrowser_SmStatus->toPlainText(), "Load SmData failed!");
    EXPECT_TRUE(QDir(dir_.path()).entryList({"*-BatParamFile.*"}).isEmpty());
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
