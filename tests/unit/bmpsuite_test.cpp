// The BMP reader against the public BMP conformance suite: good and questionable files must read
// with the colours of the suite's reference pictures, bad files must fail cleanly or read safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "image/codecs/bmp.h"
#include "image/error.h"
#include "image/file_io.h"

namespace {

namespace fs = std::filesystem;

// Returns the suite root: a non-empty QAV_BMPSUITE_DIR environment variable wins over the
// directory compiled in under the same name, and an empty variable counts as unset.
fs::path suiteDir() {
    if (const char* env = std::getenv("QAV_BMPSUITE_DIR"); env && *env) return env;
    return QAV_BMPSUITE_DIR;
}

// Skips the calling test with a loud banner when the suite's "g" folder is absent, so a missing
// suite shows as a skip and not as a pass. It expands to an unbraced if, so it must stand alone as
// a statement at the start of a test.
#define SKIP_WITHOUT_SUITE()                                        \
    if (!fs::is_directory(suiteDir() / "g"))                        \
    GTEST_SKIP() << "\n\n*** BMP SUITE NOT FOUND at " << suiteDir() \
                 << ": the conformance tests did NOT run. Set QAV_BMPSUITE_DIR to the suite. ***\n\n"

// ---- A small PNG reader for the reference pictures (deflate, filters, all bit depths, no interlace).

class Inflater {
public:
    // Only a view of the input is kept, so the bytes must outlive the Inflater; the input is a raw
    // deflate stream with no zlib header.
    explicit Inflater(std::span<const std::uint8_t> in) : in_(in) {}

    // Decodes blocks in order until one has its final-block bit set; the next two bits pick
    // stored, fixed-code or dynamic-code decoding, and type 3 throws. The output is moved out, so
    // run is meant to be called once.
    std::vector<std::uint8_t> run() {
        int last;
        do {
            last = bits(1);
            int type = bits(2);
            if (type == 0)
                stored();
            else if (type == 1)
                fixed();
            else if (type == 2)
                dynamic();
            else
                throw std::runtime_error("bad deflate block");
        } while (!last);
        return std::move(out_);
    }

private:
    // A canonical Huffman table: count[len] is how many symbols have a code of that length
    // (count[0] counts unused symbols), and symbol lists the used symbols ordered by code length,
    // then by value.
    struct Huffman {
        std::array<short, 16> count{};
        std::vector<short> symbol;
    };

    // Returns the next need bits, oldest first, refilling a byte at a time; bits(0) returns 0
    // because the mask is then empty. Example: with 0b101 buffered (3 bits), bits(2) returns 0b01
    // and leaves 0b1.
    int bits(int need) {
        while (bitCount_ < need) {
            if (pos_ >= in_.size()) throw std::runtime_error("deflate data cut short");
            bitBuffer_ |= std::uint32_t(in_[pos_++]) << bitCount_;
            bitCount_ += 8;
        }
        int v = int(bitBuffer_ & ((1u << need) - 1));
        bitBuffer_ >>= need;
        bitCount_ -= need;
        return v;
    }

    // Counts the code lengths, turns the counts into a starting offset per length, then drops each
    // used symbol into its length's next slot. Example: lengths {2,1,3,3} give count[1]=1,
    // count[2]=1, count[3]=2 and symbol order 1,0,2,3.
    static Huffman build(const short* lengths, int n) {
        Huffman h;
        h.symbol.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) ++h.count[std::size_t(lengths[i])];
        std::array<short, 16> offsets{};
        for (std::size_t len = 1; len < 15; ++len) offsets[len + 1] = short(offsets[len] + h.count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i]) h.symbol[std::size_t(offsets[std::size_t(lengths[i])]++)] = short(i);
        return h;
    }

    // Reads the code one bit at a time, the first bit most significant; first is the smallest code
    // of the current length and index the slot of that length's first symbol, so a code below
    // first+count sits at index+(code-first). With the table above, a first bit 0 matches at
    // length 1 and returns symbol 1.
    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (std::size_t len = 1; len < 16; ++len) {
            code |= bits(1);
            int count = h.count[len];
            if (code - count < first) return h.symbol[std::size_t(index + (code - first))];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw std::runtime_error("bad huffman code");
    }

    // A stored block starts on a byte boundary, so leftover bits are dropped; the little-endian
    // 16-bit length and the two bytes after it are skipped, and that many bytes are copied
    // straight to the output.
    void stored() {
        bitBuffer_ = 0;
        bitCount_ = 0;
        if (pos_ + 4 > in_.size()) throw std::runtime_error("deflate data cut short");
        std::size_t len = in_[pos_] | std::size_t(in_[pos_ + 1]) << 8;
        pos_ += 4;
        if (pos_ + len > in_.size()) throw std::runtime_error("deflate data cut short");
        out_.insert(out_.end(), in_.begin() + std::ptrdiff_t(pos_), in_.begin() + std::ptrdiff_t(pos_ + len));
        pos_ += len;
    }

    // Below 256 a symbol is a literal byte and 256 ends the block; above it, a length (base plus
    // extra bits) and then a distance decoded the same way copy earlier output. The copy goes byte
    // by byte, so a length longer than the distance repeats recent bytes: after 'a', distance 1
    // and length 4 append "aaaa".
    void codes(const Huffman& lengths, const Huffman& distances) {
        // Base match length for symbols 257 onward; lengthExtra gives the number of extra bits
        // added to each base.
        static constexpr short lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr short lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        // Base distance for each distance symbol, with distExtra giving its extra bits.
        static constexpr short distBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr short distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lengths);
            if (symbol < 256) {
                out_.push_back(std::uint8_t(symbol));
            } else if (symbol == 256) {
                return;
            } else {
                symbol -= 257;
                if (symbol >= 29) throw std::runtime_error("bad length");
                std::size_t len = std::size_t(lengthBase[symbol] + bits(lengthExtra[symbol]));
                int d = decode(distances);
                if (d >= 30) throw std::runtime_error("bad distance");
                std::size_t dist = std::size_t(distBase[d] + bits(distExtra[d]));
                // A distance may not reach before the first byte written, as the copy reads only
                // from out_.
                if (dist > out_.size()) throw std::runtime_error("distance too far");
                for (std::size_t i = 0; i < len; ++i) out_.push_back(out_[out_.size() - dist]);
            }
        }
    }

    // In a fixed-code block the literal/length lengths are set by deflate over four symbol ranges
    // (8, 9, 7 and 8 bits), and each of the 30 distance codes has 5 bits.
    void fixed() {
        short lengths[288 + 30];
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (int i = 0; i < 30; ++i) lengths[288 + i] = 5;
        codes(build(lengths, 288), build(lengths + 288, 30));
    }

    // Reads the counts of literal/length, distance and code-length codes, then the 3-bit
    // code-length-code lengths in deflate's permuted order. The run-length-coded lengths of both
    // main tables go into one array, since a repeat may run from the literal lengths into the
    // distance lengths.
    void dynamic() {
        static constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
        // Sized for the largest header, 288 literal/length plus 32 distance lengths; zero-filled
        // so that code-length codes not sent count as unused.
        short lengths[320] = {};
        for (int i = 0; i < ncode; ++i) lengths[order[i]] = short(bits(3));
        Huffman codeLengths = build(lengths, 19);
        for (int i = 0; i < nlen + ndist;) {
            int symbol = decode(codeLengths);
            if (symbol < 16) {
                lengths[i++] = short(symbol);
                continue;
            }
            short value = 0;
            int repeat;
            // Symbol 16 repeats the previous length 3 to 6 times; 17 writes 3 to 10 zeros and 18
            // writes 11 to 138 zeros.
            if (symbol == 16) {
                if (i == 0) throw std::runtime_error("repeat with no length");
                value = lengths[i - 1];
                repeat = 3 + bits(2);
            } else {
                repeat = symbol == 17 ? 3 + bits(3) : 11 + bits(7);
            }
            // Keeps a repeat within the announced number of lengths, and so within the array.
            if (i + repeat > nlen + ndist) throw std::runtime_error("too many lengths");
            while (repeat--) lengths[i++] = value;
        }
        codes(build(lengths, nlen), build(lengths + nlen, ndist));
    }

    std::span<const std::uint8_t> in_;
    // Index of the next unread byte of in_.
    std::size_t pos_ = 0;
    // Bits taken from in_ but not yet used, the oldest in the low bits; bitCount_ says how many
    // are valid.
    std::uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::vector<std::uint8_t> out_;
};

// Both vectors hold width*height entries, row by row from the top; x and y passed to at and clear
// must lie inside the picture.
struct Rgb {
    int width = 0, height = 0;
    std::vector<qav::Colour> pixels;  // top-down
    std::vector<bool> transparent;    // fully transparent pixels, whose colour is anyone's guess
    qav::Colour at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool clear(int x, int y) const { return transparent[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Reads a big-endian 32-bit value, the byte order of PNG chunk lengths and header fields.
std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Walks the chunks after the 8-byte signature and collects the header, palette, tRNS and the
// joined IDAT data. It then inflates that data, undoes each row's filter and turns each pixel into
// a colour plus a fully-transparent flag.
Rgb readPng(const fs::path& path) {
    std::vector<std::uint8_t> file = qav::readFileBytes(path.string());
    std::vector<std::uint8_t> compressed;
    std::vector<qav::Colour> palette;
    std::vector<std::uint8_t> transparency;  // tRNS: alpha per palette entry, or the key colour's samples
    Rgb out;
    int depth = 0, colourType = 0;
    // A chunk is 4 length bytes, 4 type bytes, the data and a 4-byte CRC, hence 12 bytes past len
    // to reach the next chunk.
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        std::size_t len = be32(&file[pos]);
        std::string type(file.begin() + std::ptrdiff_t(pos + 4), file.begin() + std::ptrdiff_t(pos + 8));
        const std::uint8_t* data = &file[pos + 8];
        if (type == "IHDR") {
            out.width = int(be32(data));
            out.height = int(be32(data + 4));
            depth = data[8];
            colourType = data[9];
            if (data[12] != 0) throw std::runtime_error("interlaced reference");
        } else if (type == "PLTE") {
            for (std::size_t i = 0; i + 3 <= len; i += 3)
                palette.push_back(qav::rgb(data[i], data[i + 1], data[i + 2]));
        } else if (type == "tRNS") {
            transparency.assign(data, data + len);
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), data, data + len);
        }
        pos += 12 + len;
    }
    // The trailing zlib checksum is never read, since run stops after the final block.
    std::vector<std::uint8_t> raw = Inflater(std::span(compressed).subspan(2)).run();  // past the zlib header

    // Samples per pixel: 3 for RGB, 4 for RGBA, 2 for grey with alpha, and 1 for grey or palette.
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    // Bytes in one whole pixel, the filters' left-neighbour distance; it is at least 1, so
    // sub-byte depths use the previous byte. RGBA at 16 bits gives 8, and 2-bit grey gives 1.
    const std::size_t pixelBytes = std::max<std::size_t>(1, std::size_t(channels * depth / 8));
    // Row bytes without the filter byte, rounded up: 10 one-bit pixels need 2.
    const std::size_t stride = (std::size_t(out.width) * std::size_t(channels * depth) + 7) / 8;
    std::vector<std::uint8_t> previous(stride), line(stride);
    // Finds the sample by its bit offset in the current line, with sub-byte samples packed from
    // the high bits down. 16-bit samples are rounded to 0..255 and lower depths stretched (a 2-bit
    // 3 gives 255), but palette indexes are returned unscaled.
    auto sample = [&](std::size_t x, int channel) {  // one sample scaled to 0..255
        std::size_t bit = (x * std::size_t(channels) + std::size_t(channel)) * std::size_t(depth);
        if (depth == 16) return ((int(line[bit / 8]) << 8 | line[bit / 8 + 1]) * 255 + 32767) / 65535;
        int max = (1 << depth) - 1;
        int v = (line[bit / 8] >> (8 - depth - int(bit % 8))) & max;
        return colourType == 3 ? v : v * 255 / max;
    };
    for (int y = 0; y < out.height; ++y) {
        // Each row of raw is one filter-type byte and then stride bytes, so row y starts at
        // y*(stride+1); raw.at throws if the inflated data is short.
        std::size_t at = std::size_t(y) * (stride + 1);
        int filter = raw.at(at);
        for (std::size_t i = 0; i < stride; ++i) {
            // a, b and c are the bytes one pixel to the left, above and above-left; left-edge
            // neighbours count as 0, and previous is all zeros for the first row.
            int a = i >= pixelBytes ? line[i - pixelBytes] : 0, b = previous[i],
                c = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            // Filters 1 to 3 predict from the left byte, the byte above or their average; filter 4
            // (Paeth) takes whichever of a, b, c is nearest a+b-c, with ties going to a, then b.
            // Any other filter value predicts 0.
            int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : 0;
            if (filter == 4) {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The uint8_t cast makes the sum wrap modulo 256, as the filters require.
            line[i] = std::uint8_t(raw.at(at + 1 + i) + predictor);
        }
        for (std::size_t x = 0; x < std::size_t(out.width); ++x) {
            bool clear = false;
            if (colourType == 3) {
                std::size_t index = std::size_t(sample(x, 0));
                // An index past the palette becomes colour 0; a pixel is clear only when tRNS
                // gives its entry alpha 0.
                out.pixels.push_back(index < palette.size() ? palette[index] : 0);
                clear = index < transparency.size() && transparency[index] == 0;
            } else if (colourType == 0 || colourType == 4) {
                int v = sample(x, 0);
                out.pixels.push_back(qav::rgb(v, v, v));
                clear = colourType == 4 && sample(x, 1) == 0;
            } else {
                out.pixels.push_back(qav::rgb(sample(x, 0), sample(x, 1), sample(x, 2)));
                // With an alpha channel, clear means alpha 0; without one, only an 8-bit pixel
                // whose samples equal the tRNS key is clear, comparing the low byte of each 16-bit
                // key sample.
                clear = colourType == 6 ? sample(x, 3) == 0
                                        : transparency.size() == 6 && depth == 8 && sample(x, 0) == transparency[1] &&
                                              sample(x, 1) == transparency[3] && sample(x, 2) == transparency[5];
            }
            out.transparent.push_back(clear);
        }
        // The finished row becomes the row above for the next one.
        previous = line;
    }
    return out;
}

// ---- The suite's map from files to their references.

std::map<std::string, std::vector<std::string>> referenceMap() {
    // Each line holds a suite file, a tab, then reference names separated by spaces; if the file
    // cannot be opened the map is empty, which the first test's count check catches.
    std::ifstream in(suiteDir() / "ref-map.tsv");
    std::map<std::string, std::vector<std::string>> map;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file, ref;
        std::getline(fields, file, '\t');
        // map[file] adds an entry even for a file with no references, and a repeated file name
        // appends to its list.
        std::vector<std::string>& refs = map[file];
        while (fields >> ref) refs.push_back(ref);
    }
    return map;
}

// Undefined pixels of RLE files stay palette index 0 here, so their "-0" reference is the one to use;
// otherwise the first reference of the picture's size.
std::string referenceFor(const std::vector<std::string>& refs, const qav::Picture& picture) {
    // A "-0.png" reference wins before any size is checked; otherwise each reference is decoded
    // until one matches the picture's width and height, falling back to the first, or to "" when
    // there are none.
    for (const std::string& r : refs)
        if (r.find("-0.png") != std::string::npos) return r;
    for (const std::string& r : refs) {
        Rgb png = readPng(suiteDir() / "ref" / r);
        if (png.width == picture.width() && png.height == picture.height()) return r;
    }
    return refs.empty() ? "" : refs.front();
}

// Reads of 15- and 16-bit pictures give channels with their low bits zero (31 -> 248), where the
// references scale them to the full range (31 -> 255).
qav::Colour expectedRead(qav::Colour reference, qav::PixelFormat format) {
    // A five-bit channel loses its low three bits and six-bit green only two, so a reference 255
    // is expected as 248, or as 252 in 16-bit green.
    if (format == qav::PixelFormat::Bit15) return reference & 0xF8F8F8;
    if (format == qav::PixelFormat::Bit16) return reference & 0xF8FCF8;
    return reference;
}

// Channels wider than eight bits are rounded once by us and once by the reference's 16-bit samples.
bool closeEnough(qav::Colour a, qav::Colour b, int tolerance) {
    // Compares the three low bytes one at a time; a difference above tolerance in any one of them
    // fails.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(((a >> shift) & 255) - ((b >> shift) & 255)) > tolerance) return false;
    return true;
}

// The suite-relative name also goes to readBmp, and the refusal tests expect error messages to
// begin with it.
qav::Picture readSuiteFile(const std::string& file) {
    std::vector<std::uint8_t> bytes = qav::readFileBytes((suiteDir() / file).string());
    return qav::readBmp(bytes, file);
}

// A read error counts as one failure. Every pixel not clear in the chosen reference is compared
// after expectedRead; all wrong pixels are counted, but only the first three are printed.
void expectMatchesReference(const std::string& file, const std::vector<std::string>& refs) {
    SCOPED_TRACE(file);
    qav::Picture picture;
    try {
        picture = readSuiteFile(file);
    } catch (const qav::Error& e) {
        ADD_FAILURE() << "not read: " << e.what();
        return;
    }
    std::string ref = referenceFor(refs, picture);
    Rgb png = readPng(suiteDir() / "ref" / ref);
    // ASSERT_ returns from this function alone, stopping the pixel loop before a size mismatch
    // could index past the reference.
    ASSERT_EQ(picture.width(), png.width) << ref;
    ASSERT_EQ(picture.height(), png.height) << ref;
    const qav::ChannelMasks& m = picture.masks();
    int widest = std::max({std::popcount(m.red), std::popcount(m.green), std::popcount(m.blue)});
    // A mask wider than 8 bits in any channel allows a difference of 1, because of the double
    // rounding described above closeEnough.
    int tolerance = widest > 8 ? 1 : 0;
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            if (png.clear(x, y)) continue;  // no alpha here: such a pixel shows the colour it holds
            qav::Colour want = expectedRead(png.at(x, y), picture.format()), got = picture.read(x, y);
            if (!closeEnough(want, got, tolerance) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " of " << ref << ": expected " << std::hex << want
                              << ", read " << got;
        }
    EXPECT_EQ(wrong, 0) << "pixels unlike " << ref;
}

// Questionable files of kinds the program does not read, and why.
const std::map<std::string, std::string> kUnsupported = {
    {"q/pal1huffmsb.bmp", "Huffman 1D compression (OS/2 fax coding)"},
    {"q/rgb24jpeg.bmp", "a JPEG stream inside a BMP file"},
    {"q/rgb24png.bmp", "a PNG stream inside a BMP file"},
    {"q/rgba64.bmp", "64-bit pixels, which no picture format here holds"},
};

// Files that read, but whose reference shows what the program does not do.
const std::map<std::string, std::string> kReadOnly = {
    {"q/rgb24prof2.bmp",
     "its stored colours have red and green swapped; its colour profile, not applied, swaps them back"},
};

// Every g/ and q/ file in the map, other than those refused by design, is compared with its
// reference, while kReadOnly files need only read without throwing. More than 50 files must be
// checked, so an unread map cannot pass.
TEST(BmpSuite, GoodAndQuestionableFilesReadAsTheirReferences) {
    SKIP_WITHOUT_SUITE();
    int checked = 0;
    for (const auto& [file, refs] : referenceMap()) {
        if (!(file.starts_with("g/") || file.starts_with("q/")) || kUnsupported.contains(file)) continue;
        if (!fs::exists(suiteDir() / file)) continue;  // the map lists a few files the suite leaves out
        if (kReadOnly.contains(file))
            EXPECT_NO_THROW(readSuiteFile(file)) << file;
        else
            expectMatchesReference(file, refs);
        ++checked;
    }
    EXPECT_GT(checked, 50) << "the suite's map was not found or read";
}

// What the program opens it saves in the same format, and that file reads back the same.
TEST(BmpSuite, GoodFilesSaveAndReadBackExactly) {
    SKIP_WITHOUT_SUITE();
    int saved = 0;
    // Each good file, written by writeBmp and read again, must give a picture sameAs the first
    // read; at least 21 files must be saved.
    for (const auto& entry : fs::directory_iterator(suiteDir() / "g")) {
        if (entry.path().extension() != ".bmp") continue;
        qav::Picture picture = readSuiteFile("g/" + entry.path().filename().string());
        qav::Picture again = qav::readBmp(qav::writeBmp(picture), "again");
        EXPECT_TRUE(again.sameAs(picture)) << entry.path();
        ++saved;
    }
    EXPECT_GT(saved, 20);
}

// Each unsupported file must throw qav::Error with a message starting with its name and " is not
// supported: "; rfind(..., 0) == 0 tests for that prefix.
TEST(BmpSuite, UnsupportedKindsAreRefusedByName) {
    SKIP_WITHOUT_SUITE();
    for (const auto& [file, why] : kUnsupported) {
        SCOPED_TRACE(file + ": " + why);
        try {
            readSuiteFile(file);
            ADD_FAILURE() << "read although unsupported";
        } catch (const qav::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(file + " is not supported: ", 0), 0u) << e.what();
        }
    }
}

// Bad files: either a clean error or a picture that is safe to use (run under ASan to see the "safe").
TEST(BmpSuite, BadFilesFailCleanlyOrReadSafely) {
    SKIP_WITHOUT_SUITE();
    // True means the bad file should read, false that it must be refused; every file in b/ has to
    // be listed, so an unlisted one stops the test.
    const std::map<std::string, bool> readable = {
        {"b/badbitcount.bmp", false},                                 // 30000 bits per pixel
        {"b/badbitssize.bmp", true},                                  // the image size field is not needed
        {"b/baddens1.bmp", true},                                     // resolution fields are not used
        {"b/baddens2.bmp", true},       {"b/badfilesize.bmp", true},  // the file size field is not needed
        {"b/badheadersize.bmp", false},                               // no header has 66 bytes
        {"b/badpalettesize.bmp", true},                               // the palette ends where the pixels begin
        {"b/badplanes.bmp", true},                                    // the plane count is not used
        {"b/badrle.bmp", true},                                       // runs past the picture are cut off
        {"b/badrle4.bmp", true},        {"b/badrle4bis.bmp", true},  {"b/badrle4ter.bmp", true},
        {"b/badrlebis.bmp", true},      {"b/badrleter.bmp", true},   {"b/badwidth.bmp", false},  // negative width
        {"b/pal8badindex.bmp", true},  // indexes past the palette read black
        {"b/reallybig.bmp", false},    // 3000000 x 2000000 pixels, refused before any allocation
        {"b/rgb16-880.bmp", true},     // an empty blue mask: blue reads zero
        {"b/rletopdown.bmp", true},    // RLE rows top-down
        {"b/shortfile.bmp", false},    // less than half of the pixel data is there
    };
    // A file that reads must give something other than kOutside at every pixel inside its size; a
    // refused file must be one marked false, and its message must start with its name and " is ".
    for (const auto& entry : fs::directory_iterator(suiteDir() / "b")) {
        std::string file = "b/" + entry.path().filename().string();
        SCOPED_TRACE(file);
        ASSERT_TRUE(readable.contains(file)) << "a bad file this test does not know";
        try {
            qav::Picture picture = readSuiteFile(file);
            EXPECT_TRUE(readable.at(file)) << "read although it should be refused";
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) ASSERT_NE(picture.read(x, y), qav::kOutside);
        } catch (const qav::Error& e) {
            EXPECT_FALSE(readable.at(file)) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(file + " is ", 0), 0u) << e.what();
        }
    }
}

TEST(BmpSuite, BadFilesThatReadShowTheRightColours) {
    SKIP_WITHOUT_SUITE();
    // Compared with its reference just like the good files.
    expectMatchesReference("b/rgb16-880.bmp", {"rgb16-880.png"});
    // Indexes past the palette read black.
    qav::Picture picture = readSuiteFile("b/pal8badindex.bmp");
    // Its pixels are compared with pal8.png at the same coordinates, so the picture may be no
    // larger than that reference. Each differing pixel must be black, and at least one must
    // differ, so the out-of-palette case is known to have been reached.
    Rgb good = readPng(suiteDir() / "ref" / "pal8.png");
    int black = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.read(x, y) != good.at(x, y)) {
                EXPECT_EQ(picture.read(x, y), qav::rgb(0, 0, 0));
                ++black;
            }
    EXPECT_GT(black, 0);
}

}  // namespace
