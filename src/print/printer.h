#pragma once
// The printer, as the print job sees it: the page a document is drawn for, the setup dialog, where a
// new document goes, and the hand-over of a finished document. Reached through one accessor, so
// that tests can put a printer of their own in its place.
#include <QPageLayout>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// The page a document is drawn on: paper, orientation and margins (the printable area lies inside
// them), at the printer's resolution.
struct PageFormat {
    QPageLayout layout;
    int dotsPerInch = 600;
    // The printable area in dots.
    QSize printableDots() const { return layout.paintRectPixels(dotsPerInch).size(); }
};

class Printer {
public:
    virtual ~Printer() = default;
    // With the setup in effect.
    virtual PageFormat pageFormat() = 0;
    // The printer setup dialog (printer, paper, orientation, copies, two-sided); its choice takes
    // effect at the next document.
    virtual void setup(QWidget* parent) = 0;
    // Where a document goes is settled before its first page (newDocument), and again before a
    // hand-over that follows a failed one: where the output is a file, its name is asked for (or the
    // setup's file confirmed, and a name that could not be written offered again). False when the
    // person cancels.
    virtual bool chooseDestination(QWidget* parent, bool newDocument) = 0;
    // Hands a finished PDF document over as one job titled title: to the printer's queue, or to the
    // chosen file. progress(done, total) is told as the bytes go. Throws qav::Error saying what
    // failed and why; what was at the destination stays as it was.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    virtual void handOver(const QString& pdfPath, const QString& title, const Progress& progress) = 0;
};

// The printer in use: the system's unless a test has installed its own.
Printer& printer();
// Installs a printer (tests); the previous one is returned so it can be put back.
std::unique_ptr<Printer> setPrinter(std::unique_ptr<Printer> replacement);
