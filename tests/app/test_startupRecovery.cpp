// The start-up recovery as the window shows it: the texts in the MCU status line and the SM
// status log, on real widgets offscreen, and a long journal recovered while the window answers.
#include "display.h"
#include "windowInFolder.h"
#include "openpyxl.h"
#include "waitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::waitFor;

namespace {

class StartupRecovery : public apptest::WindowInFolder {
protected:
    void put(const std::string& name, const std::string& text) {
        std::ofstream(work_.filePath(QString::fromStdString(name)).toStdString(), std::ios::binary)
            << text;
    }
    void startWindow() {
        window = std::make_unique<MainWindow>();
        ui_ = std::make_unique<Ui_CusMainWindow>(window.get());
        window->function = [this] { ui_->closeEvent(); };
        window->show();
    }
    QString smLog() const { return ui_->textBrowser_SmStatus->toPlainText(); }

};

std::string mcuLine(int n) {
    std::string line = "F " + std::to_string(1000 + n);
    for (int i = 0; i < 32; ++i)
        line += " " + std::to_string(n + i);
    return line + "\n";
}

} // namespace

TEST_F(StartupRecovery, TheStatusDisplaysSayWhatWasRecovered) {
    std::string mcu = "varnholt-journal 1 McuData 2026-12-24-20-10-McuData\n";
    for (int n = 0; n < 5; ++n)
        mcu += mcuLine(n);
    put("2026-12-24-20-10-McuData.journal", mcu + "F 99 1 2");
    // A second McuData journal at the same start, damaged at its fourth line.
    put("2026-12-24-20-14-McuData.journal", "varnholt-journal 1 McuData 2026-12-24-20-14-McuData\n" + mcuLine(0) +
                                                mcuLine(1) + "F 12x4\n" + mcuLine(3));
    put("2026-12-24-20-11-SmData.journal",
        "varnholt-journal 1 SmData 2026-12-24-20-11-SmData\nP 1 1 1 rest 7200 s, output off\n"
        "S 2 1 2 0 4100.5 -0.9\nS 3 1 2 1 4100.6 -1.0\n");
    put("2026-12-24-20-12-SmData.journal", "varnholt-journal 7 SmData 2026-12-24-20-12-SmData\nS 1 1 1 0 1 2\n");
    startWindow();

    // Both McuData journals named in the one MCU status line.
    const QString mcuText =
        "Recovered 2026-12-24-20-10-McuData.xlsx: 5 rows | Recovered 2026-12-24-20-14-McuData.xlsx from "
        "2026-12-24-20-14-McuData.journal: lines 4 to 5 not read (damaged at line 4, a version 1 journal has no "
        "checksums to read on), 2 rows recovered; the journal is kept as 2026-12-24-20-14-McuData.damaged.journal";
    ASSERT_TRUE(waitFor([&] { return ui_->lineEdit_McuStatus->text() == mcuText; }))
        << ui_->lineEdit_McuStatus->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return smLog().count('\n') >= 1; })) << smLog().toStdString();
    EXPECT_EQ(smLog(), "Recovered 2026-12-24-20-11-SmData.xlsx: 2 rows; the test did not end, the source-measure "
                       "unit's output may still be on\n"
                       "Journal 2026-12-24-20-12-SmData.journal could not be read: line 1: unknown journal version 7");
    EXPECT_EQ(QDir(work_.path()).entryList(QDir::Files),
              (QStringList{"2026-12-24-20-10-McuData.xlsx", "2026-12-24-20-11-SmData.xlsx",
                           "2026-12-24-20-12-SmData.journal", "2026-12-24-20-14-McuData.damaged.journal",
                           "2026-12-24-20-14-McuData.xlsx"}));
    const QJsonArray rows =
        testsupport::readWithOpenpyxl(work_.filePath("2026-12-24-20-11-SmData.xlsx"))["cells"]
            .toObject()["Sheet"]
            .toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows[2].toArray()[1].toObject()["v"].toDouble(), 4100.6);
}

TEST_F(StartupRecovery, ALongJournalIsRecoveredWhileTheWindowAnswers) {
    constexpr int samples = 561507;
    std::string text = "varnholt-journal 1 SmData 2026-12-24-20-13-SmData\nP 1 2 1 rest 600 s, output off\n";
    text.reserve(std::size_t(samples) * 40);
    for (int n = 0; n < samples; ++n)
        text += "S " + std::to_string(1798148700000 + 1000LL * n) + " 2 1 " + std::to_string(n) + " 3712.4 -930.5\n";
    put("2026-12-24-20-13-SmData.journal", text + "E 1 finished\n");
    startWindow();
    // The window is up and its event loop runs before the recovery has finished.
    QApplication::processEvents();
    EXPECT_TRUE(smLog().isEmpty()) << smLog().toStdString();
    ASSERT_TRUE(waitFor([&] { return !smLog().isEmpty(); }, 120000));
    EXPECT_EQ(smLog(), "Recovered 2026-12-24-20-13-SmData.xlsx: 561507 rows");
    EXPECT_TRUE(QFile::exists(work_.filePath("2026-12-24-20-13-SmData.xlsx")));
    EXPECT_FALSE(QFile::exists(work_.filePath("2026-12-24-20-13-SmData.journal")));
}
