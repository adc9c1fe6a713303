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
#include <string>
#include <vector>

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
    // The printer setup dialog (printer, paper, orientation, page range, copies, two-sided); its
    // choice takes effect at the next document, and at the hand-over of pages already kept.
    virtual void setup(QWidget* parent) = 0;
    // The printer's name as the person knows it, for messages.
    virtual QString name() = 0;
    // Where a document goes is settled before its first page (newDocument), and again before a
    // hand-over that follows a failed one: where the output is a file, its name is asked for (or the
    // setup's file confirmed, and a name that could not be written offered again). False when the
    // person cancels.
    virtual bool chooseDestination(QWidget* parent, bool newDocument) = 0;
    // Hands the kept pages (one-page PDF files drawn on format's paper) over as one job titled title:
    // those the setup's page range chooses, as many copies as it asks for, to the printer's queue or
    // to the chosen file. progress(done, total) is told as the bytes go. Gives an empty text when the
    // job is complete where it belongs, else what became of it (sent, but waiting in a paused queue).
    // Throws qav::Error saying what failed and why; what was at the destination stays as it was.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    virtual QString handOver(const std::vector<std::string>& pages, const PageFormat& format, const QString& title,
                             const Progress& progress) = 0;
};

// The printer in use: the system's unless a test has installed its own.
Printer& printer();
// Installs a printer (tests); the previous one is returned so it can be put back.
std::unique_ptr<Printer> setPrinter(std::unique_ptr<Printer> replacement);
