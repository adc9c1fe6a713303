#pragma once
// The printer on a real system: Qt's printer setup dialog over the system's printers (CUPS), jobs
// handed to the CUPS queue, or a PDF file named by the user where the system has no printer or the
// setup chose "Print to File (PDF)".
#include <QString>
#include <memory>

#include "print/printer.h"

class QPrinter;

class QtPrinter : public Printer {
public:
    enum class Output {
        SystemOrPdf,  // the system's default printer; a PDF file when it has none
        Pdf           // always a PDF file
    };
    explicit QtPrinter(Output output);
    ~QtPrinter() override;

    PageFormat pageFormat() override;
    void setup(QWidget* parent) override;
    bool chooseDestination(QWidget* parent, bool newDocument) override;
    QString name() override;
    QString handOver(const std::vector<std::string>& pages, const PageFormat& format, const QString& title,
                     const Progress& progress) override;

    bool printsToPdf() const;
    // The PDF file chosen in the printer setup (empty: asked for at each document).
    void setPdfFileName(const QString& name) { setupFileName_ = name; }

protected:
    QPrinter& device() { return *printer_; }

private:
    std::unique_ptr<QPrinter> printer_;
    QString setupFileName_;     // chosen in the printer setup
    QString documentFileName_;  // where the document being printed goes; empty: not chosen yet
    QString failedFileName_;    // the file the last hand-over could not write
};
