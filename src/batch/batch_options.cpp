/*
 * Turns the program's arguments into Options. Each operation option appends a Step in the order
 * given, and the other options fill fields. The checks between options run only after every
 * argument has been read, so the order of options on the command line does not matter to them.
 * Preset files are read during parsing, but their colour rules are built only at the end, because
 * --tolerance may come after them; until then their steps are empty placeholders. Every problem is
 * thrown as UsageError.
 */
#include "batch/batch_options.h"

#include <charconv>
#include <optional>
#include <utility>

#include "colorchange/preset_file.h"
#include "image/codecs/bmp.h"
#include "image/codecs/jpeg.h"
#include "image/codecs/png.h"
#include "image/codecs/tiff.h"
#include "image/error.h"

namespace qavbatch {

namespace {
// BMP and PNG take no quality; the unused int lets all four writers fit OutputFormat's one write
// pointer type.
void writeBmp(const qav::Picture& picture, const qav::ByteSink& sink, int) { qav::writeBmpPieces(picture, sink); }
void writePng(const qav::Picture& picture, const qav::ByteSink& sink, int) { qav::writePngPieces(picture, sink); }
// TIFF files are made whole in memory; the sink takes them in one piece.
void writeTiff(const qav::Picture& picture, const qav::ByteSink& sink, int) { sink(qav::writeTiff(picture)); }
void writeJpeg(const qav::Picture& picture, const qav::ByteSink& sink, int quality) {
    // 0 is what Options holds when --quality was not given, so here it means the codec's default;
    // otherwise parseOptions lets only 1 to 100 through.
    qav::writeJpeg(picture, sink, quality > 0 ? quality : qav::kDefaultJpegQuality);
}
}  // namespace

const std::vector<OutputFormat>& outputFormats() {
    // A function-local static, built once on first use and kept to the program's end, so
    // Options::format may point into it. Its first entry, bmp, is the default chosen at the end of
    // parseOptions, and only jpeg sets hasQuality.
    static const std::vector<OutputFormat> formats = {
        {"bmp", ".bmp", writeBmp},
        {"png", ".png", writePng},
        {"jpeg", ".jpg", writeJpeg, true},
        {"tiff", ".tif", writeTiff},
    };
    return formats;
}

const char* const kHelpText =
    R"(Usage: qavprint-batch [OPERATION...] (--out FOLDER | --in-place) [OPTION...] FILE|FOLDER...
Applies QavPrint's picture commands to many files, in the order given, several files at a time.

Operations (any number, run in the order given):
  --preset TABLE.QPS     colour change with the table of a preset file (its texts and ticked rows);
                         a colour text is hexadecimal blue, green, red: 0000FF is red, FF0000 blue
  --tolerance N          a pixel matches a row's colour when each of red, green and blue differs
                         from it by at most N (0 to 255; default 0, the exact colour), for every --preset
  --grey                 grey, 1:1:1
  --grey-weighted        grey, 30/59/11
  --invert               invert
  --depth 24|16|15|8|4|1|mono
                         colour depth, as the Edit menu's commands
  --trim X1,Y1,X2,Y2     trim to the box (picture coordinates), white beyond the picture

Where the results go (one of):
  --out FOLDER           one file per input in FOLDER (created if missing), same base name; files
                         found in sub-folders with -r keep their sub-folder; nothing in FOLDER is
                         ever an input
  --in-place             beside each input, same base name; an input in the output format is replaced

Which files:
  --files-from LIST      also the files and folders named in LIST, one a line ('-': standard input)
  --null                 the names in LIST each end with a NUL byte, as find -print0 writes them
  --skip-existing        leave out an input whose output is newer than it and than every preset
  --dry-run              print "input -> output" for each file ("input: skipped"), write nothing

Options:
  --format FORMAT        the output format: bmp (the default), png, jpeg or tiff
  --quality N            JPEG quality, 1 to 100 (default 90; from 90 up colour is kept at full
                         resolution)
  --page N               the page N (from 1) of files of several pages (TIFF); a file without it fails
  --all-pages            every page, each to NAME-p1.EXT, NAME-p2.EXT, ...
  -r, --recursive        take the pictures in the sub-folders of a FOLDER too
  --jobs N               files in parallel, 1 to 1024 (default: the cores this process may use)
  --quiet                no progress line and no summary
  --help                 this text
  --version              the version

Without --page or --all-pages a file of several pages gives its first page, and a note on standard
error says how many were left out. The results are upright (as the file's orientation asks) and keep
the resolution of their input.

A FOLDER stands for the JPEG, BMP, PNG and TIFF files directly inside it (.jpg, .jpeg, .bmp, .png,
.tif, .tiff, in any case). A file named twice, by another path or a hard link, is one input.

Each job holds at most two pictures; for a 6000 x 4000 photo the peak per job is 76 MB with no
operation, --preset, --grey, --grey-weighted, --invert or --depth 24; 79 MB with --depth 1 or
mono, 88 MB with --depth 4, 100 MB with --depth 8, 123 MB with --depth 15 or 16; 147 MB with
--trim of the whole picture, more for a box beyond it (217 MB for 1000 pixels beyond each edge).
A picture stored turned (orientation 5 to 8) needs a second copy while it is turned upright.

A file that fails is reported on standard error as "path: reason" and the others go on. Exit status:
0 when every file was written or skipped, 1 when some failed, 2 for a command line that cannot run
(nothing is written then), 130 or 143 when stopped by Ctrl+C or SIGTERM (every output is then
complete or absent).
)";

namespace {

int parseInt(std::string_view text, std::string_view option) {
    int value = 0;
    // The whole text must be a number. "12" gives 12, while "12x", "", " 12" and "+12" fail, and a
    // value beyond int fails with result_out_of_range. A leading '-' is taken, so "-5" gives -5
    // and each caller checks its own range.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw UsageError("option " + std::string(option) + ": '" + std::string(text) + "' is not a whole number");
    return value;
}

qav::PixelFormat parseDepth(std::string_view text) {
    static const std::pair<std::string_view, qav::PixelFormat> depths[] = {
        {"24", qav::PixelFormat::Bit24},    {"16", qav::PixelFormat::Bit16}, {"15", qav::PixelFormat::Bit15},
        {"8", qav::PixelFormat::Bit8},      {"4", qav::PixelFormat::Bit4},   {"1", qav::PixelFormat::Bit1},
        {"mono", qav::PixelFormat::Device},
    };
    for (const auto& [name, format] : depths)
        if (text == name) return format;
    throw UsageError("option --depth: '" + std::string(text) + "' is none of 24, 16, 15, 8, 4, 1, mono");
}

qav::TrimGeometry parseTrim(std::string_view text) {
    int corners[4] = {};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // The first three numbers end at a comma and the fourth runs to the end. So "1,2,3,4,5"
        // fails on "4,5", and "1,2,3" fails at the missing third comma; an empty piece, as in
        // "1,,3,4", fails in parseInt. Negative corners are accepted.
        std::size_t comma = i < 3 ? text.find(',', at) : text.size();
        if (comma == std::string_view::npos)
            throw UsageError("option --trim: '" + std::string(text) + "' is not X1,Y1,X2,Y2");
        corners[i] = parseInt(text.substr(at, comma - at), "--trim");
        at = comma + 1;
    }
    // Picture coordinates are the window's box at 100 %.
    return qav::trimGeometry(corners[0], corners[1], corners[2], corners[3], 100);
}

qav::ColorChangeTable loadPreset(const std::string& path) {
    // What a short file leaves out is an empty, unticked row, which changes nothing.
    qav::ColorChangeTable blank;
    for (auto& row : blank.rows) row.enabled = false;
    qav::ColorChangeTable table;
    try {
        table = qav::loadPresetFile(path, blank);
    } catch (const qav::Error& e) {
        // Only qav::Error is turned into a usage error, prefixed with the file's path, so an
        // unreadable preset ends the run with exit status 2 before any picture is read; other
        // exceptions pass through unchanged.
        throw UsageError(path + ": " + e.what());
    }
    // Most likely the wrong file, or its rows were never ticked: running it would only copy the pictures.
    if (qav::ColorChangeRule(table).changesNothing())
        throw UsageError(path + " changes nothing: no ticked row has a colour");
    return table;
}

const OutputFormat& parseFormat(std::string_view name) {
    std::string known;
    for (const OutputFormat& format : outputFormats()) {
        // Returns a reference into the static table; the list of known names is finished only when
        // nothing matched, giving "bmp, png, jpeg, tiff" in the message.
        if (format.name == name) return format;
        known += (known.empty() ? "" : ", ") + std::string(format.name);
    }
    throw UsageError("option --format: '" + std::string(name) + "' is not one of " + known);
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    bool optionsEnd = false;
    // The rules are built once the tolerance, which may come after them, is known.
    std::vector<std::pair<std::size_t, qav::ColorChangeTable>> presets;
    // The last --tolerance given counts, for every preset, whether it came before or after it.
    int tolerance = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // An argument is a FILE or FOLDER when it follows "--", does not start with '-', or is one
        // character long, so "-" alone is a name too.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        // --name=value and --name value are the same.
        std::optional<std::string> attached;
        // Only long options split at '=': "--out=dir" becomes "--out" with "dir" attached, while
        // "-r=1" stays whole and is an unknown option. Only the first '=' splits, so the value may
        // contain more.
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            attached = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto value = [&]() -> std::string {
            // An attached value is handed out once and cleared, so the check after the option
            // chain sees it only when no branch took it.
            if (attached) return *std::exchange(attached, std::nullopt);
            if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
            // Otherwise the next argument is the value even when it starts with '-', so "--out
            // --grey" makes "--grey" the folder; advancing i keeps it from being read again as an
            // option.
            return args[++i];
        };
        if (arg == "--")
            optionsEnd = true;
        else if (arg == "--preset") {
            options.presetFiles.push_back(value());
            // The index is recorded before the placeholder is pushed, so it is the placeholder's
            // own position; the table is read now, so an unusable preset fails at once.
            presets.emplace_back(options.steps.size(), loadPreset(options.presetFiles.back()));
            options.steps.push_back(ColourChangeStep{});
        } else if (arg == "--tolerance") {
            tolerance = parseInt(value(), arg);
            if (tolerance < 0 || tolerance > qav::kMaxTolerance) throw UsageError("option --tolerance: give 0 to 255");
        } else if (arg == "--grey")
            options.steps.push_back(FilterStep{qav::Filter::Gray1r1g1b});
        else if (arg == "--grey-weighted")
            options.steps.push_back(FilterStep{qav::Filter::Gray30r59g11b});
        else if (arg == "--invert")
            options.steps.push_back(FilterStep{qav::Filter::Invert});
        else if (arg == "--depth")
            options.steps.push_back(DepthStep{parseDepth(value())});
        else if (arg == "--trim")
            options.steps.push_back(TrimStep{parseTrim(value())});
        else if (arg == "--out")
            options.outFolder = value();
        else if (arg == "--in-place")
            options.inPlace = true;
        else if (arg == "--format")
            options.format = &parseFormat(value());
        else if (arg == "--quality") {
            options.quality = parseInt(value(), arg);
            // A given quality is at least 1, so 0 keeps meaning "not given"; whether the format
            // takes a quality is checked at the end, so --quality may come before --format jpeg.
            if (options.quality < 1 || options.quality > 100) throw UsageError("option --quality: give 1 to 100");
        } else if (arg == "--page") {
            options.page = parseInt(value(), arg);
            if (options.page < 1) throw UsageError("option --page: pages are counted from 1");
        } else if (arg == "--all-pages")
            options.allPages = true;
        else if (arg == "--jobs") {
            options.jobs = parseInt(value(), arg);
            if (options.jobs < 1 || options.jobs > 1024) throw UsageError("option --jobs: give 1 to 1024");
        } else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "-r" || arg == "--recursive")
            options.recursive = true;
        else if (arg == "--files-from") {
            options.filesFrom = value();
            // An empty name means "no list" in Options, so "--files-from=" is refused rather than
            // silently ignored.
            if (options.filesFrom.empty()) throw UsageError("option --files-from needs a file name");
        } else if (arg == "--null")
            options.nullSeparated = true;
        else if (arg == "--skip-existing")
            options.skipExisting = true;
        else if (arg == "--dry-run")
            options.dryRun = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else
            throw UsageError("unknown option " + arg);
        // Reached after a flag such as --grey or --in-place, which never calls value(): "--grey=1"
        // is refused.
        if (attached) throw UsageError("option " + arg + " takes no value");
    }
    // Every preset is built with the same final tolerance, each replacing the placeholder at its
    // recorded position; the shared_ptr lets all jobs share one rule.
    for (const auto& [step, table] : presets)
        options.steps[step] = ColourChangeStep{std::make_shared<const qav::ColorChangeRule>(table, tolerance)};
    // --help and --version answer without the checks below, so they work alone; format is still
    // null then.
    if (options.help || options.version) return options;
    if (!options.format) options.format = &outputFormats().front();
    // quality is nonzero only when --quality was given, since it was checked to be 1 to 100.
    if (options.quality && !options.format->hasQuality)
        throw UsageError("option --quality: only --format jpeg has a quality");
    if (options.page && options.allPages) throw UsageError("--page and --all-pages exclude each other");
    if (options.inPlace && !options.outFolder.empty()) throw UsageError("--out and --in-place exclude each other");
    // Neither was given; an empty folder, as from "--out=", counts as none.
    if (!options.inPlace && options.outFolder.empty())
        throw UsageError("say where the results go: --out FOLDER or --in-place");
    if (options.nullSeparated && options.filesFrom.empty()) throw UsageError("--null goes with --files-from");
    // Inputs come from the arguments or the --files-from list; an empty list file is not caught
    // here, since only planFiles reads it.
    if (options.inputs.empty() && options.filesFrom.empty()) throw UsageError("no FILE or FOLDER given");
    return options;
}

}  // namespace qavbatch
