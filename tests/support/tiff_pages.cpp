/*
 * Builds multi-page TIFF files through libtiff and supplies the formula the readers' tests compare
 * pixels against. writeTiffPages sets each page's tags from its TiffPageShape and fills one row
 * buffer per scanline from tiffSampleAt. It closes each page with TIFFWriteDirectory, so the next
 * loop pass starts a new page. tiffSampleAt depends only on x, y, sample and page, so a test can
 * recompute any expected value.
 */
#include "tiff_pages.h"

#include <stdexcept>

namespace qavtest {

// The sum is reduced mod 256 and then multiplied by 257, which copies the 8-bit value into both
// bytes of 16. For example, x=1, y=0, s=0, page 0 gives 40 × 257 = 0x2828, and the 8-bit path
// stores the high byte 0x28.
std::uint16_t tiffSampleAt(std::uint32_t x, std::uint32_t y, int s, int page) {
    return std::uint16_t((x * 40 + y * 25 + std::uint32_t(s) * 70 + std::uint32_t(page) * 11) % 256 * 257);
}

void writeTiffPages(const std::string& path, const std::vector<TiffPageShape>& pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("libtiff cannot write " + path);
    // Closes the handle before throwing so the half-written file is not left open; it is called
    // after a failed scanline or directory write.
    auto fail = [&] {
        TIFFClose(tiff);
        throw std::runtime_error("libtiff refused a page of " + path);
    };
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const TiffPageShape& s = pages[p];
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, s.height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, s.samples);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, s.bits);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, s.planar);
        // Three or more samples are tagged as RGB; one or two are tagged as grey with zero as
        // black.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, s.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
        // An orientation of 0 leaves the tag out of the page.
        if (s.orientation) TIFFSetField(tiff, TIFFTAG_ORIENTATION, s.orientation);
        if (s.resolution > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, s.resolution);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, s.resolution);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // A fourth sample is declared as unassociated alpha; the loop below writes 65535 for it.
        if (s.samples == 4) {
            const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        // Separate planes write each sample as its own pass of scanlines with one sample per
        // pixel. Contiguous pages use one pass holding every sample, so samples=3 gives planes=1,
        // perPixel=3, and separate gives planes=3, perPixel=1.
        const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
        const int perPixel = planes == 1 ? s.samples : 1;
        // The default shape of 6 pixels, 3 samples and 8 bits gives 18 bytes per row.
        std::vector<std::uint8_t> row(std::size_t(s.width) * unsigned(perPixel) * s.bits / 8);
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < s.height; ++y) {
                for (std::uint32_t x = 0; x < s.width; ++x)
                    for (int i = 0; i < perPixel; ++i) {
                        const int sample = planes == 1 ? i : plane;
                        const std::uint16_t v = sample == 3 ? 65535 : tiffSampleAt(x, y, sample, int(p));
                        const std::size_t at = std::size_t(x) * unsigned(perPixel) + unsigned(i);
                        // The 16-bit buffer is written in host byte order. The 8-bit path keeps
                        // the high byte, which equals the low byte for every value the formula and
                        // the alpha produce.
                        if (s.bits == 16)
                            reinterpret_cast<std::uint16_t*>(row.data())[at] = v;
                        else
                            row[at] = std::uint8_t(v >> 8);
                    }
                // The plane goes in the sample argument; any return other than 1 counts as
                // refusal.
                if (TIFFWriteScanline(tiff, row.data(), y, std::uint16_t(plane)) != 1) fail();
            }
        // Closes this page's directory, so the next page's fields start a fresh one.
        if (TIFFWriteDirectory(tiff) != 1) fail();
    }
    TIFFClose(tiff);
}

}  // namespace qavtest
