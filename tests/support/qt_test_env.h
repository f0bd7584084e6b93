// One QApplication for a whole Qt test program (under the offscreen
// platform unless the environment names another), and readable QStrings in
// failure messages. Include it from the program's tests; the application
// exists from the first test on.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zvktest {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");  // run by hand
        static int argc = 1;
        static char name[] = "zvk_qt_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

inline ::testing::Environment* const g_qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace zvktest
