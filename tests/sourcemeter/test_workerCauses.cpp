// The source-meter worker, and the conversions it runs for the window, log the cause of each
// failure they turn into a status text, under their category and with the port or the file;
// the status log keeps its fixed texts.
#include "logCapture.h"
#include "workerFixture.h"

#include <functional>

using smtest::WorkerFixture;

TEST_F(WorkerFixture, EachFailureLogsItsCauseBesideItsFixedStatusText) {
    startWorker(20.0);
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString status;   // the fixed text the status log shows
        QString category; // where the cause is logged
        QStringList logged;
    };
    const std::vector<Case> cases = {
        {"an instrument that cannot be opened",
         [&] {
             record->failOpen = true;
             worker->openComPort(port);
         },
         smOpenFailedText, "varnholt.sourcemeter",
         {"opening the instrument on COM12 failed:", "cannot be opened"}},
        {"a reply that is no number",
         [&] {
             record->failOpen = false;
             connectInstrument();
             bench->injectFault(smusim::Fault::NotANumber, 4);
             worker->startTest(3);
         },
         "Connection failed!", "varnholt.sourcemeter",
         {"testcaseMode 3 failed:", "is not a number"}},
        {"a conversion of a missing log",
         [&] { worker->paramFileConversion(dir.filePath("absent-SmData.xlsx")); },
         "Load SmData failed!", "varnholt.conversion",
         {"absent-SmData.xlsx", "cannot open it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture capture;
        const int before = int(spy->logs().count(c.status));
        c.fail();
        SM_EVENTUALLY(spy->logs().count(c.status) == before + 1);
        SM_EVENTUALLY(capture.matching(c.category, c.logged).size() == 1);
        EXPECT_EQ(capture.matching(c.category, c.logged)[0].type, QtWarningMsg);
        for (const QString& text : spy->logs())
            EXPECT_FALSE(text.contains("failed:")) << text.toStdString();
    }
}
