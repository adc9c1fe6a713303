#pragma once
// Hands a PDF document to a CUPS print queue as one job, and says in the server's own words why
// when the queue does not take it.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image/error.h"
#include "print/pdf_join.h"

namespace qav::print {

using CupsOptions = std::vector<std::pair<std::string, std::string>>;

// The queue is not on the print server (any more): driverless queues come and go.
class PrinterGone : public Error {
public:
    explicit PrinterGone(const std::string& queue) : Error("The printer " + queue + " no longer exists.") {}
};

struct CupsJob {
    int id = 0;
    // The queue is stopped (paused): the job waits in it until the printer is resumed.
    bool waits = false;
    std::string printerMessage;  // the queue's printer-state-message, when it has one
};

// Sends the PDF that produce writes to its sink to queue as one job titled title with the given
// options. Throws PrinterGone when the queue does not exist, qav::Error with the server's own words
// when the job is refused or the server cannot be reached, and passes on what produce throws. A job
// that fails midway is cancelled, so nothing half-sent is printed.
CupsJob sendToCups(const std::string& queue, const std::string& title, const CupsOptions& options,
                   const std::function<void(const PdfSink&)>& produce);

// A message with exactly one full stop at its end.
std::string sentence(std::string text);

}  // namespace qav::print
