#include "gui_main.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/application.h"

std::vector<std::function<QObject*()>>& testClasses() {
    static std::vector<std::function<QObject*()>> classes;
    return classes;
}

namespace {
// Qt Test options followed by a value; any other word that does not start with "-" names a function.
bool takesValue(const char* option) {
    for (const char* known : {"-o", "-maxwarnings", "-eventdelay", "-keydelay", "-mousedelay", "-platform"})
        if (std::strcmp(option, known) == 0) return true;
    return false;
}

bool hasFunction(const QObject& test, const char* name) {
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).name() == name) return true;
    return false;
}
}  // namespace

// gui_tests [Class] [Qt Test arguments]: with a class name, that class alone; otherwise every class,
// each given only the test functions it has.
int main(int argc, char** argv) {
    // Windows that read or write the settings file never reach the user's own.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication app(argc, argv);
    prepareApplication();
    std::vector<std::unique_ptr<QObject>> tests;
    for (auto& make : testClasses()) tests.emplace_back(make());

    std::vector<char*> args(argv, argv + argc);
    const char* onlyClass = nullptr;
    if (args.size() > 1 && args[1][0] != '-') {
        for (const auto& test : tests)
            if (std::strcmp(test->metaObject()->className(), args[1]) == 0) onlyClass = args[1];
        if (onlyClass) args.erase(args.begin() + 1);
    }
    int failures = 0, ran = 0;
    for (const auto& test : tests) {
        if (onlyClass && std::strcmp(test->metaObject()->className(), onlyClass) != 0) continue;
        // Function names go only to the classes that have them, so that no class fails for lacking one.
        std::vector<char*> own{args[0]};
        bool named = false, mine = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            bool function = args[i][0] != '-' && !takesValue(args[i - 1]);
            if (!function) {
                own.push_back(args[i]);
                continue;
            }
            named = true;
            std::string name(args[i]);
            name = name.substr(0, name.find(':'));  // "function:data tag"
            if (hasFunction(*test, name.c_str())) {
                own.push_back(args[i]);
                mine = true;
            }
        }
        if (named && !mine) continue;
        ++ran;
        failures += QTest::qExec(test.get(), int(own.size()), own.data());
    }
    if (ran == 0) {
        std::fprintf(stderr, "No window-test class has what was asked for.\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
