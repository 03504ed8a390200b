#pragma once
// The controls beside the plot: a check box per series in its colour (the plot's legend), a
// lock per value axis (checked when the wheel over an axis locks it, unchecked by "Fit all"),
// then the window's buttons and a hint. GUI thread only.
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace viewer {

class ChartPanel;

class SidePanel : public QWidget {
    Q_OBJECT
public:
    explicit SidePanel(ChartPanel* chart, QWidget* parent = nullptr);
    void addButton(const char* text, const char* objectName, const char* toolTip,
                   std::function<void()> clicked);
    void addHint(const char* text);
    void addWidget(QWidget* widget);

private:
    QVBoxLayout* layout_;
};

} // namespace viewer
