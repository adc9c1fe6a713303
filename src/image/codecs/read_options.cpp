/*
 * Carries out ReadOptions' progress reporting and builds the shared texts for messages about
 * missing pages and memory sizes.
 */
#include "image/codecs/read_options.h"

#include "image/error.h"

namespace qav {

// With no progress callback set, a read never stops.
void ReadOptions::report(std::uint64_t done, std::uint64_t total) const {
    if (progress && !progress(done, total)) throw Stopped();
}

// page counts from 0 but is shown from 1.
Error noSuchPage(const std::string& name, int page, int pageCount) {
    return Error(name + " has no page " + std::to_string(page + 1) + ": it has " + std::to_string(pageCount) +
                 (pageCount == 1 ? " page." : " pages."));
}

// GiB only for exact multiples; otherwise whole MiB, truncated (1.5 GiB reads "1536 MiB"), and
// under 1 KiB gives "0 KiB".
std::string memorySizeText(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t(1) << 30) && bytes % (std::uint64_t(1) << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (std::uint64_t(1) << 20)) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

}  // namespace qav
