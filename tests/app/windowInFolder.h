#pragma once
// A test fixture for the window on a working folder of the test's own: the program writes its
// files (logs, journals) into the working directory, so each test runs with its own, and the
// window and controller are torn down before the folder goes.
#include "display.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace apptest {

class WindowInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        QDir::setCurrent(work_.path());
    }
    void TearDown() override {
        ui_.reset();
        window.reset();
        QDir::setCurrent(previous_);
    }

    QTemporaryDir work_;
    QString previous_;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Ui_CusMainWindow> ui_;
};

} // namespace apptest
