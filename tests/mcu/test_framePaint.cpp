// The MCU tab at the full line rate, offscreen: bursts of frames on a real pseudo-terminal
// reach the window as one shown frame per pace interval (on a simulated clock), the newest
// last, and the value fields repaint only for those; every frame is logged.
#include "comNames.h"
#include "display.h"
#include "displayPace.h"
#include "linkRig.h"
#include "mcuSimulator.h"
#include "portLister.h"
#include "ptyPair.h"
#include "threadMcu.h"

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace serial;

namespace {

class OnePort : public PortLister {
public:
    explicit OnePort(PortRecord r) : record_(std::move(r)) {}
    PortListing listPorts() override { return {record_}; }

private:
    const PortRecord record_;
};

class NoPorts : public PortLister {
public:
    PortListing listPorts() override { return {}; }
};

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

} // namespace

TEST(FramePaint, ABurstShowsItsNewestFrameWithFewRepaints) {
    testsupport::PtyPair pty;
    const int number = ComNames::instance().numberFor(pty.slavePath());
    MainWindow window;
    Ui_CusMainWindow::Environment e;
    e.mcuPortLister = std::make_shared<OnePort>(
        PortRecord{pty.slavePath(), portDescription("Paint MCU", pty.slavePath(), number)});
    e.smPortLister = std::make_shared<NoPorts>();
    Ui_CusMainWindow ui(&window, e);
    QTemporaryDir out;
    ui.thread_McuComToolHandle->setOutputDirectory(out.path().toStdString());
    window.show();
    int shown = 0;
    QObject::connect(ui.thread_McuComToolHandle.get(), &Thread_McuComToolHandle::signalComData,
                     [&](const QVariantList& l) { shown += l.isEmpty() ? 0 : 1; });
    ASSERT_TRUE(
        mcutest::LinkRig::waitFor([&] { return ui.comboBox_McuPortSelection->count() > 0; }));
    ui.mcu_ComPortOpen();
    ASSERT_TRUE(mcutest::LinkRig::waitFor(
        [&] { return ui.lineEdit_McuStatus->text().endsWith("open success!"); }));

    PaintCounter counter;
    const QList<QLineEdit*> edits = window.findChildren<QLineEdit*>();
    const QList<QGroupBox*> boxes = window.findChildren<QGroupBox*>();
    for (QObject* o : edits)
        o->installEventFilter(&counter);
    for (QObject* o : boxes)
        o->installEventFilter(&counter);

    // 500 frames, three seconds of the line's rate, in 20 bursts that the window sees one by
    // one, on a simulated clock that stands still meanwhile; then the clock moves on by one
    // pace interval. The first frame only ends the link's start-of-frame hunt.
    auto now = mcu::DisplayPace::Clock::time_point{} + std::chrono::hours(1);
    ui.thread_McuComToolHandle->setDisplayClock([&] { return now; });
    constexpr int frames = 500;
    constexpr int bursts = 20;
    mcusim::McuSimulator sim({});
    sim.beginSession();
    std::vector<std::int16_t> last;
    for (int b = 0; b < bursts; ++b) {
        std::vector<std::uint8_t> burst;
        for (int k = 0; k < frames / bursts; ++k) {
            const auto bytes = sim.nextFrame();
            burst.insert(burst.end(), bytes.begin(), bytes.end());
            last.assign(sim.lastWords().begin(), sim.lastWords().end());
        }
        ASSERT_TRUE(pty.send(burst.data(), burst.size()));
        const std::size_t logged = std::size_t((b + 1) * (frames / bursts) - 1);
        ASSERT_TRUE(mcutest::LinkRig::waitFor(
            [&] { return ui.thread_McuComToolHandle->mcuLog().rowCount() == logged; }));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown, 1) << "within one pace interval only the first frame shows";
    now += mcu::DisplayPace::defaultInterval;
    const QString counterText = QString::number(last[0]);
    // The newest frame's sequence number on screen is the sign that it has shown.
    ASSERT_TRUE(
        mcutest::LinkRig::waitFor([&] { return ui.lineEdit_McuCounter->text() == counterText; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.thread_McuComToolHandle->mcuLog().rowCount(), std::size_t(frames - 1));
    // The first frame shows at once, the newest after one rest; never one per burst.
    EXPECT_EQ(shown, 2);
    int fieldPaints = 0;
    for (QLineEdit* edit : edits)
        fieldPaints += counter.paints[edit];
    int boxPaints = 0;
    for (QGroupBox* box : boxes)
        boxPaints = std::max(boxPaints, counter.paints[box]);
    EXPECT_LE(boxPaints, shown + 1);
    // A field is painted when its text changed, at most once per shown frame.
    EXPECT_LE(fieldPaints, (shown + 1) * 32);
    for (QLineEdit* edit : edits)
        EXPECT_LE(counter.paints[edit], shown + 1) << edit->objectName().toStdString();
    ui.mcu_ComPortClose();
}
