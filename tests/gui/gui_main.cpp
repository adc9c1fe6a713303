#include "gui_main.h"

#include <QApplication>
#include <QTest>
#include <memory>

#include "shell/application.h"

std::vector<std::function<QObject*()>>& testClasses() {
    static std::vector<std::function<QObject*()>> classes;
    return classes;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    prepareApplication();
    int failures = 0;
    for (auto& make : testClasses()) {
        std::unique_ptr<QObject> test(make());
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
