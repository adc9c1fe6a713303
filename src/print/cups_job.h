#pragma once
// Hands a PDF file to a CUPS print queue as one job, and says why when the queue does not take it.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qav::print {

using CupsOptions = std::vector<std::pair<std::string, std::string>>;

// Sends the PDF file at path to queue as one job titled title with the given options; progress(done,
// total) is told as the bytes go. Gives the job's number; throws qav::Error with the server's own
// words when the job is refused, the server cannot be reached, or the file cannot be read. A job
// that fails midway is cancelled, so nothing half-sent is printed.
int sendToCups(const std::string& queue, const std::string& path, const std::string& title, const CupsOptions& options,
               const std::function<void(std::int64_t, std::int64_t)>& progress);

}  // namespace qav::print
