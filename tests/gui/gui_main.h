#pragma once
// Every window test class registers itself here; one program runs them all.
#include <QObject>
#include <functional>
#include <vector>

std::vector<std::function<QObject*()>>& testClasses();

#define QOBJECT_TEST(Class) \
    static const bool registered##Class = (testClasses().push_back([] { return new Class; }), true);
