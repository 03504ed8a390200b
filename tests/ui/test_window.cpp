// Widget tree of the main window as uic builds it from window.ui, checked against the layout
// the operator and the controller rely on: names, kinds, texts, modes, sizes, fonts, nesting,
// creation (focus) order and the initial state of lists, fields, tabs, menus and bars.
#include "ui_window.h"

#include <QApplication>
#include <QSet>
#include <QSizeGrip>
#include <QStringList>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

enum class Mode { NotApplicable, Editable, ReadOnly };

// One widget of the layout and everything the design fixes about it.
struct Row {
    QWidget* widget = nullptr;
    QString field;     // Ui_mainWindow field name, which is also the object name
    QString className; // Qt class of the widget
    QString container; // nearest enclosing group box; for a group box, its tab page
    QString text;      // label or button text, group box title; empty for the rest
    Mode mode = Mode::NotApplicable;
    int minWidth = 0;
    int maxWidth = QWIDGETSIZE_MAX;
    std::optional<QSizePolicy> policy; // nullopt: the Qt default of the class
    int pointSize = 8;
    int weight = QFont::Normal;

    Row& withText(const QString& t) {
        text = t;
        return *this;
    }
    Row& readOnly() {
        mode = Mode::ReadOnly;
        return *this;
    }
    Row& editable() {
        mode = Mode::Editable;
        return *this;
    }
    Row& minW(int w) {
        minWidth = w;
        return *this;
    }
    Row& maxW(int w) {
        maxWidth = w;
        return *this;
    }
    Row& sized(QSizePolicy::Policy h, QSizePolicy::Policy v, int hStretch = 0) {
        QSizePolicy p(h, v);
        p.setHorizontalStretch(hStretch);
        policy = p;
        return *this;
    }
};

QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

Row make(QWidget* w, const char* field, const char* cls, const char* container) {
    Row r;
    r.widget = w;
    r.field = QString::fromLatin1(field);
    r.className = QString::fromLatin1(cls);
    r.container = QString::fromLatin1(container);
    return r;
}

Row box(QWidget* w, const char* field, const char* page, const QString& title) {
    Row r = make(w, field, "QGroupBox", page);
    r.text = title;
    r.pointSize = 10;
    r.weight = QFont::Bold;
    return r;
}

// R(field, class, container): a row for ui.field; the name is taken from the field itself.
#define R(f, cls, container) make(ui.f, #f, cls, container)
#define BOX(f, page, title) box(ui.f, #f, page, title)

// The 32 MCU values by value number: label, label text, label maximum width, field, field mode.
struct McuValue {
    Row label;
    Row field;
};

std::vector<McuValue> mcuValues(Ui_mainWindow& ui) {
    const auto F = QSizePolicy::Preferred;
    const char* g = "groupBox_2";
    const QString celsius = QString(QChar(0x2103));
#define L(f) R(f, "QLabel", g)
#define E(f) R(f, "QLineEdit", g)
    return {
        {L(label_23).withText("Counter:").maxW(145), E(lineEdit_McuCounter).editable()},
        {L(label_22).withText("Cell voltage (mV):"), E(lineEdit_McuCellVoltage).readOnly()},
        {L(label_32).withText("Cell current (mA):"), E(lineEdit_McuCellCurrent).readOnly()},
        {L(label_3).withText("Cell avg voltage (mV):").maxW(145),
         E(lineEdit_McuCellAvgVoltage).editable()},
        {L(label_4).withText("Cell avg current (mA):").maxW(145),
         E(lineEdit_McuCellAvgCurrent).editable()},
        {L(label_5).withText("Cell temperature (" + celsius + "):" + blanks(19)).maxW(145),
         E(lineEdit_McuTemp).readOnly()},
        {L(label_6).withText("Normalized SOC (%):").maxW(145), E(lineEdit_McuNomSoc).readOnly()},
        {L(label_7).withText("Customized SOC (%):").maxW(145), E(lineEdit_McuCusSoc).readOnly()},
        {L(label_8).withText("Smooth SOC (%):").maxW(145).sized(F, F),
         E(lineEdit_McuSmoothSoc).readOnly()},
        {L(label_16).withText("State of health (%):").maxW(145), E(lineEdit_McuSOH).editable()},
        {L(label_11).withText("Norm full cap (mAh):").maxW(145),
         E(lineEdit_McuNomFullCap).editable()},
        {L(label_12).withText("Cus full cap (mAh):").maxW(145),
         E(lineEdit_McuCusFullCap).editable()},
        {L(label_13).withText("Norm remain cap (mAh):").maxW(145),
         E(lineEdit_McuNomRemCap).editable()},
        {L(label_14).withText("Cus remain cap (mAh):").maxW(145),
         E(lineEdit_McuCusRemCap).editable()},
        {L(label_18).withText("Raw norm full cap (mAh):").maxW(180),
         E(lineEdit_McuRawNormFullCap).editable()},
        {L(label_33).withText("Cali OCV (mV):"), E(lineEdit_McuCaliOcv).editable()},
        {L(label_40).withText("Abs empty SOC (%):"), E(lineEdit_McuAbsEmptySOC).editable()},
        {L(label_39).withText("Abs full SOC (%):"), E(lineEdit_McuAbsFullSOC).editable()},
        {L(label_38).withText("Empty Matrix count:"), E(lineEdit_McuEmptyMatrixCount).editable()},
        {L(label_19).withText("Full Matrix count:").maxW(180),
         E(lineEdit_McuFullMatrixCount).editable()},
        {L(label_21).withText("Delta cap (mAh):").maxW(180), E(lineEdit_McuDeltaCap).editable()},
        {L(label_20).withText("Delta SOC (%):").maxW(180), E(lineEdit_McuDeltaSoc).editable()},
        {L(label_34).withText("Cali SOC (%):"), E(lineEdit_McuCaliSOC).editable()},
        {L(label_15).withText("Discharge cycles:").maxW(180), E(lineEdit_McuCycles).editable()},
        {L(label_17).withText("Warning flags:").maxW(180), E(lineEdit_McuFlags).editable()},
        {L(label_36).withText("System state:"), E(lineEdit_McuSystemSate).editable()},
        {L(label_35).withText("Battery state:"), E(lineEdit_McuBatteryState).editable()},
        {L(label_41).withText("Custom data1:"), E(lineEdit_McuCD1).editable()},
        {L(label_42).withText("Custom data2:"), E(lineEdit_McuCD2).editable()},
        {L(label_43).withText("Custom data3:"), E(lineEdit_McuCD3).editable()},
        {L(label_44).withText("Custom data4:"), E(lineEdit_McuCD4).editable()},
        {L(label_45).withText("Custom data5:"), E(lineEdit_McuCD5).editable()},
    };
#undef L
#undef E
}

// Every widget inside the tab pages, in the order the design creates them: tab 0 before tab 1,
// group boxes top to bottom, the two data boxes column by column, the rest row by row.
std::vector<Row> expectedRows(Ui_mainWindow& ui) {
    using P = QSizePolicy;
    std::vector<Row> rows;
    auto add = [&rows](const Row& r) { rows.push_back(r); };

    const char* g = "groupBox";
    add(BOX(groupBox, "MCUCOMTool", "UART Configuration"));
    add(R(label_9, "QLabel", g)
            .withText("Port selection:" + blanks(3))
            .sized(P::Fixed, P::Preferred)
            .minW(100));
    add(R(comboBox_McuPortSelection, "QComboBox", g).sized(P::Expanding, P::Fixed).minW(300));
    add(R(label, "QLabel", g)
            .withText("Baud rate:" + blanks(9))
            .sized(P::Fixed, P::Preferred)
            .minW(100));
    add(R(comboBox_McuBaudRate, "QComboBox", g).sized(P::Fixed, P::Fixed).minW(120));
    add(R(label_24, "QLabel", g)
            .withText("Port status:" + blanks(1))
            .sized(P::Fixed, P::Preferred)
            .minW(100));
    add(R(lineEdit_McuStatus, "QLineEdit", g).readOnly());
    add(R(label_10, "QLabel", g)
            .withText("McuData runfile:" + blanks(1))
            .sized(P::Fixed, P::Preferred)
            .minW(100));
    add(R(lineEdit_McuBatRunFile, "QLineEdit", g).editable());
    add(R(pushButton_McuFileLoad, "QPushButton", g).withText("File open"));
    add(R(pushButton_McuStartTx, "QPushButton", g).withText("Data transmit"));
    add(R(label_2, "QLabel", g)
            .withText("UART operation:")
            .sized(P::Fixed, P::Preferred)
            .minW(100));
    add(R(pushButton_McuUartOpen, "QPushButton", g)
            .withText("Connect")
            .sized(P::Expanding, P::Fixed)
            .minW(145));
    add(R(pushButton_McuUartClose, "QPushButton", g)
            .withText("Disconnect")
            .sized(P::Expanding, P::Fixed)
            .minW(145));

    add(BOX(groupBox_2, "MCUCOMTool", "MCU Test Data"));
    const auto mcu = mcuValues(ui);
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 16; ++i)
            add(mcu[half * 16 + i].label);
        for (int i = 0; i < 16; ++i)
            add(mcu[half * 16 + i].field);
    }

    g = "groupBox_3";
    add(BOX(groupBox_3, "SMCOMTool", "UART Configuration"));
    add(R(label_25, "QLabel", g).withText("Port selection:").minW(120));
    add(R(comboBox_SmPortSelection, "QComboBox", g).sized(P::Expanding, P::Fixed));
    add(R(label_26, "QLabel", g).withText("Poat status:").minW(120));
    add(R(textBrowser_SmStatus, "QTextBrowser", g).readOnly());
    add(R(label_27, "QLabel", g)
            .withText("UART operation:")
            .sized(P::Fixed, P::Preferred, 200)
            .minW(120));
    add(R(pushButton_SmUartOpen, "QPushButton", g)
            .withText("Connect")
            .sized(P::Expanding, P::Fixed));
    add(R(label_28, "QLabel", g).withText("Testcase selection:").minW(120));
    add(R(comboBox_SmTestcase, "QComboBox", g).sized(P::Expanding, P::Fixed));
    add(R(label_31, "QLabel", g).withText("Test control:").minW(120));
    add(R(pushButton_SmStartTest, "QPushButton", g)
            .withText("Start test")
            .sized(P::Expanding, P::Fixed));
    add(R(pushButton_SmEndTest, "QPushButton", g)
            .withText("End test")
            .sized(P::Expanding, P::Fixed));

    g = "groupBox_4";
    add(BOX(groupBox_4, "SMCOMTool", "Sourcemeter Test Data"));
    add(R(label_37, "QLabel", g).withText("Counter:"));
    add(R(label_30, "QLabel", g).withText("Cell voltage (mV):").minW(120));
    add(R(label_29, "QLabel", g).withText("Cell current (mA):").minW(120));
    add(R(lineEdit_SmCounter, "QLineEdit", g).editable());
    add(R(lineEdit_SmCellVoltage, "QLineEdit", g).editable());
    add(R(lineEdit_SmCellCurrent, "QLineEdit", g).editable());

    g = "groupBox_5";
    add(BOX(groupBox_5, "SMCOMTool", "SmData Conversion"));
    add(R(label_46, "QLabel", g)
            .withText("Battery circuit parameter file generation (Must pulse CHG/DHG Data):"));
    add(R(lineEdit_SmBatParamFile, "QLineEdit", g).editable());
    add(R(pushButton_SmParamFileLoad, "QPushButton", g).withText("File open"));
    add(R(pushButton_SmParamFileConverson, "QPushButton", g).withText("Conversion"));
    add(R(label_47, "QLabel", g).withText("Flash saved battery runfile generation:" + blanks(1)));
    add(R(lineEdit_SmBatRunFile, "QLineEdit", g).editable());
    add(R(pushButton_SmRunFileload, "QPushButton", g).withText("File open"));
    add(R(pushButton_SmRunFileConverson, "QPushButton", g).withText("Conversion"));
    return rows;
}

// A fresh widget of the class, to learn the Qt defaults that the design leaves alone.
std::unique_ptr<QWidget> defaultOf(const QString& cls) {
    if (cls == "QLabel")
        return std::make_unique<QLabel>();
    if (cls == "QLineEdit")
        return std::make_unique<QLineEdit>();
    if (cls == "QPushButton")
        return std::make_unique<QPushButton>();
    if (cls == "QComboBox")
        return std::make_unique<QComboBox>();
    if (cls == "QTextBrowser")
        return std::make_unique<QTextBrowser>();
    if (cls == "QGroupBox")
        return std::make_unique<QGroupBox>();
    return nullptr;
}

QString displayedText(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    return {};
}

QString nearestGroupBox(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QGroupBox*>(p))
            return p->objectName();
    return {};
}

// The layout tree as text: H(...) / V(...) for box layouts, object names for widgets.
QString describe(QLayout* layout) {
    QString kind = qobject_cast<QHBoxLayout*>(layout)   ? "H"
                   : qobject_cast<QVBoxLayout*>(layout) ? "V"
                                                        : layout->metaObject()->className();
    QStringList parts;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget())
            parts << item->widget()->objectName();
        else if (item->layout())
            parts << describe(item->layout());
        else
            parts << "spacer";
    }
    return kind + "(" + parts.join(' ') + ")";
}

void collectLayouts(QLayout* layout, QStringList& out) {
    out << layout->objectName();
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            collectLayouts(inner, out);
}

QString names(const std::vector<Row>& rows, const QString& container) {
    QStringList n;
    for (const Row& r : rows)
        if (r.container == container)
            n << r.field;
    return n.join(' ');
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_.setupUi(&window);
        rows_ = expectedRows(ui_);
    }
    const Row& row(const QString& field) const {
        for (const Row& r : rows_)
            if (r.field == field)
                return r;
        ADD_FAILURE() << "no row " << field.toStdString();
        return rows_.front();
    }

    QMainWindow window;
    Ui_mainWindow ui_;
    std::vector<Row> rows_;
};

TEST_F(WindowTest, EveryTableWidgetHasItsKindTextModeSizeAndFont) {
    for (const Row& r : rows_) {
        SCOPED_TRACE(r.field.toStdString());
        QWidget* w = r.widget;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), r.field);
        EXPECT_STREQ(w->metaObject()->className(), r.className.toLatin1().constData());
        EXPECT_EQ(displayedText(w), r.text);

        if (r.mode == Mode::NotApplicable) {
            EXPECT_EQ(qobject_cast<QLineEdit*>(w), nullptr) << "line edits need a mode";
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->isReadOnly(), r.mode == Mode::ReadOnly);
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            EXPECT_EQ(t->isReadOnly(), r.mode == Mode::ReadOnly);
        } else {
            ADD_FAILURE() << "mode on a widget that has none";
        }

        EXPECT_EQ(w->minimumWidth(), r.minWidth);
        EXPECT_EQ(w->maximumWidth(), r.maxWidth);
        EXPECT_EQ(w->minimumHeight(), 0);
        EXPECT_EQ(w->maximumHeight(), QWIDGETSIZE_MAX);

        auto fresh = defaultOf(r.className);
        ASSERT_NE(fresh, nullptr);
        const QSizePolicy want = r.policy.value_or(fresh->sizePolicy());
        const QSizePolicy got = w->sizePolicy();
        EXPECT_EQ(got.horizontalPolicy(), want.horizontalPolicy());
        EXPECT_EQ(got.verticalPolicy(), want.verticalPolicy());
        EXPECT_EQ(got.horizontalStretch(), want.horizontalStretch());
        EXPECT_EQ(got.verticalStretch(), want.verticalStretch());

        // The font is set on the widget itself, so the group box's bold font does not carry.
        EXPECT_TRUE(w->testAttribute(Qt::WA_SetFont));
        EXPECT_EQ(w->font().pointSize(), r.pointSize);
        EXPECT_EQ(w->font().weight(), r.weight);
        EXPECT_EQ(w->font().bold(), r.weight == QFont::Bold);

        if (r.className == "QGroupBox")
            EXPECT_EQ(w->parentWidget()->objectName(), r.container);
        else
            EXPECT_EQ(nearestGroupBox(w), r.container);
    }
}

TEST_F(WindowTest, LabelAlignmentIsDefaultExceptTheStatusLogLabel) {
    const Qt::Alignment qtDefault = QLabel().alignment();
    for (const Row& r : rows_) {
        auto* l = qobject_cast<QLabel*>(r.widget);
        if (!l)
            continue;
        SCOPED_TRACE(r.field.toStdString());
        EXPECT_EQ(l->alignment(), r.field == "label_26" ? Qt::AlignLeft | Qt::AlignTop : qtDefault);
    }
}

TEST_F(WindowTest, McuValueFieldsReadOnlyExactlyForValues1_2_5_6_7_8) {
    const auto mcu = mcuValues(ui_);
    ASSERT_EQ(mcu.size(), 32u);
    const QSet<int> readOnly{1, 2, 5, 6, 7, 8};
    for (int v = 0; v < 32; ++v) {
        auto* e = qobject_cast<QLineEdit*>(mcu[v].field.widget);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->isReadOnly(), readOnly.contains(v)) << "value " << v;
    }
    EXPECT_TRUE(ui_.lineEdit_McuStatus->isReadOnly());
    EXPECT_TRUE(ui_.textBrowser_SmStatus->isReadOnly());
}

// Each group box holds exactly its table widgets, arranged in the layouts the design describes.
TEST_F(WindowTest, LayoutTreesMatchTheDesign) {
    EXPECT_EQ(describe(ui_.centralwidget->layout()), "V(tabWidget_SmBat)");
    EXPECT_EQ(describe(ui_.MCUCOMTool->layout()), "V(groupBox groupBox_2)");
    EXPECT_EQ(describe(ui_.SMCOMTool->layout()), "V(groupBox_3 groupBox_4 groupBox_5)");

    EXPECT_EQ(describe(ui_.groupBox->layout()),
              "H(V(H(label_9 comboBox_McuPortSelection)"
              " H(label comboBox_McuBaudRate label_24 lineEdit_McuStatus)"
              " H(label_10 lineEdit_McuBatRunFile pushButton_McuFileLoad pushButton_McuStartTx)"
              " H(label_2 pushButton_McuUartOpen pushButton_McuUartClose)))");

    // Four columns: labels 0-15, fields 0-15, labels 16-31, fields 16-31; a label sits in the
    // row of the field it names.
    const auto mcu = mcuValues(ui_);
    QStringList columns;
    for (int half = 0; half < 2; ++half) {
        QStringList labels, fields;
        for (int i = 0; i < 16; ++i) {
            labels << mcu[half * 16 + i].label.field;
            fields << mcu[half * 16 + i].field.field;
        }
        columns << "V(" + labels.join(' ') + ")"
                << "V(" + fields.join(' ') + ")";
    }
    EXPECT_EQ(describe(ui_.groupBox_2->layout()), "H(" + columns.join(' ') + ")");
    EXPECT_TRUE(describe(ui_.groupBox_2->layout()).startsWith("H(V(label_23 label_22 label_32"));

    EXPECT_EQ(describe(ui_.groupBox_3->layout()),
              "V(H(label_25 comboBox_SmPortSelection)"
              " H(label_26 textBrowser_SmStatus)"
              " H(label_27 pushButton_SmUartOpen)"
              " H(label_28 comboBox_SmTestcase)"
              " H(label_31 pushButton_SmStartTest pushButton_SmEndTest))");
    EXPECT_EQ(describe(ui_.groupBox_4->layout()),
              "H(V(label_37 label_30 label_29)"
              " V(lineEdit_SmCounter lineEdit_SmCellVoltage lineEdit_SmCellCurrent))");
    EXPECT_EQ(
        describe(ui_.groupBox_5->layout()),
        "V(label_46"
        " H(lineEdit_SmBatParamFile pushButton_SmParamFileLoad pushButton_SmParamFileConverson)"
        " label_47"
        " H(lineEdit_SmBatRunFile pushButton_SmRunFileload pushButton_SmRunFileConverson))");

    // No stray widget outside the table in any group box.
    for (QGroupBox* g :
         {ui_.groupBox, ui_.groupBox_2, ui_.groupBox_3, ui_.groupBox_4, ui_.groupBox_5}) {
        QStringList children;
        for (QWidget* c : g->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            children << c->objectName();
        EXPECT_EQ(children.join(' '), names(rows_, g->objectName()))
            << g->objectName().toStdString();
    }
}

// Creation order is the focus chain order: walk the chain from the window and keep the table's
// widgets; they must come exactly in table order.
TEST_F(WindowTest, FocusChainFollowsCreationOrder) {
    QSet<QWidget*> inTable;
    for (const Row& r : rows_)
        inTable.insert(r.widget);
    QStringList chain, all;
    QWidget* w = &window;
    do {
        all << w->objectName();
        if (inTable.contains(w))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != &window);
    QStringList want;
    for (const Row& r : rows_)
        want << r.field;
    EXPECT_EQ(chain, want);

    // Tab 0 before tab 1, the menu bar and status bar after both.
    EXPECT_LT(all.indexOf("MCUCOMTool"), all.indexOf("pushButton_McuUartClose"));
    EXPECT_LT(all.indexOf("lineEdit_McuCD5"), all.indexOf("SMCOMTool"));
    EXPECT_LT(all.indexOf("pushButton_SmRunFileConverson"), all.indexOf("menubar"));
    EXPECT_LT(all.indexOf("menubar"), all.indexOf("statusbar"));
    // Column order in the data boxes: the last label of a column, then the first field.
    EXPECT_EQ(chain.indexOf("label_33") + 1, chain.indexOf("lineEdit_McuCounter"));
    EXPECT_EQ(chain.indexOf("lineEdit_McuCaliOcv") + 1, chain.indexOf("label_40"));
    EXPECT_EQ(chain.indexOf("label_45") + 1, chain.indexOf("lineEdit_McuAbsEmptySOC"));
    EXPECT_EQ(chain.indexOf("label_29") + 1, chain.indexOf("lineEdit_SmCounter"));
}

TEST_F(WindowTest, WindowTabsMenusAndStatusBar) {
    EXPECT_EQ(window.objectName(), "mainWindow");
    EXPECT_EQ(window.size(), QSize(778, 880));
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(window.windowTitle(), "Varnholt");
    EXPECT_EQ(window.centralWidget(), ui_.centralwidget);
    EXPECT_EQ(window.menuBar(), ui_.menubar);
    EXPECT_EQ(window.statusBar(), ui_.statusbar);

    ASSERT_EQ(ui_.tabWidget_SmBat->count(), 2);
    EXPECT_EQ(ui_.tabWidget_SmBat->widget(0), ui_.MCUCOMTool);
    EXPECT_EQ(ui_.tabWidget_SmBat->tabText(0), "MCU COM Tool");
    EXPECT_EQ(ui_.tabWidget_SmBat->widget(1), ui_.SMCOMTool);
    EXPECT_EQ(ui_.tabWidget_SmBat->tabText(1), "SM COM Tool");
    EXPECT_EQ(ui_.tabWidget_SmBat->currentIndex(), 0);

    const QList<QAction*> bar = ui_.menubar->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0], ui_.menuFile->menuAction());
    EXPECT_EQ(bar[1], ui_.menuHelp->menuAction());
    EXPECT_EQ(ui_.menuFile->title(), "File");
    EXPECT_EQ(ui_.menuHelp->title(), "Help");
    EXPECT_TRUE(ui_.menuFile->actions().isEmpty());
    EXPECT_TRUE(ui_.menuHelp->actions().isEmpty());

    EXPECT_TRUE(ui_.statusbar->currentMessage().isEmpty());
    for (QWidget* c : ui_.statusbar->findChildren<QWidget*>())
        EXPECT_TRUE(qobject_cast<QSizeGrip*>(c)) << c->metaObject()->className();

    // Only the group boxes and what is inside them carry their own font.
    for (QWidget* w : std::initializer_list<QWidget*>{
             &window, ui_.centralwidget, ui_.tabWidget_SmBat, ui_.tabWidget_SmBat->tabBar(),
             ui_.MCUCOMTool, ui_.SMCOMTool, ui_.menubar, ui_.menuFile, ui_.menuHelp,
             ui_.statusbar}) {
        EXPECT_FALSE(w->testAttribute(Qt::WA_SetFont)) << w->objectName().toStdString();
        EXPECT_EQ(w->font(), QApplication::font(w)) << w->objectName().toStdString();
    }
}

TEST_F(WindowTest, ListsAndFieldsStartAsDesigned) {
    const QStringList testcases{"Battery charging", "Get Soc-Ocv table",
                                "MCU current detection performance test", "Custom"};
    ASSERT_EQ(ui_.comboBox_SmTestcase->count(), testcases.size());
    for (int i = 0; i < testcases.size(); ++i)
        EXPECT_EQ(ui_.comboBox_SmTestcase->itemText(i), testcases[i]);
    EXPECT_EQ(ui_.comboBox_SmTestcase->currentIndex(), 0);
    EXPECT_EQ(ui_.comboBox_SmTestcase->currentText(), "Battery charging");

    EXPECT_EQ(ui_.comboBox_McuPortSelection->count(), 0);
    EXPECT_EQ(ui_.comboBox_SmPortSelection->count(), 0);
    EXPECT_EQ(ui_.comboBox_McuBaudRate->count(), 0);
    EXPECT_EQ(ui_.comboBox_McuPortSelection->sizeAdjustPolicy(),
              QComboBox::AdjustToContentsOnFirstShow);
    const auto comboDefault = QComboBox().sizeAdjustPolicy();
    EXPECT_EQ(ui_.comboBox_McuBaudRate->sizeAdjustPolicy(), comboDefault);
    EXPECT_EQ(ui_.comboBox_SmPortSelection->sizeAdjustPolicy(), comboDefault);
    EXPECT_EQ(ui_.comboBox_SmTestcase->sizeAdjustPolicy(), comboDefault);

    int lineEdits = 0;
    for (QLineEdit* e : window.findChildren<QLineEdit*>()) {
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
        ++lineEdits;
    }
    EXPECT_EQ(lineEdits, 32 + 2 + 3 + 2);
    EXPECT_TRUE(ui_.textBrowser_SmStatus->toPlainText().isEmpty());
}

TEST_F(WindowTest, EveryObjectNameIsItsFieldName) {
    // The table rows were checked above; here the remaining objects: pages, bars, menus, layouts.
#define NAMED(f) EXPECT_EQ(ui_.f->objectName(), QStringLiteral(#f))
    NAMED(centralwidget);
    NAMED(tabWidget_SmBat);
    NAMED(MCUCOMTool);
    NAMED(SMCOMTool);
    NAMED(menubar);
    NAMED(menuFile);
    NAMED(menuHelp);
    NAMED(statusbar);
    NAMED(verticalLayout);
    NAMED(verticalLayout_2);
    NAMED(verticalLayout_3);
    NAMED(verticalLayout_4);
    NAMED(verticalLayout_5);
    NAMED(verticalLayout_6);
    NAMED(verticalLayout_7);
    NAMED(verticalLayout_8);
    NAMED(verticalLayout_9);
    NAMED(verticalLayout_10);
    NAMED(verticalLayout_11);
    NAMED(verticalLayout_12);
    NAMED(horizontalLayout);
    NAMED(horizontalLayout_2);
    NAMED(horizontalLayout_3);
    NAMED(horizontalLayout_4);
    NAMED(horizontalLayout_5);
    NAMED(horizontalLayout_6);
    NAMED(horizontalLayout_7);
    NAMED(horizontalLayout_8);
    NAMED(horizontalLayout_9);
    NAMED(horizontalLayout_10);
    NAMED(horizontalLayout_11);
    NAMED(horizontalLayout_12);
    NAMED(horizontalLayout_13);
    NAMED(horizontalLayout_14);
#undef NAMED
    // The layouts of the tree are all named, each name once.
    QStringList layouts;
    for (QWidget* holder : std::initializer_list<QWidget*>{
             ui_.centralwidget, ui_.MCUCOMTool, ui_.SMCOMTool, ui_.groupBox, ui_.groupBox_2,
             ui_.groupBox_3, ui_.groupBox_4, ui_.groupBox_5})
        collectLayouts(holder->layout(), layouts);
    EXPECT_EQ(layouts.size(), 26);
    EXPECT_FALSE(layouts.contains(QString()));
    EXPECT_EQ(QSet<QString>(layouts.begin(), layouts.end()).size(), layouts.size());
}

// A translator that marks every text it is asked for in the window's context.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) == "mainWindow")
            return "T:" + QString::fromUtf8(source);
        return {};
    }
};

TEST_F(WindowTest, RetranslateSetsEveryDisplayedTextThroughTheWindowContext) {
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ui_.retranslateUi(&window);
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(window.windowTitle(), "T:Varnholt");
    EXPECT_EQ(ui_.tabWidget_SmBat->tabText(0), "T:MCU COM Tool");
    EXPECT_EQ(ui_.tabWidget_SmBat->tabText(1), "T:SM COM Tool");
    EXPECT_EQ(ui_.menuFile->title(), "T:File");
    EXPECT_EQ(ui_.menuHelp->title(), "T:Help");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ui_.comboBox_SmTestcase->itemText(i).startsWith("T:")) << i;
    EXPECT_EQ(ui_.comboBox_SmTestcase->itemText(0), "T:Battery charging");
    for (const Row& r : rows_) {
        if (r.text.isEmpty())
            continue;
        EXPECT_EQ(displayedText(r.widget), "T:" + r.text) << r.field.toStdString();
    }
}

TEST_F(WindowTest, ShownWindowKeepsItsSizeWithTheMcuTabInFront) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(778, 880));
    EXPECT_EQ(ui_.tabWidget_SmBat->currentWidget(), ui_.MCUCOMTool);
    EXPECT_TRUE(ui_.MCUCOMTool->isVisible());
    EXPECT_FALSE(ui_.SMCOMTool->isVisible());
    EXPECT_TRUE(ui_.statusbar->isVisible());
    EXPECT_TRUE(ui_.menubar->isVisible());
    EXPECT_EQ(ui_.comboBox_SmTestcase->currentText(), "Battery charging");

    // Labels and the fields they name share a row in the MCU data box.
    const auto mcu = mcuValues(ui_);
    for (const McuValue& v : mcu) {
        const int dy =
            v.label.widget->geometry().center().y() - v.field.widget->geometry().center().y();
        EXPECT_LE(std::abs(dy), 3) << v.label.field.toStdString();
        EXPECT_LT(v.label.widget->geometry().right(), v.field.widget->geometry().left());
    }
}

// Typing reaches the editable fields and is refused by the read-only ones and the status log.
TEST_F(WindowTest, ReadOnlyFieldsRefuseTyping) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int tab = 0; tab < 2; ++tab) {
        ui_.tabWidget_SmBat->setCurrentIndex(tab);
        for (const Row& r : rows_) {
            if (r.mode == Mode::NotApplicable || !r.widget->isVisible())
                continue;
            SCOPED_TRACE(r.field.toStdString());
            r.widget->setFocus();
            QTest::keyClicks(r.widget, "42");
            const QString typed = displayedText(r.widget);
            EXPECT_EQ(typed, r.mode == Mode::Editable ? "42" : "");
        }
    }
}

} // namespace
