/*
 * Sends a PDF to a CUPS queue in fixed steps: build the option list, open a connection of its own,
 * create the job, start a PDF document, stream what the producer writes, finish the document, then
 * read the queue's state. The deleters let unique_ptr free the option list, connection and IPP
 * responses on every exit. Once the job exists, each failure first runs cancel, then refused turns
 * the saved status into PrinterGone or an Error carrying the server's words.
 */
#include "print/cups_job.h"

#include <cups/cups.h>

#include <memory>
#include <optional>

namespace qav::print {

namespace {
struct ConnectionCloser {
    void operator()(http_t* http) const { httpClose(http); }
};

struct OptionsDeleter {
    // cupsFreeOptions needs the count as well as the pointer, so the count travels inside the
    // deleter.
    int count = 0;
    void operator()(cups_option_t* options) const { cupsFreeOptions(count, options); }
};

struct RequestDeleter {
    void operator()(ipp_t* request) const { ippDelete(request); }
};

// The words of the last IPP or HTTP error of this thread, never a leftover errno.
std::string lastCupsError() {
    const char* text = cupsLastErrorString();
    // Falls back to the standard name of the status when libcups gave no message text (null or
    // empty).
    return text && *text ? text : ippErrorString(cupsLastError());
}

struct Failure {
    ipp_status_t status;
    std::string why;
};
// Status and words are read together at once, before cancel or another request replaces this
// thread's last error.
Failure lastFailure() { return {cupsLastError(), lastCupsError()}; }

[[noreturn]] void refused(const std::string& queue, const Failure& failure) {
    // Only IPP not-found becomes PrinterGone; any other status is an Error with the server's
    // words.
    if (failure.status == IPP_STATUS_ERROR_NOT_FOUND) throw PrinterGone(queue);
    throw Error(sentence("The printer " + queue + " did not take the document: " + failure.why));
}

// What the queue says of itself now: stopped or not, and its printer-state-message; nothing when
// the server does not have it.
std::optional<CupsJob> queueState(http_t* http, const std::string& queue) {
    CupsJob state;
    char uri[HTTP_MAX_URI];
    // The queue name goes into the resource path of a printer URI on localhost at the IPP port.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    // cupsDoRequest frees the request itself, so only the response is owned here.
    std::unique_ptr<ipp_t, RequestDeleter> response(cupsDoRequest(http, request, "/"));
    // Not-found means the queue is gone; any other failure without a response yields the defaults
    // (not waiting, no message).
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return std::nullopt;
    if (!response) return state;
    if (ipp_attribute_t* s = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
        state.waits = ippGetInteger(s, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* m = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
        if (const char* text = ippGetString(m, 0, nullptr)) state.printerMessage = text;
    return state;
}
}  // namespace

// Trims every trailing dot, space and newline, then adds one dot: "Done. \n" becomes "Done.".
std::string sentence(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text + ".";
}

CupsJob sendToCups(const std::string& queue, const std::string& title, const CupsOptions& options,
                   const std::function<void(const PdfSink&)>& produce) {
    cups_option_t* list = nullptr;
    int count = 0;
    // cupsAddOption may reallocate the list and returns the new count, so both are taken back each
    // time and the deleter gets the final count.
    for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    std::unique_ptr<cups_option_t, OptionsDeleter> owned(list, OptionsDeleter{count});

    // The document goes over a connection of its own: closing it midway abandons what was sent.
    std::unique_ptr<http_t, ConnectionCloser> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
    if (!http) throw Error(sentence(std::string("The print server ") + cupsServer() + " cannot be reached"));
    // A job id of 0 means no job was created.
    const int job = cupsCreateJob(http.get(), queue.c_str(), title.c_str(), count, list);
    if (job == 0) {
        // libcups words a queue it cannot find with whatever errno it had: ask the server.
        const Failure failure = lastFailure();
        if (!queueState(http.get(), queue)) throw PrinterGone(queue);
        refused(queue, failure);
    }
    bool cancelled = false;
    // cancel runs at most once. It drops the connection first so the partly sent document is
    // abandoned, then cancels and purges the job over the default connection, as its own is
    // closed.
    auto cancel = [&] {
        if (cancelled) return;
        cancelled = true;
        http.reset();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 1);
    };
    // HTTP_STATUS_CONTINUE is the only answer that means the server is ready for the document's
    // bytes.
    if (cupsStartDocument(http.get(), queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        const Failure failure = lastFailure();
        cancel();
        refused(queue, failure);
    }
    try {
        // Each chunk the producer hands the sink is written at once; a failed write throws into
        // the catch below, like any throw from produce.
        produce([&](std::span<const std::uint8_t> bytes) {
            if (cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
                HTTP_STATUS_CONTINUE)
                throw Error(sentence("The printer " + queue + " did not take the document: " + lastCupsError()));
        });
    } catch (...) {
        cancel();
        throw;
    }
    // Any status past the last successful one counts as a refusal.
    if (cupsFinishDocument(http.get(), queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const Failure failure = lastFailure();
        cancel();
        refused(queue, failure);
    }
    // The queue is asked again once the job is in, so the caller can tell that it waits in a
    // stopped queue; a queue not found now gives the defaults.
    CupsJob sent = queueState(http.get(), queue).value_or(CupsJob{});
    sent.id = job;
    return sent;
}

}  // namespace qav::print
