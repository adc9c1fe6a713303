#include "colorchange/color_change.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qav {

namespace {

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

std::array<std::uint8_t, 3> bgrBytes(Colour c) {
    return {std::uint8_t(blueOf(c)), std::uint8_t(greenOf(c)), std::uint8_t(redOf(c))};
}

}  // namespace

std::optional<std::uint32_t> parseColourText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // As with scanf, the 0 of a "0x" not followed by a digit is itself the number 0.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexValue(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size() || hexValue(text[i]) < 0) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && hexValue(text[i]) >= 0; ++i) {
        value = value << 4 | unsigned(hexValue(text[i]));
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    std::uint32_t v = std::uint32_t(value);
    return negative ? 0u - v : v;
}

std::string colourText(Colour colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", unsigned(colour));
    return text;
}

std::string skippedRowReason(std::string_view text, bool isSource) {
    auto value = parseColourText(text);
    if (!value)
        return "This text holds no colour (it does not begin with a hexadecimal number), so Change skips the row.";
    if (isSource && *value > 0xFFFFFF)
        return "No pixel has this colour (it needs more than six hex digits), so Change skips the row.";
    return {};
}

ColorChangeRule::ColorChangeRule(const ColorChangeTable& table, int tolerance)
    : tolerance_(std::clamp(tolerance, 0, kMaxTolerance)) {
    for (int k = 0; k < kOtherRow; ++k) {
        const ColorChangeRowText& row = table.rows[std::size_t(k)];
        if (!row.enabled) continue;
        if (!skippedRowReason(row.source, true).empty() || !skippedRowReason(row.target, false).empty()) continue;
        auto source = parseColourText(row.source), target = parseColourText(row.target);
        if (std::find(sources_.begin(), sources_.begin() + count_, *source) != sources_.begin() + count_) continue;
        const auto i = std::size_t(count_);
        sources_[i] = *source;
        targets_[i] = Colour(*target & 0xFFFFFF);
        tableRows_[i] = std::uint8_t(k + 1);
        for (unsigned shift = 0; shift < 24; shift += 8) {
            const int channel = int(*source >> shift & 0xFF);
            const int low = std::max(channel - tolerance_, 0), high = std::min(channel + tolerance_, 255);
            lows_[i] |= std::uint32_t(low) << shift;
            widths_[i] |= std::uint32_t(high - low) << shift;
        }
        const auto sourceBytes = bgrBytes(Colour(*source));
        for (std::size_t b = 0; b < 3; ++b)
            byteFilter_[b][sourceBytes[b] & 15u] |= std::uint8_t(1u << ((sourceBytes[b] >> 4) & 7u));
        // Appended to its slot's list, so a slot's sources stay in row order.
        std::uint8_t* link = &slotFirst_[slotOf(*source)];
        while (*link != 0) link = &next_[*link - 1u];
        *link = std::uint8_t(++count_);
    }
    const ColorChangeRowText& other = table.rows[kOtherRow];
    if (auto target = parseColourText(other.target); other.enabled && target) {
        hasOther_ = true;
        other_ = Colour(*target & 0xFFFFFF);
    }
    if (tolerance_ == 0) findWideHash();
    setTargetBytes();
}

void ColorChangeRule::setTargetBytes() {
    for (std::size_t i = 0; i < std::size_t(count_); ++i) targetBytes_[i] = bgrBytes(targets_[i]);
    otherBytes_ = bgrBytes(other_);
    for (std::size_t e = 0; e < wideIndexes_.size(); ++e)
        if (wideIndexes_[e]) wideTargets_[e] = std::uint32_t(targets_[wideIndexes_[e] - 1]);
}

void ColorChangeRule::storeTargetsAs(const Picture& picture) {
    const std::span<const Colour> palette = picture.palette();
    Picture one(1, 1, picture.format(), std::vector<Colour>(palette.begin(), palette.end()), picture.masks(),
                picture.format() == PixelFormat::Custom ? picture.bitCount() : 32);
    const auto stored = [&one](Colour c) {
        one.write(0, 0, c);
        return one.read(0, 0);
    };
    for (std::size_t i = 0; i < std::size_t(count_); ++i) targets_[i] = stored(targets_[i]);
    if (hasOther_) other_ = stored(other_);
    setTargetBytes();
}

// Tries odd multipliers in a fixed order until one sends every source to its own sixteenth of the
// 32-bit range. Fifteen sources take some fifty thousand tries on average, about a millisecond; fewer
// take far fewer.
void ColorChangeRule::findWideHash() {
    std::uint32_t multiplier = 0x9E3779B1u;
    for (int attempt = 0; attempt < 1000000; ++attempt, multiplier = (multiplier * 1664525u + 1013904223u) | 1u) {
        const auto entry = [multiplier](std::uint32_t colour) { return colour * multiplier >> 28; };
        unsigned used = 0;
        int i = 0;
        for (; i < count_; ++i) {
            const unsigned bit = 1u << entry(sources_[std::size_t(i)]);
            if (used & bit) break;
            used |= bit;
        }
        if (i < count_) continue;
        hasWideHash_ = true;
        wideMultiplier_ = multiplier;
        wideSources_.fill(0xFFFFFFFF);  // beyond 24 bits: no pixel equals it
        for (std::size_t k = 0; k < std::size_t(count_); ++k) {
            wideSources_[entry(sources_[k])] = sources_[k];
            wideIndexes_[entry(sources_[k])] = std::uint32_t(k + 1);
        }
        return;
    }
}

void ColorChangeRule::applyPixels(std::uint8_t* p, const std::uint8_t* end) const {
    for (; p != end; p += 3) {
        const std::uint32_t colour = std::uint32_t(p[2]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]) << 16;
        const unsigned row = sourceOf(colour);
        const std::uint8_t* bytes = row ? targetBytes_[row - 1].data() : hasOther_ ? otherBytes_.data() : nullptr;
        if (bytes) p[0] = bytes[0], p[1] = bytes[1], p[2] = bytes[2];
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QAV_EIGHT_AT_A_TIME 1

namespace {

// The 24 bytes of eight pixels: pixels 0-3 with 16 bytes (their last 4 are written again next), then
// pixels 4-7 with 8 + 4 bytes, so that nothing beyond the group is written.
__attribute__((target("avx2"))) void storeGroup(std::uint8_t* p, __m128i first, __m128i second) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12), second);
    const std::uint32_t last = std::uint32_t(_mm_extract_epi32(second, 2));
    std::memcpy(p + 20, &last, 4);
}

// The byte filter over a block of 96 bytes, 32 pixels, held as three registers of 32 bytes. The
// filter's table differs by the byte of the pixel, and so by position in a register.
struct BlockFilter {
    static constexpr int kBlockBytes = 96;
    __m256i table[3];      // per byte of a pixel, its table in both halves
    __m256i byteOf[3][3];  // per register of the block and byte of a pixel: all ones where it lies
    __m256i bitOf, lowNibble;
};

// Per register of a block and byte of a pixel (B, G, R), 0xFF at the positions that byte takes.
constexpr auto kBytePositions = [] {
    std::array<std::array<std::array<std::uint8_t, 32>, 3>, 3> positions{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t j = 0; j < 32; ++j) positions[r][(32 * r + j) % 3][j] = 0xFF;
    return positions;
}();

__attribute__((target("avx2"))) BlockFilter makeBlockFilter(const std::array<std::array<std::uint8_t, 16>, 3>& tables) {
    BlockFilter filter;
    for (std::size_t b = 0; b < 3; ++b) {
        filter.table[b] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables[b].data())));
        for (std::size_t r = 0; r < 3; ++r)
            filter.byteOf[r][b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kBytePositions[r][b].data()));
    }
    filter.bitOf =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128));
    filter.lowNibble = _mm256_set1_epi8(15);
    return filter;
}

// Bit j set where byte j of register r of the block is among its filter's values.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t bytesInFilter(const BlockFilter& f, __m256i x,
                                                                                  int r) {
    const __m256i low = _mm256_and_si256(x, f.lowNibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), f.lowNibble);
    const __m256i column =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(f.table[0], low), f.byteOf[r][0]),
                                        _mm256_and_si256(_mm256_shuffle_epi8(f.table[1], low), f.byteOf[r][1])),
                        _mm256_and_si256(_mm256_shuffle_epi8(f.table[2], low), f.byteOf[r][2]));
    const __m256i hit = _mm256_and_si256(column, _mm256_shuffle_epi8(f.bitOf, high));
    return ~std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, _mm256_setzero_si256())));
}

// Of the four groups of eight pixels at p, those (bit g for group g) in which some pixel has all
// three bytes in the filter and so may be a source.
__attribute__((target("avx2"), always_inline)) inline unsigned groupsPassingFilter(const BlockFilter& f,
                                                                                   const std::uint8_t* p) {
    // The 96 byte bits as a 64-bit low and 32-bit high part; a pixel passes where bits 3k .. 3k+2 do.
    const std::uint64_t low =
        std::uint64_t(bytesInFilter(f, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 0)), 0)) |
        std::uint64_t(bytesInFilter(f, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), 1)) << 32;
    const std::uint32_t high = bytesInFilter(f, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64)), 2);
    const std::uint64_t pixelsLow = low & (low >> 1 | std::uint64_t(high) << 63) &
                                    (low >> 2 | std::uint64_t(high) << 62) & 0x9249249249249249u;  // pixels 0-21
    const std::uint32_t pixelsHigh = high & high >> 1 & high >> 2 & 0x24924924u;                   // pixels 22-31
    return unsigned((pixelsLow & 0xFFFFFFu) != 0) | unsigned((pixelsLow & 0xFFFFFF000000u) != 0) << 1 |
           unsigned(((pixelsLow >> 48) | (pixelsHigh & 0xFFu)) != 0) << 2 | unsigned((pixelsHigh >> 8) != 0) << 3;
}

// Whether the 96 bytes at p equal those at block.
__attribute__((target("avx2"), always_inline)) inline bool sameBlock(const std::uint8_t* p, const std::uint8_t* block) {
    __m256i same = _mm256_set1_epi8(-1);
    for (int i = 0; i < BlockFilter::kBlockBytes; i += 32)
        same =
            _mm256_and_si256(same, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)),
                                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i))));
    return _mm256_movemask_epi8(same) == -1;
}

}  // namespace

// Thirty-two pixels at a time go through the byte filter: most blocks of a photo have no pixel that
// passes and take OTHER (or stay) at once, and a block equal to the last one looked up takes its
// result. A group of eight in which one passes has its colours spread into 32-bit lanes, looked up
// in the registers' table together, and the results packed back.
__attribute__((target("avx2"))) void ColorChangeRule::applyEightAtATime(std::uint8_t* p,
                                                                        const std::uint8_t* end) const {
    constexpr char z = -128;  // a shuffle index that gives a zero byte
    // Colour value r | g << 8 | b << 16 of pixels 0-3 from bytes 0-11 (low half, loaded at p) and
    // of pixels 4-7 from bytes 12-23 (high half, loaded at p + 8).
    const __m256i spread = _mm256_setr_epi8(2, 1, 0, z, 5, 4, 3, z, 8, 7, 6, z, 11, 10, 9, z,  //
                                            6, 5, 4, z, 9, 8, 7, z, 12, 11, 10, z, 15, 14, 13, z);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, z, z, z, z,  //
                                          2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, z, z, z, z);
    const __m256i multiplier = _mm256_set1_epi32(int(wideMultiplier_)), eight = _mm256_set1_epi32(8);
    const auto* sources = reinterpret_cast<const __m256i*>(wideSources_.data());
    const auto* targets = reinterpret_cast<const __m256i*>(wideTargets_.data());
    const __m256i sourcesLow = _mm256_load_si256(sources), sourcesHigh = _mm256_load_si256(sources + 1);
    const __m256i targetsLow = _mm256_load_si256(targets), targetsHigh = _mm256_load_si256(targets + 1);
    const __m256i other = _mm256_set1_epi32(int(other_));
    const BlockFilter filter = makeBlockFilter(byteFilter_);
    std::array<std::uint8_t, BlockFilter::kBlockBytes> otherBlock;  // 32 pixels of OTHER's colour
    for (std::size_t i = 0; i < otherBlock.size(); ++i) otherBlock[i] = otherBytes_[i % 3];
    // The last block that needed look-ups and what it became: a flat or patterned area repeats it.
    std::array<std::uint8_t, BlockFilter::kBlockBytes> lastBlock{}, lastResult{};
    bool haveLast = false, passedLast = false;
    const auto takeLast = [&] {
        std::memcpy(p, lastResult.data(), lastResult.size());
        p += BlockFilter::kBlockBytes;
    };
    // After a block whose every group passed the filter and that was new, the next few are looked up
    // without filter or comparison: in an area of mixed sources those only cost.
    constexpr int kBusyBlocks = 7;
    int unfiltered = 0;
    for (;;) {
        // The groups of the next block that need a look-up: a whole block is filtered first.
        unsigned groups = 0xF;
        std::uint8_t* const blockStart = p;
        const bool wholeBlock = end - p >= BlockFilter::kBlockBytes;
        const std::uint8_t* const blockEnd = wholeBlock ? p + BlockFilter::kBlockBytes : p + (end - p) / 24 * 24;
        if (p == blockEnd) break;
        bool remember = false;
        if (wholeBlock && unfiltered > 0) {
            --unfiltered;
        } else if (wholeBlock) {
            // Where the last block passed the filter, this one is likely the same again (a flat
            // area), and comparing costs less than filtering.
            const bool comparedFirst = passedLast && haveLast;
            if (comparedFirst && sameBlock(p, lastBlock.data())) {
                takeLast();
                continue;
            }
            groups = groupsPassingFilter(filter, p);
            passedLast = groups != 0;
            if (groups == 0) {
                if (hasOther_) std::memcpy(p, otherBlock.data(), otherBlock.size());
                p += BlockFilter::kBlockBytes;
                continue;
            }
            if (!comparedFirst && haveLast && sameBlock(p, lastBlock.data())) {
                takeLast();
                continue;
            }
            std::memcpy(lastBlock.data(), p, lastBlock.size());
            remember = true;
            if (groups == 0xF) unfiltered = kBusyBlocks;
        }
        for (; p != blockEnd; p += 24, groups >>= 1) {
            if ((groups & 1) == 0) {
                if (hasOther_) std::memcpy(p, otherBlock.data(), 24);
                continue;
            }
            if (!hasWideHash_) {
                applyPixels(p, p + 24);
                continue;
            }
            const __m256i bytes =
                _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 8), reinterpret_cast<const __m128i*>(p));
            const __m256i colour = _mm256_shuffle_epi8(bytes, spread);
            const __m256i index = _mm256_srli_epi32(_mm256_mullo_epi32(colour, multiplier), 28);  // 0..15
            const __m256i inLow = _mm256_cmpgt_epi32(eight, index);  // all ones where index < 8
            const __m256i source = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(sourcesHigh, index),
                                                      _mm256_permutevar8x32_epi32(sourcesLow, index), inLow);
            const __m256i found = _mm256_cmpeq_epi32(source, colour);
            const __m256i target = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(targetsHigh, index),
                                                      _mm256_permutevar8x32_epi32(targetsLow, index), inLow);
            const __m256i unmatched = hasOther_ ? other : colour;
            const __m256i result = _mm256_shuffle_epi8(_mm256_blendv_epi8(unmatched, target, found), pack);
            storeGroup(p, _mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
        }
        if (remember) {
            std::memcpy(lastResult.data(), blockStart, lastResult.size());
            haveLast = true;
        }
    }
    applyPixels(p, end);  // the last pixels, fewer than eight
}

#define QAV_AVX2 __attribute__((target("avx2")))
#define QAV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The loops that take eight pixels at a time as colour values in 32-bit lanes (r | g << 8 | b << 16):
// the change with a tolerance, its preview on the screen and the counts per row share them.
struct RuleKernels {
    // The rule in registers. Tables of sixteen are indexed by 1 + a source's index (0: no source).
    struct Wide {
        int count = 0, tolerance = 0;
        bool hasOther = false, oneByOne = false;
        __m256i lows[kOtherRow], widths[kOtherRow];
        // The sources' boxes (the colours each matches), eight sources a register: their lowest and
        // highest colour per channel; no box where there is no source.
        __m256i boxLows[2], boxHighs[2];
        unsigned sourceMask = 0;
        __m256i multiplier, sourcesLow, sourcesHigh, indexesLow, indexesHigh;
        __m256i changesLow, changesHigh, rowsLow, rowsHigh;
    };

    QAV_AVX2 static void load(const ColorChangeRule& r, Wide& w) {
        w.count = r.count_;
        w.tolerance = r.tolerance_;
        w.hasOther = r.hasOther_;
        w.oneByOne = r.tolerance_ == 0 && !r.hasWideHash_;
        alignas(32) std::array<std::uint32_t, 16> boxLows{}, boxHighs{};
        for (std::size_t i = 0; i < std::size_t(r.count_); ++i) {
            w.lows[i] = _mm256_set1_epi32(int(r.lows_[i]));
            w.widths[i] = _mm256_set1_epi32(int(r.widths_[i]));
            boxLows[i] = r.lows_[i];
            boxHighs[i] = r.lows_[i] + r.widths_[i];  // no channel carries: each stays within 255
        }
        w.sourceMask = (1u << r.count_) - 1;
        for (std::size_t k = 0; k < 2; ++k) {
            w.boxLows[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(boxLows.data()) + k);
            w.boxHighs[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(boxHighs.data()) + k);
        }
        const auto* sources = reinterpret_cast<const __m256i*>(r.wideSources_.data());
        const auto* indexes = reinterpret_cast<const __m256i*>(r.wideIndexes_.data());
        w.multiplier = _mm256_set1_epi32(int(r.wideMultiplier_));
        w.sourcesLow = _mm256_load_si256(sources);
        w.sourcesHigh = _mm256_load_si256(sources + 1);
        w.indexesLow = _mm256_load_si256(indexes);
        w.indexesHigh = _mm256_load_si256(indexes + 1);
        alignas(32) std::array<std::uint32_t, 16> changes{}, rows{};
        changes[0] = std::uint32_t(r.other_);
        rows[0] = r.hasOther_ ? kColorChangeRows : 0;
        for (std::size_t i = 0; i < std::size_t(r.count_); ++i) {
            changes[i + 1] = std::uint32_t(r.targets_[i]);
            rows[i + 1] = r.tableRows_[i];
        }
        w.changesLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(changes.data()));
        w.changesHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(changes.data()) + 1);
        w.rowsLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.data()));
        w.rowsHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.data()) + 1);
    }

    // Entry index (0..15) of a table of sixteen held as two registers.
    QAV_AVX2_INLINE static __m256i pick(__m256i low, __m256i high, __m256i index) {
        const __m256i inLow = _mm256_cmpgt_epi32(_mm256_set1_epi32(8), index);
        return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(high, index), _mm256_permutevar8x32_epi32(low, index),
                                  inLow);
    }

    // With a tolerance, only the sources whose box meets the box of some colours (neighbours, mostly
    // alike) can match one of them; in a photo that is seldom more than one. least and most hold
    // colours whose lowest and highest channels are those of the colours.
    QAV_AVX2_INLINE static unsigned candidatesFor(const Wide& w, __m256i least, __m256i most) {
        least = _mm256_min_epu8(least, _mm256_permute2x128_si256(least, least, 1));
        most = _mm256_max_epu8(most, _mm256_permute2x128_si256(most, most, 1));
        least = _mm256_min_epu8(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
        most = _mm256_max_epu8(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
        least = _mm256_min_epu8(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
        most = _mm256_max_epu8(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1)));
        unsigned candidates = 0;
        for (int k = 0; k < 2; ++k) {
            const __m256i apart =
                _mm256_or_si256(_mm256_subs_epu8(least, w.boxHighs[k]), _mm256_subs_epu8(w.boxLows[k], most));
            candidates |=
                unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(apart, _mm256_setzero_si256()))))
                << (8 * k);
        }
        return candidates & w.sourceMask;
    }

    // Per lane, 1 + the index of the first candidate within the tolerance, or 0: the candidates are
    // tried from the last to the first, so the first that matches is the one left.
    QAV_AVX2_INLINE static __m256i nearSourcesOf(const Wide& w, __m256i colour, unsigned candidates) {
        const __m256i zero = _mm256_setzero_si256();
        __m256i found = zero;
        while (candidates) {
            const int i = 31 - __builtin_clz(candidates);
            candidates &= ~(1u << i);
            const __m256i beyond = _mm256_subs_epu8(_mm256_sub_epi8(colour, w.lows[i]), w.widths[i]);
            found = _mm256_blendv_epi8(found, _mm256_set1_epi32(i + 1), _mm256_cmpeq_epi32(beyond, zero));
        }
        return found;
    }

    // Per lane, 1 + the index of the source that takes the colour, or 0. With a tolerance the
    // sources are tried from the last to the first, so the first that matches is the one left.
    QAV_AVX2_INLINE static __m256i sourcesOf(const ColorChangeRule& r, const Wide& w, __m256i colour) {
        if (w.tolerance > 0) return nearSourcesOf(w, colour, candidatesFor(w, colour, colour));
        if (w.oneByOne) {
            alignas(32) std::array<std::uint32_t, 8> lanes;
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), colour);
            for (std::uint32_t& lane : lanes) lane = r.exactSourceOf(lane);
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.data()));
        }
        const __m256i index = _mm256_srli_epi32(_mm256_mullo_epi32(colour, w.multiplier), 28);
        const __m256i same = _mm256_cmpeq_epi32(pick(w.sourcesLow, w.sourcesHigh, index), colour);
        return _mm256_and_si256(same, pick(w.indexesLow, w.indexesHigh, index));
    }

    // The new colours: the source's target, else OTHER's colour, else the colour itself.
    QAV_AVX2_INLINE static __m256i changed(const Wide& w, __m256i colour, __m256i source) {
        const __m256i target = pick(w.changesLow, w.changesHigh, source);
        if (w.hasOther) return target;
        return _mm256_blendv_epi8(target, colour, _mm256_cmpeq_epi32(source, _mm256_setzero_si256()));
    }

    QAV_AVX2_INLINE static __m256i spreadBit24(const std::uint8_t* p) {
        constexpr char z = -128;
        const __m256i spread = _mm256_setr_epi8(2, 1, 0, z, 5, 4, 3, z, 8, 7, 6, z, 11, 10, 9, z,  //
                                                6, 5, 4, z, 9, 8, 7, z, 12, 11, 10, z, 15, 14, 13, z);
        return _mm256_shuffle_epi8(
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 8), reinterpret_cast<const __m128i*>(p)), spread);
    }

    QAV_AVX2 static void changeBit24(const ColorChangeRule& r, std::uint8_t* p, const std::uint8_t* end) {
        constexpr char z = -128;
        const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, z, z, z, z,  //
                                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, z, z, z, z);
        Wide w;
        load(r, w);
        // Thirty-two neighbours share one look for candidates.
        for (; end - p >= 96; p += 96) {
            __m256i colours[4];
            for (int g = 0; g < 4; ++g) colours[g] = spreadBit24(p + 24 * g);
            const __m256i least =
                _mm256_min_epu8(_mm256_min_epu8(colours[0], colours[1]), _mm256_min_epu8(colours[2], colours[3]));
            const __m256i most =
                _mm256_max_epu8(_mm256_max_epu8(colours[0], colours[1]), _mm256_max_epu8(colours[2], colours[3]));
            const unsigned candidates = candidatesFor(w, least, most);
            for (int g = 0; g < 4; ++g) {
                const __m256i result =
                    _mm256_shuffle_epi8(changed(w, colours[g], nearSourcesOf(w, colours[g], candidates)), pack);
                storeGroup(p + 24 * g, _mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
            }
        }
        for (; end - p >= 24; p += 24) {
            const __m256i colour = spreadBit24(p);
            const __m256i result = _mm256_shuffle_epi8(changed(w, colour, sourcesOf(r, w, colour)), pack);
            storeGroup(p, _mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
        }
        r.applyPixels(p, end);
    }

    // Screen pixels hold B, G, R, 0xFF in memory; swapping the first and third byte of each, and
    // clearing the fourth, gives the colour value, and the same swap goes back.
    QAV_AVX2 static void changeScreen(const ColorChangeRule& r, std::uint32_t* pixels, std::size_t n) {
        constexpr char z = -128;
        const __m256i swap = _mm256_setr_epi8(2, 1, 0, z, 6, 5, 4, z, 10, 9, 8, z, 14, 13, 12, z,  //
                                              2, 1, 0, z, 6, 5, 4, z, 10, 9, 8, z, 14, 13, 12, z);
        const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
        Wide w;
        load(r, w);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            auto* at = reinterpret_cast<__m256i*>(pixels + i);
            const __m256i colour = _mm256_shuffle_epi8(_mm256_loadu_si256(at), swap);
            const __m256i result = changed(w, colour, sourcesOf(r, w, colour));
            _mm256_storeu_si256(at, _mm256_or_si256(_mm256_shuffle_epi8(result, swap), opaque));
        }
        r.changeScreenOneByOne(pixels + i, n - i);
    }

    // Adds the rows that take eight pixels, given 1 + their sources' indexes.
    QAV_AVX2_INLINE static void countSources(const Wide& w, __m256i sources, std::array<RowCounts, 8>& lanes) {
        alignas(32) std::array<std::uint32_t, 8> rows;
        _mm256_store_si256(reinterpret_cast<__m256i*>(rows.data()), pick(w.rowsLow, w.rowsHigh, sources));
        for (std::size_t j = 0; j < 8; ++j) ++lanes[j][rows[j]];
    }
    QAV_AVX2_INLINE static void countGroup(const ColorChangeRule& r, const Wide& w, const std::uint8_t* group,
                                           std::array<RowCounts, 8>& lanes) {
        countSources(w, sourcesOf(r, w, spreadBit24(group)), lanes);
    }

    QAV_AVX2 static void countBit24(const ColorChangeRule& r, const std::uint8_t* p, const std::uint8_t* end,
                                    RowCounts& counts) {
        Wide w;
        load(r, w);
        // A counter per lane, so that a flat area's pixels do not wait on one another's additions.
        std::array<RowCounts, 8> lanes{};
        // The exact match first filters a block of 32 pixels: most blocks of a photo hold no source.
        if (w.tolerance == 0) {
            const BlockFilter filter = makeBlockFilter(r.byteFilter_);
            const std::size_t none = r.hasOther_ ? kColorChangeRows : 0;
            for (; end - p >= BlockFilter::kBlockBytes; p += BlockFilter::kBlockBytes) {
                const unsigned groups = groupsPassingFilter(filter, p);
                for (unsigned g = 0; g < 4; ++g) {
                    if (groups >> g & 1)
                        countGroup(r, w, p + 24 * g, lanes);
                    else
                        counts[none] += 8;
                }
            }
        }
        // With a tolerance, thirty-two neighbours share one look for candidates, as in the change.
        if (w.tolerance > 0) {
            const std::size_t none = r.hasOther_ ? kColorChangeRows : 0;
            for (; end - p >= 96; p += 96) {
                __m256i colours[4];
                for (int g = 0; g < 4; ++g) colours[g] = spreadBit24(p + 24 * g);
                const unsigned candidates = candidatesFor(
                    w,
                    _mm256_min_epu8(_mm256_min_epu8(colours[0], colours[1]), _mm256_min_epu8(colours[2], colours[3])),
                    _mm256_max_epu8(_mm256_max_epu8(colours[0], colours[1]), _mm256_max_epu8(colours[2], colours[3])));
                if (!candidates) {
                    counts[none] += 32;
                    continue;
                }
                for (int g = 0; g < 4; ++g) countSources(w, nearSourcesOf(w, colours[g], candidates), lanes);
            }
        }
        for (; end - p >= 24; p += 24) countGroup(r, w, p, lanes);
        for (const RowCounts& lane : lanes)
            for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += lane[k];
        r.countOneByOne(p, end, counts);
    }
};
#endif

namespace {
#ifdef QAV_EIGHT_AT_A_TIME
bool haveAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif
}  // namespace

void ColorChangeRule::applyToBit24Row(std::uint8_t* row, int x0, int x1) const {
    std::uint8_t* p = row + std::size_t(x0) * 3;
    std::uint8_t* end = row + std::size_t(x1) * 3;
#ifdef QAV_EIGHT_AT_A_TIME
    if (haveAvx2()) return tolerance_ > 0 ? RuleKernels::changeBit24(*this, p, end) : applyEightAtATime(p, end);
#endif
    applyPixels(p, end);
}

namespace {
Colour colourOfScreenPixel(std::uint32_t pixel) {
    return Colour((pixel >> 16 & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16);
}
std::uint32_t screenPixelOf(Colour c) {
    const auto v = std::uint32_t(c);
    return 0xFF000000u | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}
}  // namespace

void ColorChangeRule::changeScreenOneByOne(std::uint32_t* pixels, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) pixels[i] = screenPixelOf((*this)(colourOfScreenPixel(pixels[i])));
}

void ColorChangeRule::applyToScreenPixels(std::uint32_t* pixels, std::size_t n) const {
#ifdef QAV_EIGHT_AT_A_TIME
    if (haveAvx2()) return RuleKernels::changeScreen(*this, pixels, n);
#endif
    changeScreenOneByOne(pixels, n);
}

void ColorChangeRule::countOneByOne(const std::uint8_t* p, const std::uint8_t* end, RowCounts& counts) const {
    for (; p != end; p += 3) ++counts[std::size_t(rowOf(rgb(p[2], p[1], p[0])))];
}

void ColorChangeRule::countBit24Row(const std::uint8_t* row, int x0, int x1, RowCounts& counts) const {
    const std::uint8_t* p = row + std::size_t(x0) * 3;
    const std::uint8_t* end = row + std::size_t(x1) * 3;
#ifdef QAV_EIGHT_AT_A_TIME
    if (haveAvx2()) return RuleKernels::countBit24(*this, p, end, counts);
#endif
    countOneByOne(p, end, counts);
}

void runColorChange(OperationHost& host, const OperationRegion& region, const ColorChangeTable& table, int tolerance) {
    runColorChange(host, region, ColorChangeRule(table, tolerance));
}

void runColorChange(OperationHost& host, const OperationRegion& region, const ColorChangeRule& rule) {
    runLongOperation(host, region, kColorChangeCompleteText, rule);
}

}  // namespace qav
