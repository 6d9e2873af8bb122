#pragma once
// main() for the window tests: the offscreen platform unless the caller chose another, and the
// C number formats the windows are written for, whatever the user's locale.
#include <QApplication>
#include <QtTest>

#include <clocale>

#define QOVA_UI_TEST_MAIN(TestClass)                                          \
    int main(int argc, char** argv) {                                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                   \
            qputenv("QT_QPA_PLATFORM", "offscreen");                          \
        QApplication application(argc, argv);                                 \
        std::setlocale(LC_NUMERIC, "C");                                      \
        TestClass test;                                                       \
        return QTest::qExec(&test, argc, argv);                               \
    }
