#include "print/cups_job.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "image/error.h"

namespace qav::print {

namespace {
struct ConnectionCloser {
    void operator()(http_t* http) const { httpClose(http); }
};

struct OptionsDeleter {
    int count = 0;
    void operator()(cups_option_t* options) const { cupsFreeOptions(count, options); }
};

[[noreturn]] void refused(const std::string& queue, const std::string& why) {
    throw Error("The printer " + queue + " did not take the document: " + why + ".");
}

std::string lastCupsError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}
}  // namespace

int sendToCups(const std::string& queue, const std::string& path, const std::string& title, const CupsOptions& options,
               const std::function<void(std::int64_t, std::int64_t)>& progress) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) throw Error("Cannot read " + path + ": " + std::strerror(errno) + ".");
    const std::int64_t total = file.tellg();
    file.seekg(0);

    cups_option_t* list = nullptr;
    int count = 0;
    for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    std::unique_ptr<cups_option_t, OptionsDeleter> owned(list, OptionsDeleter{count});

    // The document goes over a connection of its own: closing it midway abandons what was sent.
    std::unique_ptr<http_t, ConnectionCloser> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
    if (!http)
        refused(queue,
                std::string("the print server ") + cupsServer() + " cannot be reached (" + std::strerror(errno) + ")");
    const int job = cupsCreateJob(http.get(), queue.c_str(), title.c_str(), count, list);
    if (job == 0) refused(queue, lastCupsError());
    auto abandon = [&](const std::string& why) {
        http.reset();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 1);
        refused(queue, why);
    };
    if (cupsStartDocument(http.get(), queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
        abandon(lastCupsError());
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    std::int64_t done = 0;
    while (done < total) {
        file.read(buffer.get(), std::streamsize(std::min<std::int64_t>(total - done, 1 << 16)));
        const std::streamsize got = file.gcount();
        if (got <= 0) abandon("the document " + path + " could not be read");
        if (cupsWriteRequestData(http.get(), buffer.get(), std::size_t(got)) != HTTP_STATUS_CONTINUE)
            abandon(lastCupsError());
        done += got;
        if (progress) progress(done, total);
    }
    if (cupsFinishDocument(http.get(), queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) abandon(lastCupsError());
    return job;
}

}  // namespace qav::print
