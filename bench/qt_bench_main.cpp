// The main of the benchmarks that need the program's windows: an offscreen application, set up as
// the program sets up its own, around Google Benchmark's runner.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "shell/application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
