#pragma once
// qavprint-batch's command line: the operations in the order given, where the results go, and how.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "adjust/filters.h"
#include "adjust/trimming.h"
#include "colorchange/color_change.h"
#include "image/file_io.h"
#include "image/picture.h"

namespace qavbatch {

// A command line the program cannot run: said before any file is touched, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step applied to every picture, each the core's own command.
struct ColourChangeStep {
    std::shared_ptr<const qav::ColorChangeRule> rule;  // built once: it costs up to a millisecond
};
struct FilterStep {
    qav::Filter filter;
};
struct DepthStep {
    qav::PixelFormat format;  // Device: monochrome
};
struct TrimStep {
    qav::TrimGeometry geometry;
};
using Step = std::variant<ColourChangeStep, FilterStep, DepthStep, TrimStep>;

// The formats a result can be written in: the one place that knows them.
struct OutputFormat {
    std::string_view name;       // as --format takes it
    std::string_view extension;  // of the written files
    // The file's bytes, in order; quality is used by JPEG only.
    void (*write)(const qav::Picture& picture, const qav::ByteSink& sink, int quality);
    bool hasQuality = false;
};
const std::vector<OutputFormat>& outputFormats();

struct Options {
    std::vector<Step> steps;
    std::string outFolder;  // empty with inPlace
    bool inPlace = false;
    const OutputFormat* format = nullptr;
    int quality = 0;  // --quality, 0 when not given: the format's own default
    int page = 0;     // --page, from 1; 0 when not given: the first page, and a note when there are more
    bool allPages = false;
    int jobs = 0;  // 0: one per core this process may use
    bool quiet = false;
    bool recursive = false;
    bool help = false, version = false;
    std::vector<std::string> inputs;
    std::string filesFrom;                 // a file of more input names ("-": standard input); empty: none
    bool nullSeparated = false;            // its names end with a NUL byte instead of a new line
    bool skipExisting = false;             // leave out an input whose output is newer than it and every preset
    bool dryRun = false;                   // say what would be written, write nothing
    std::vector<std::string> presetFiles;  // those of the --preset steps, in order
};

// Reads the arguments after the program's name; preset files are read here, so an unreadable one
// is a usage error. Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const kHelpText;

}  // namespace qavbatch
