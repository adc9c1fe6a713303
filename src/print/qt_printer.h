#pragma once
// The printer through Qt: the system's printers (CUPS), or a PDF file named by the user where the
// system has none.
#include <QString>
#include <memory>

#include "platform/platform.h"

class QPrinter;

class QtPrinter : public Printer {
public:
    enum class Output {
        SystemOrPdf,  // the system's default printer; a PDF file when it has none
        Pdf           // always a PDF file
    };
    explicit QtPrinter(Output output);
    ~QtPrinter() override;

    QSize printableDots() override;
    int dotsPerInch() override;
    void setup(QWidget* parent) override;
    bool beginDocument(QWidget* parent) override;
    void printDocument(const QString& title, int pages, const PageDrawer& draw) override;

    bool printsToPdf() const;
    // The PDF file chosen in the printer setup (empty: asked for at each document).
    void setPdfFileName(const QString& name) { setupFileName_ = name; }

protected:
    QPrinter& device() { return *printer_; }

private:
    std::unique_ptr<QPrinter> printer_;
    QString setupFileName_;     // chosen in the printer setup
    QString documentFileName_;  // the file of the document being printed
};
