#include "print/printer.h"

#include "print/qt_printer.h"

namespace {
std::unique_ptr<Printer>& current() {
    static std::unique_ptr<Printer> instance;
    return instance;
}
}  // namespace

Printer& printer() {
    // Made at the first use: finding the system's printers asks the print server.
    if (!current()) current() = std::make_unique<QtPrinter>(QtPrinter::Output::SystemOrPdf);
    return *current();
}

std::unique_ptr<Printer> setPrinter(std::unique_ptr<Printer> replacement) {
    std::swap(current(), replacement);
    return replacement;
}
