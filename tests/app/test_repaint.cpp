// What a shown MCU frame repaints, counted on the real window offscreen: a frame equal to the
// one shown paints nothing, and a frame with one new value paints that field and asks no
// layout to redo its geometry.
#include "display.h"
#include "portLister.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class NoPorts : public serial::PortLister {
public:
    serial::PortListing listPorts() override { return {}; }
};

// Counts the paint and layout events of every widget of the window.
class EventCounter : public QObject {
public:
    explicit EventCounter(QWidget* window) {
        window->installEventFilter(this);
        for (QWidget* w : window->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    QMap<QObject*, int> paints;
    int layoutRequests = 0;
    void reset() {
        paints.clear();
        layoutRequests = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        else if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        return false;
    }
};

// Delivers every pending update and layout request.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(Repaint, OnlyChangedFieldsPaint) {
    MainWindow window;
    Ui_CusMainWindow::Environment e;
    e.mcuPortLister = std::make_shared<NoPorts>();
    e.smPortLister = std::make_shared<NoPorts>();
    Ui_CusMainWindow ui(&window, e);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QVariantList frame;
    for (int i = 0; i < 32; ++i)
        frame << (i % 2 ? QVariant(i * 1.5) : QVariant(i * 100));
    ui.mcu_DataDisplay(frame);
    settle();

    EventCounter counter(&window);
    ui.mcu_DataDisplay(frame);
    settle();
    EXPECT_TRUE(counter.paints.isEmpty()) << counter.paints.size() << " widgets painted";
    EXPECT_EQ(counter.layoutRequests, 0);

    // A longer text too: the field's size does not follow its text.
    frame[1] = 123456789;
    ui.mcu_DataDisplay(frame);
    settle();
    EXPECT_GE(counter.paints.value(ui.lineEdit_McuCellVoltage), 1);
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        if (field != ui.lineEdit_McuCellVoltage) {
            EXPECT_EQ(counter.paints.value(field), 0) << field->objectName().toStdString();
        }
    }
    EXPECT_EQ(counter.layoutRequests, 0);
}
