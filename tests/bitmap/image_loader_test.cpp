// The image loader's allocator, size limit, dispatch by extension and saving, in the test
// process (tests/bitmap/image_fixture.h resets what each case touches).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/bitmap/image_fixture.h"
#include "tests/fixtures/file_limit.h"

using namespace imgtest;

// Plain TEST, not TEST_F, so it resets the loader's test limit itself at both ends. The cases show
// a side limit of 65535 and a default area limit that admits 16384 x 16384 (268435456 pixels) but
// not 16385 x 16384; 65535 x 65535 passes the side check and fails on area. Zero or negative sides
// are refused.
TEST(ImageLimit, SidesAndArea) {
    ImageLoaderTest_Reset();
    struct Case {
        int64_t w, h;
        bool allowed;
    } cases[] = {{1, 1, true},   {65535, 1, true},     {65536, 1, false},     {0, 5, false},
                 {5, -1, false}, {16384, 16384, true}, {16385, 16384, false}, {65535, 65535, false}};
    for (const Case& c : cases) EXPECT_EQ(ZNI_IsImageSizeAllowed(c.w, c.h), c.allowed) << c.w << "x" << c.h;
    // With the area limit at 100 pixels, 10 x 10 = 100 is still allowed and 10 x 11 = 110 is not,
    // so the limit is inclusive.
    ImageLoaderTest_SetPixelLimit(100);
    EXPECT_TRUE(ZNI_IsImageSizeAllowed(10, 10));
    EXPECT_FALSE(ZNI_IsImageSizeAllowed(10, 11));
    ImageLoaderTest_Reset();
}

TEST_F(Images, AllocateImagePixelsRefusesWeirdSizesAndReplacesOldPixels) {
    struct Case {
        int w, h;
        bool pixels;
    } cases[] = {{0, 4, false}, {65536, 4, false}, {4, -3, false}, {3, 2, true}, {65535, 1, true}};
    // Popups are cleared before each case so that the weird-size popup check sees only this case's
    // message.
    for (const Case& c : cases) {
        ResetPopups();
        TestBitmap b;
        ZNI_AllocateImagePixels(&b, c.w, c.h);
        EXPECT_EQ(b.pixels != nullptr, c.pixels) << c.w << "x" << c.h;
        EXPECT_EQ(PopupContains("AllocateImagePixels dimensions (" + std::to_string(c.w) +
                                std::to_string(c.h) + ") seem weird."),
                  !c.pixels);
        if (c.pixels) {
            EXPECT_EQ(b.width, c.w);
            EXPECT_EQ(b.pixel_width, c.w);
            EXPECT_EQ(b.height, c.h);
            EXPECT_EQ(b.pixel_height, c.h);
            // Reading the last pixel checks both that the block spans w * h * 4 bytes and that it
            // starts zeroed.
            EXPECT_EQ(b.At(c.w - 1, c.h - 1), Bytes(4, 0));  // zero-filled
        }
    }
    // Existing pixels are freed first, with their popup; a refused size leaves none.
    TestBitmap b;
    // The first call gives b pixels, so the refused second call must first free them. That raises
    // the already-allocated popup, and the refusal then leaves pixels null rather than keeping the
    // old block.
    ZNI_AllocateImagePixels(&b, 2, 2);
    ZNI_AllocateImagePixels(&b, 0, 2);
    EXPECT_TRUE(PopupContains("bitmap already has pixels allocated!"));
    EXPECT_EQ(b.pixels, nullptr);
    // Past the area limit: no block taken.
    ImageLoaderTest_SetPixelLimit(15);
    const int before = ImageLoaderTest_AllocatedBlocks();
    ZNI_AllocateImagePixels(&b, 4, 4);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), before);
    // Freeing a null bitmap is not an error return; it only writes one log line, counted here.
    ZNI_FreeImagePixels(nullptr);
    EXPECT_EQ(CountLinesContaining("ImageLoader trying to free null bitmap."), 1);
}

TEST_F(Images, NullArgumentsAndMissingFiles) {
    TestBitmap b;
    // A null bitmap or path makes LoadImage and GetImageDimensions return true, while SaveImage
    // returns false for either. Only a real missing file makes LoadImage fail.
    EXPECT_TRUE(zn_core.image_loader->LoadImage(nullptr, "res://a.png"));
    EXPECT_TRUE(zn_core.image_loader->LoadImage(&b, nullptr));
    EXPECT_TRUE(zn_core.image_loader->GetImageDimensions(nullptr, "res://a.png"));
    EXPECT_FALSE(zn_core.image_loader->LoadImage(&b, "res://missing.png"));
    EXPECT_FALSE(zn_core.image_loader->SaveImage(nullptr, "res://a.png", 90));
    EXPECT_FALSE(zn_core.image_loader->SaveImage(&b, nullptr, 90));
    EXPECT_EQ(b.pixels, nullptr);
}

// ------------------------------------------------------------------ PNG

namespace {

// RGBA expectations for pixel (x, y); the loader's output is compared in either pixel order.
using PixelFn = std::function<Bytes(int x, int y)>;

// Compares every pixel of b with the RGBA expectation, swapping the first and third expected bytes
// when the loader runs in BGR order. The ASSERTs stop at the first mismatch, but they return only
// from this helper, not from the calling test.
void ExpectPixels(const TestBitmap& b, int w, int h, const PixelFn& rgba, bool bgr,
                  const std::string& label) {
    ASSERT_NE(b.pixels, nullptr) << label;
    ASSERT_EQ(b.pixel_width, w) << label;
    ASSERT_EQ(b.pixel_height, h) << label;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Bytes want = rgba(x, y);
            if (bgr) std::swap(want[0], want[2]);
            ASSERT_EQ(b.At(x, y), want) << label << " at " << x << "," << y << (bgr ? " BGRA" : " RGBA");
        }
}

// Gives each channel k of pixel (x, y) a distinct byte. The sum wraps modulo 256; for example V(2,
// 1, 3) = 80 + 7 + 180 + 3 = 270, stored as 14.
uint8_t V(int x, int y, int k) {
    return (uint8_t)(x * 40 + y * 7 + k * 60 + 3);
}

struct PngCase {
    const char* label;
    PngSpec spec;
    PixelFn rgba;
    bool has_alpha;
};

// Builds a PNG description by calling samples once per pixel in row order and appending the
// returned bytes. The sample count per pixel must match the colour type and depth, since nothing
// here checks it.
PngSpec Spec(int w, int h, int type, int depth, const std::function<Bytes(int, int)>& samples) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colour_type = type;
    s.bit_depth = depth;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Bytes px = samples(x, y);
            s.samples.insert(s.samples.end(), px.begin(), px.end());
        }
    return s;
}

// Each case pairs an encoded layout with the RGBA it should decode to. Formats without alpha
// expect 255, grey is spread to all three colours, and the palette case expects its colours and
// tRNS alpha looked up per index.
std::vector<PngCase> PngCases() {
    std::vector<PngCase> cases;
    cases.push_back({"rgba",
                     Spec(3, 2, PNG_COLOR_TYPE_RGBA, 8,
                          [](int x, int y) {
                              return Bytes{V(x, y, 0), V(x, y, 1), V(x, y, 2), V(x, y, 3)};
                          }),
                     [](int x, int y) {
                         return Bytes{V(x, y, 0), V(x, y, 1), V(x, y, 2), V(x, y, 3)};
                     },
                     true});
    // Three samples per pixel with no alpha, so the expected output fills alpha with 255.
    PngSpec rgb = Spec(3, 2, PNG_COLOR_TYPE_RGB, 8, [](int x, int y) {
        return Bytes{V(x, y, 0), V(x, y, 1), V(x, y, 2)};
    });
    rgb.gamma = 1.0 / 2.2;  // the neutral gAMA changes nothing
    cases.push_back({"rgb", rgb,
                     [](int x, int y) {
                         return Bytes{V(x, y, 0), V(x, y, 1), V(x, y, 2), 255};
                     },
                     false});
    cases.push_back({"grey",
                     Spec(3, 2, PNG_COLOR_TYPE_GRAY, 8, [](int x, int y) { return Bytes{V(x, y, 0)}; }),
                     [](int x, int y) {
                         return Bytes{V(x, y, 0), V(x, y, 0), V(x, y, 0), 255};
                     },
                     false});
    cases.push_back({"grey+alpha",
                     Spec(3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8,
                          [](int x, int y) {
                              return Bytes{V(x, y, 0), V(x, y, 3)};
                          }),
                     [](int x, int y) {
                         return Bytes{V(x, y, 0), V(x, y, 0), V(x, y, 0), V(x, y, 3)};
                     },
                     true});
    // Each pixel's single sample is its palette index x + 3 * y, running 0 to 5 over the 3 x 2
    // image.
    PngSpec palette =
        Spec(3, 2, PNG_COLOR_TYPE_PALETTE, 8, [](int x, int y) { return Bytes{(uint8_t)(x + 3 * y)}; });
    for (int i = 0; i < 6; ++i) palette.palette.push_back({V(i, 0, 0), V(i, 0, 1), V(i, 0, 2)});
    // The six tRNS entries give index i an alpha of i * 10, which matches the expectation lambda
    // below.
    palette.trans = {0, 10, 20, 30, 40, 50};
    cases.push_back({"palette+tRNS", palette,
                     [](int x, int y) {
                         int i = x + 3 * y;
                         return Bytes{V(i, 0, 0), V(i, 0, 1), V(i, 0, 2), (uint8_t)(i * 10)};
                     },
                     true});
    // Each 16-bit sample is written high byte first with varied low bytes. The expected pixels
    // hold only the high bytes, so the loader must reduce 16-bit samples by keeping the top byte,
    // whatever the low byte is.
    cases.push_back({"rgba16",
                     Spec(3, 2, PNG_COLOR_TYPE_RGBA, 16,
                          [](int x, int y) {
                              return Bytes{V(x, y, 0), 0x77, V(x, y, 1), 0x01,
                                           V(x, y, 2), 0xFF, V(x, y, 3), 0x80};
                          }),
                     [](int x, int y) {
                         return Bytes{V(x, y, 0), V(x, y, 1), V(x, y, 2), V(x, y, 3)};
                     },
                     true});
    // 11 x 9 is not a multiple of 8 in either direction, so the interlaced passes cover partial
    // blocks at the right and bottom edges.
    PngSpec interlaced = Spec(11, 9, PNG_COLOR_TYPE_RGBA, 8, [](int x, int y) {
        return Bytes{V(x, y, 0), V(x, y, 1), V(x, y, 2), V(x, y, 3)};
    });
    interlaced.interlaced = true;
    cases.push_back({"interlaced", interlaced,
                     [](int x, int y) {
                         return Bytes{V(x, y, 0), V(x, y, 1), V(x, y, 2), V(x, y, 3)};
                     },
                     true});
    return cases;
}

}  // namespace

TEST_F(Images, PngColourTypesGiveThePixelsWrittenInEitherOrder) {
    for (const PngCase& c : PngCases()) {
        const Bytes file = EncodePng(c.spec);
        // Each file is decoded twice, once in RGBA and once in BGRA memory order; ExpectPixels
        // swaps its expectation to match.
        for (int bgr = 0; bgr < 2; ++bgr) {
            zn_core.bgr_pixel_order = (uint8_t)bgr;
            TestBitmap b;
            b.flags = ZN_BITMAP_HAS_ALPHA;  // cleared by formats without alpha
            ASSERT_TRUE(Load(b, "img.png", file)) << c.label;
            ExpectPixels(b, c.spec.width, c.spec.height, c.rgba, bgr, c.label);
            EXPECT_EQ((b.flags & ZN_BITMAP_HAS_ALPHA) != 0, c.has_alpha) << c.label;
            // Every successful PNG load is expected to mark the bitmap reloadable, and the logical
            // size to equal the pixel size.
            EXPECT_TRUE(b.flags & ZN_BITMAP_RELOADABLE) << c.label;
            EXPECT_EQ(b.width, c.spec.width);
            EXPECT_EQ(b.height, c.spec.height);
        }
    }
}

TEST_F(Images, PngUpperCaseExtensionLoadsAndBrokenFilesFail) {
    const Bytes file = EncodePng(PngCases()[0].spec);
    TestBitmap upper;
    // The extension test ignores case: ".PNG" reaches the PNG decoder.
    EXPECT_TRUE(Load(upper, "UP.PNG", file));
    EXPECT_NE(upper.pixels, nullptr);

    TestBitmap tiny;
    // Three bytes are shorter than the PNG signature, so the file is refused before decoding. This
    // logs both the format's reason and the general failure line.
    EXPECT_FALSE(Load(tiny, "tiny.png", {0x89, 'P', 'N'}));
    EXPECT_EQ(tiny.pixels, nullptr);
    EXPECT_EQ(CountLinesContaining("PNG ERROR: Image 'res://tiny.png' not proper png."), 1);
    EXPECT_EQ(CountLinesContaining("Unable to load image 'res://tiny.png'"), 1);

    // Cut inside the image data: libpng's error is caught and nothing is kept.
    const int before = ImageLoaderTest_AllocatedBlocks();
    TestBitmap cut;
    // Dropping the last 20 bytes removes IEND and part of the image data, so libpng fails only
    // after the pixel block was taken.
    EXPECT_FALSE(Load(cut, "cut.png", Bytes(file.begin(), file.end() - 20)));
    EXPECT_EQ(cut.pixels, nullptr);
    EXPECT_EQ(CountLinesContaining("PNG ERROR: Image 'res://cut.png' load failed."), 1);
    // The counter rises by one even though the block was freed, so it counts blocks taken, not
    // blocks still held.
    EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), before + 1);  // taken and given back

    // An ancillary chunk that claims more bytes than the file holds is refused before libpng
    // reads it (libpng would size a buffer from the claim alone); bytes after IEND are ignored.
    const Bytes signature_and_header(file.begin(), file.begin() + 33);
    Bytes claim = signature_and_header;
    // A big-endian length of 0x5F000000 (1593835520 bytes) with type sPLT, followed by only four
    // bytes of body.
    const uint8_t huge[] = {0x5F, 0x00, 0x00, 0x00, 's', 'P', 'L', 'T', 'p', 'a', 'l', 0};
    claim.insert(claim.end(), huge, huge + sizeof huge);
    claim.insert(claim.end(), file.begin() + 33, file.end());
    TestBitmap claimed;
    EXPECT_FALSE(Load(claimed, "claim.png", claim));
    EXPECT_EQ(CountLinesContaining("PNG 'res://claim.png': a chunk runs past the end of the data"), 1);
    // The size reader refuses it the same way.
    TestBitmap claimed_size;
    // GetImageDimensions runs the same chunk check; the log line count rising to 2 shows it
    // refused the file itself, and width stays 0.
    EXPECT_FALSE(zn_core.image_loader->GetImageDimensions(&claimed_size, "res://claim.png"));
    EXPECT_EQ(CountLinesContaining("PNG 'res://claim.png': a chunk runs past the end of the data"), 2);
    EXPECT_EQ(claimed_size.width, 0);
    // The same oversized chunk placed after IEND is never reached, so the file still loads.
    Bytes trailing = file;
    trailing.insert(trailing.end(), huge, huge + sizeof huge);
    TestBitmap after_end;
    EXPECT_TRUE(Load(after_end, "trailing.png", trailing));
}

// ------------------------------------------------------------------ JPEG

namespace {

// Two flat 16 x 16 blocks side by side.
Bytes TwoBlocks(int components, const Bytes& left, const Bytes& right) {
    // Row-major samples for a 32 x 16 image: columns 0 to 15 take the left colour and 16 to 31 the
    // right. Only the first `components` bytes of each colour are used, so a grey image takes one
    // byte.
    Bytes samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const Bytes& c = x < 16 ? left : right;
            samples.insert(samples.end(), c.begin(), c.begin() + components);
        }
    return samples;
}

// Allows each of the four bytes, alpha included, to differ by up to 3 from what was asked, to
// absorb JPEG rounding.
void ExpectNear(const TestBitmap& b, int x, int y, const Bytes& bgra, const std::string& label) {
    Bytes got = b.At(x, y);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], bgra[k], 3) << label << " byte " << k << " at " << x << "," << y;
}

}  // namespace

TEST_F(Images, JpegRgbAndGreyDecodeWithinTolerance) {
    struct Case {
        const char* label;
        int components;
        Bytes left, right;            // samples
        Bytes want_left, want_right;  // R, G, B
    } cases[] = {
        {"rgb", 3, {200, 40, 10}, {20, 120, 240}, {200, 40, 10}, {20, 120, 240}},
        {"grey", 1, {30}, {220}, {30, 30, 30}, {220, 220, 220}},
    };
    for (const Case& c : cases) {
        const Bytes file = EncodeJpeg(32, 16, c.components, TwoBlocks(c.components, c.left, c.right));
        for (int bgr = 0; bgr < 2; ++bgr) {
            zn_core.bgr_pixel_order = (uint8_t)bgr;
            TestBitmap b;
            // Alpha is preset so that the check below proves the JPEG load clears it.
            b.flags = ZN_BITMAP_HAS_ALPHA;
            ASSERT_TRUE(Load(b, std::string("j_") + c.label + ".jpg", file)) << c.label;
            ASSERT_EQ(b.pixel_width, 32);
            ASSERT_EQ(b.pixel_height, 16);
            EXPECT_FALSE(b.flags & ZN_BITMAP_HAS_ALPHA);
            // Builds the expected memory bytes for the current pixel order, with alpha always 255
            // since JPEG carries none.
            auto order = [&](const Bytes& rgb) {
                return bgr ? Bytes{rgb[2], rgb[1], rgb[0], 255} : Bytes{rgb[0], rgb[1], rgb[2], 255};
            };
            // The sampled columns 0, 6 and 12 and their right-side partners 19, 25 and 31 all stay
            // at least three columns from the boundary at 16.
            for (int y : {0, 15})
                for (int x : {0, 6, 12}) {  // away from the edge, where chroma is blended
                    ExpectNear(b, x, y, order(c.want_left), c.label);
                    ExpectNear(b, x + 19, y, order(c.want_right), c.label);
                }
        }
    }
}

TEST_F(Images, JpegCmykIsRefusedAndTruncatedScansDecodeWithWarnings) {
    TestBitmap cmyk;
    // Four components give a CMYK JPEG, which is refused with its own log line and leaves no
    // pixels.
    EXPECT_FALSE(Load(cmyk, "cmyk.jpg", EncodeJpeg(16, 16, 4, Bytes(16 * 16 * 4, 100))));
    EXPECT_EQ(cmyk.pixels, nullptr);
    EXPECT_EQ(CountLinesContaining("JPEG 'res://cmyk.jpg' has an unsupported colour space."), 1);
    EXPECT_EQ(CountLinesContaining("Unable to load image 'res://cmyk.jpg'"), 1);

    Bytes samples;
    // Three-byte pixels with the first two channels following the index, so the compressed scan is
    // long enough to cut through the middle.
    for (int i = 0; i < 64 * 64; ++i) samples.insert(samples.end(), {(uint8_t)i, (uint8_t)(i >> 4), 77});
    const Bytes whole = EncodeJpeg(64, 64, 3, samples, 90);
    TestBitmap cut;
    // Half the file still decodes to a full 64-wide bitmap, and the damage is reported as
    // warnings, not as a failure.
    EXPECT_TRUE(Load(cut, "cut.jpg", Bytes(whole.begin(), whole.begin() + whole.size() / 2)));
    EXPECT_NE(cut.pixels, nullptr);
    EXPECT_EQ(cut.pixel_width, 64);
    EXPECT_EQ(CountLinesContaining("warnings while loading JPEG"), 1);

    TestBitmap garbage;
    // A hundred bytes of one value are no JPEG at all. The decoder's error path reports through
    // the setjmp popup.
    EXPECT_FALSE(Load(garbage, "garbage.jpg", Bytes(100, 0x42)));
    EXPECT_TRUE(PopupContains("Load JPG - setjmp failed."));

    TestBitmap four_letters;
    // The same valid JPEG data named .jpeg is refused as an unknown format, so dispatch goes by
    // the extension, not by the content.
    EXPECT_FALSE(Load(four_letters, "photo.jpeg", whole));
    EXPECT_TRUE(PopupContains("Unsupported image format in file 'res://photo.jpeg'"));
    EXPECT_EQ(four_letters.pixels, nullptr);
}

// ------------------------------------------------------------------ TGA

TEST_F(Images, TgaRowsOrdersAndRunLengthPackets) {
    // Colours as stored in a 24-bit TGA, blue first; red is {0, 0, 255}.
    const Bytes red = {0, 0, 255}, green = {0, 255, 0}, blue = {255, 0, 0};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Tga is called here with image type (2 raw, 10 run-length), width, height, bits per pixel,
    // descriptor byte and pixel data. Descriptor bit 0x20 puts the first row at the top and 0x10
    // runs rows right to left.
    struct Case {
        const char* label;
        Bytes file;
        std::vector<Bytes> bgra;  // the pixels in memory order, B, G, R, A
        const char* line;         // a log line the decode gives, or null
    } cases[] = {
        {"bottom-up 24",
         Tga(2, 2, 2, 24, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         {{7, 8, 9, 255}, {10, 11, 12, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}},
         nullptr},
        {"top-down 32",
         Tga(2, 2, 1, 32, 0x20, {1, 2, 3, 4, 5, 6, 7, 8}),
         {{1, 2, 3, 4}, {5, 6, 7, 8}},
         nullptr},
        {"right-to-left",
         Tga(2, 3, 1, 32, 0x30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         {{9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}},
         nullptr},
        {"rle raw and repeat",
         Tga(10, 3, 1, 24, 0x20, cat({{0x81}, red, {0x00}, blue})),
         {{0, 0, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}},
         nullptr},
        // A packet crossing into the next row lands there in memory; that row then starts over.
        {"rle across rows",
         Tga(10, 2, 2, 24, 0x20, cat({{0x82}, red, {0x01}, green, blue})),
         {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}},
         nullptr},
        {"overrun repeat",
         Tga(10, 2, 1, 24, 0, cat({{0x83}, green})),
         {{0, 255, 0, 255}, {0, 255, 0, 255}},
         "TGA buffer overrun #3: (2)"},
        {"overrun raw",
         Tga(10, 1, 1, 24, 0, cat({{0x02}, red, green, blue})),
         {{0, 0, 255, 255}},
         "TGA buffer overrun #4: (2)"},
    };
    for (const Case& c : cases) {
        for (int bgr = 0; bgr < 2; ++bgr) {
            ResetPopups();
            zn_core.bgr_pixel_order = (uint8_t)bgr;
            TestBitmap b;
            std::string line = c.line ? c.line : "";
            // Index 20 is the digit after "TGA buffer overrun #", so in RGB order "#3" becomes
            // "#1" and "#4" becomes "#2".
            if (c.line && !bgr) line[20] = (char)(line[20] - 2);  // the R, G, B lines are #1 and #2
            // The log is kept across both order passes, so the check counts new lines relative to
            // this snapshot.
            const int lines_before = c.line ? CountLinesContaining(line) : 0;
            ASSERT_TRUE(Load(b, "t.tga", c.file)) << c.label;
            // Every TGA decoded here, 24-bit ones included, is expected to set the alpha flag and
            // to be reloadable.
            EXPECT_TRUE(b.flags & ZN_BITMAP_HAS_ALPHA) << c.label;
            EXPECT_TRUE(b.flags & ZN_BITMAP_RELOADABLE) << c.label;
            for (size_t i = 0; i < c.bgra.size(); ++i) {
                Bytes want = c.bgra[i];
                if (!bgr) std::swap(want[0], want[2]);
                const int w = b.pixel_width;
                // Expected pixel i sits at column i % w and row i / w of the decoded bitmap.
                EXPECT_EQ(b.At((int)i % w, (int)i / w), want) << c.label << " pixel " << i << " bgr " << bgr;
            }
            if (c.line) {
                EXPECT_EQ(CountLinesContaining(line), lines_before + 1) << c.label << " " << line;
            }
        }
    }
}

TEST_F(Images, TgaRefusals) {
    struct Case {
        const char* label;
        Bytes file;
        // Cases are an 18-byte header shortened to 17, data shorter than the header or id field
        // claims, and sizes outside the limits. A 2 x 2 32-bit image needs 16 bytes but gets 15,
        // and the 0xFF packet asks for 128 pixels with only 3 bytes behind it.
        const char* line;  // the reason's line, or null when only "Unable to load image" is logged
    } cases[] = {
        {"colour map", Tga(2, 1, 1, 24, 0, {1, 2, 3}, 0, 1), nullptr},
        {"grey type 3", Tga(3, 1, 1, 8, 0, {1}), nullptr},
        {"16 bits", Tga(2, 1, 1, 16, 0, {1, 2}), nullptr},
        {"short header", Bytes(17, 0), "data ends early"},
        {"id field missing", Tga(2, 1, 1, 24, 0, {1, 2}, 40), "data ends early"},
        {"type 2 short", Tga(2, 2, 2, 32, 0, Bytes(15, 1)), "data ends early"},
        {"type 10 short", Tga(10, 200, 1, 24, 0, {0xFF, 1, 2, 3}), "data ends early"},
        {"type 10 ends in a packet", Tga(10, 3, 1, 24, 0, {0x02, 1, 2, 3, 4, 5, 6, 7, 8}), "data ends early"},
        {"zero size", Tga(2, 0, 4, 24, 0, {}), "has an unsupported size 0x4"},
        {"65535 x 65535", Tga(10, 65535, 65535, 32, 0, {0xFF, 1, 2, 3, 4}),
         "has an unsupported size 65535x65535"},
    };
    for (const Case& c : cases) {
        const int blocks = ImageLoaderTest_AllocatedBlocks();
        // The case's index gives each file its own name, so every log count of 1 sees only this
        // case's lines.
        const std::string name = std::string("r_") + std::to_string(&c - cases) + ".tga";
        TestBitmap b;
        EXPECT_FALSE(Load(b, name, c.file)) << c.label;
        EXPECT_EQ(b.pixels, nullptr) << c.label;
        if (c.line) {
            EXPECT_EQ(CountLinesContaining("Image 'res://" + name + "' " + c.line), 1) << c.label;
        }
        EXPECT_EQ(CountLinesContaining("Unable to load image 'res://" + name + "'"), 1) << c.label;
        // In this case the raw packet asks for nine bytes and finds eight, after the pixel block
        // was already taken, so the counter rises. Every other refusal happens before any
        // allocation.
        if (std::string(c.label) != "type 10 ends in a packet") {
            EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), blocks) << c.label;
        }
    }
}

// ------------------------------------------------------------------ sizes

TEST_F(Images, ClaimedSizesPastTheLimitTakeNoPixelBlock) {
    Bytes png = EncodePng(PngCases()[0].spec);
    // Bytes 16 to 19 are IHDR's big-endian width, after the 8-byte signature and the chunk's
    // length and type; 0x00011170 is 70000, past the 65535 side limit.
    png[16] = 0, png[17] = 1, png[18] = 0x11, png[19] = 0x70;  // width 70000 in IHDR
    TestBitmap b;
    EXPECT_FALSE(Load(b, "wide.png", png));
    EXPECT_EQ(CountLinesContaining("Image 'res://wide.png' has an unsupported size 70000x2."), 1);

    // The limit becomes 4095, one pixel short of the 64 x 64 = 4096 JPEG below.
    ImageLoaderTest_SetPixelLimit(64 * 64 - 1);
    Bytes samples(64 * 64 * 3, 9);
    TestBitmap jpeg;
    EXPECT_FALSE(Load(jpeg, "big.jpg", EncodeJpeg(64, 64, 3, samples)));
    EXPECT_EQ(CountLinesContaining("Image 'res://big.jpg' has an unsupported size 64x64."), 1);
    // SetUp resets the counter, so 0 means that neither refused load took a block.
    EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), 0);
}

// ------------------------------------------------------------------ dimensions

TEST_F(Images, GetImageDimensionsReadsHeadersAndLeavesNoPixels) {
    struct Case {
        const char* name;
        Bytes file;
        int w, h;
        uint8_t flags_before;
        bool has_alpha;
    } cases[] = {
        {"d.png", EncodePng(PngCases()[0].spec), 3, 2, ZN_BITMAP_HAS_ALPHA, false},
        {"d.jpg", EncodeJpeg(32, 16, 1, Bytes(32 * 16, 5)), 32, 16, ZN_BITMAP_HAS_ALPHA, true},  // left alone
        {"d.tga", Tga(2, 300, 7, 24, 0, {}), 300, 7, 0, true},
    };
    for (const Case& c : cases) {
        WriteRes(c.name, Str(c.file));
        TestBitmap b;
        // The bitmap starts with pixels to prove that reading dimensions frees them and leaves
        // none.
        b.Set(1, 1, {1, 2, 3, 4});
        b.flags = c.flags_before;
        EXPECT_TRUE(zn_core.image_loader->GetImageDimensions(&b, (std::string("res://") + c.name).c_str()))
            << c.name;
        EXPECT_EQ(b.width, c.w) << c.name;
        EXPECT_EQ(b.height, c.h) << c.name;
        EXPECT_EQ(b.pixels, nullptr) << c.name;
        // For PNG the preset alpha flag is cleared, for JPEG it is left as it was, and TGA sets it
        // from 0.
        EXPECT_EQ((b.flags & ZN_BITMAP_HAS_ALPHA) != 0, c.has_alpha) << c.name;
        EXPECT_TRUE(b.flags & ZN_BITMAP_RELOADABLE) << c.name;
    }
}

// ------------------------------------------------------------------ saving

TEST_F(Images, TgaWriterBytesAreTheSameFromEitherOrder) {
    // An 18-byte TGA header with type 2, width 2 and height 1 as little-endian 16-bit values, 0x20
    // for 32 bits per pixel and 0x08 as the descriptor, followed by the two pixels in B, G, R, A
    // order.
    const Bytes expected = {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                            0x00, 0x01, 0x00, 0x20, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    for (int bgr = 0; bgr < 2; ++bgr) {
        zn_core.bgr_pixel_order = (uint8_t)bgr;
        TestBitmap b;
        // The same colours in each memory order, so in RGB mode the writer must swap bytes 0 and 2
        // to produce the shared expected file.
        b.Set(2, 1, bgr ? Bytes{1, 2, 3, 4, 5, 6, 7, 8} : Bytes{3, 2, 1, 4, 7, 6, 5, 8});
        const std::string path = user + "/o" + std::to_string(bgr) + ".tga";
        ASSERT_TRUE(zn_core.image_loader->SaveImage(&b, path.c_str(), 90));
        EXPECT_EQ(zntest::ReadFile(path), Str(expected)) << "bgr " << bgr;
    }
}

TEST_F(Images, SavedImagesReadBack) {
    for (int bgr = 0; bgr < 2; ++bgr) {
        zn_core.bgr_pixel_order = (uint8_t)bgr;
        TestBitmap source;
        Bytes pixels;
        // Alpha differs per pixel and wraps past 255 (i runs to 511), so a lossless round trip
        // must keep every alpha byte.
        for (int i = 0; i < 32 * 16; ++i) {
            const Bytes c =
                (i % 32) < 16 ? Bytes{200, 40, 10, (uint8_t)i} : Bytes{20, 120, 240, (uint8_t)(255 - i)};
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
        source.Set(32, 16, pixels);

        // PNG: exact, alpha included; also through a rooted name into the user folder.
        ASSERT_TRUE(zn_core.image_loader->SaveImage(&source, "user://shot.png", 0));
        ASSERT_TRUE(zntest::Exists(user + "/shot.png"));
        TestBitmap png;
        ASSERT_TRUE(zn_core.image_loader->LoadImage(&png, "user://shot.png"));
        ASSERT_EQ(png.pixel_width, 32);
        // The PNG must come back byte for byte in the current memory order, alpha included.
        EXPECT_EQ(Bytes(png.pixels, png.pixels + pixels.size()), pixels) << "bgr " << bgr;

        // JPEG: colours within tolerance at 100; qualities past either end are clamped.
        for (int quality : {100, 0, 101}) {
            const std::string name = "user://q" + std::to_string(quality) + ".jpg";
            ASSERT_TRUE(zn_core.image_loader->SaveImage(&source, name.c_str(), quality)) << quality;
            TestBitmap jpeg;
            ASSERT_TRUE(zn_core.image_loader->LoadImage(&jpeg, name.c_str())) << quality;
            EXPECT_EQ(jpeg.pixel_width, 32);
            EXPECT_EQ(jpeg.pixel_height, 16);
            if (quality == 100) {
                // Colour bytes are read in memory order, which is valid in either mode because
                // save and load share the order; JPEG alpha comes back as 255.
                Bytes left = {source.At(3, 3)[0], source.At(3, 3)[1], source.At(3, 3)[2], 255};
                Bytes right = {source.At(20, 3)[0], source.At(20, 3)[1], source.At(20, 3)[2], 255};
                ExpectNear(jpeg, 3, 3, left, "jpeg");
                ExpectNear(jpeg, 20, 3, right, "jpeg");
            }
        }
    }
}

// A save cut short, by a full disk or by the process dying half-way, leaves the old file whole
// and nothing else beside it; a save that completes replaces it.
TEST_F(Images, ASaveCutShortLeavesTheOldFile) {
    // Fills the block from a xorshift generator, so that neither PNG nor JPEG can compress the
    // data under the 4096-byte file limit.
    TestBitmap noise;  // every format writes far more than the limit below
    Bytes pixels(128 * 128 * 4);
    uint32_t x = 2463534242u;
    for (uint8_t& p : pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = static_cast<uint8_t>(x);
    }
    noise.Set(128, 128, pixels);
    const std::string folder = user + "/shots";
    zntest::MakeDirs(folder);
    for (const char* name : {"shot.png", "shot.jpg", "shot.tga"}) {
        const std::string path = folder + "/" + name;
        // kFails makes writing fail and SaveImage return false (0). kKilled ends the save's
        // process, reported as -1, so the save never finishes.
        for (zntest::CutSave how : {zntest::CutSave::kFails, zntest::CutSave::kKilled}) {
            SCOPED_TRACE(std::string(name) + (how == zntest::CutSave::kFails ? " fails" : " killed"));
            zntest::WriteFile(path, "the old image");
            const int saved = zntest::RunWithFileLimit(
                4096, how, [&] { return zn_core.image_loader->SaveImage(&noise, path.c_str(), 90); });
            EXPECT_EQ(saved, how == zntest::CutSave::kFails ? 0 : -1);
            EXPECT_EQ(zntest::ReadFile(path), "the old image");
            // The folder must still hold only the original name, so no partial or temporary file
            // is left behind.
            EXPECT_EQ(zntest::ListFolder(folder), std::vector<std::string>{name});
        }
        ASSERT_TRUE(zn_core.image_loader->SaveImage(&noise, path.c_str(), 90));
        // Without the limit the save succeeds and the file outgrows 4096 bytes, which proves the
        // limited runs were cut short.
        EXPECT_GT(zntest::ReadFile(path).value_or("").size(), 4096u);
        EXPECT_EQ(zntest::ListFolder(folder), std::vector<std::string>{name});
        // The file is removed so the next format starts from an empty folder.
        std::filesystem::remove(path);
    }
}

TEST_F(Images, SavingRefusesOtherFormatsAndMissingPixels) {
    TestBitmap b;
    b.Set(1, 1, {1, 2, 3, 4});
    // Only .png, .jpg and .tga are written; any other extension raises a popup and creates no
    // file.
    EXPECT_FALSE(zn_core.image_loader->SaveImage(&b, (user + "/x.bmp").c_str(), 90));
    EXPECT_TRUE(
        PopupContains("SaveImage - file format for '" + user + "/x.bmp' not supported. Use .png format."));
    EXPECT_FALSE(zntest::Exists(user + "/x.bmp"));

    // Without pixels nothing is written, and the log says why; a render target's line names the
    // call that reads its pixels back.
    TestBitmap empty, target;
    empty.name = const_cast<char*>("kept-on-gpu");
    target.name = const_cast<char*>("screen-copy");
    target.flags = ZN_BITMAP_RENDER_TARGET;
    // Each format refuses a bitmap without pixels, so each of the two log lines below is counted
    // once per format, three times in all.
    for (const char* name : {"/e.png", "/e.jpg", "/e.tga"}) {
        EXPECT_FALSE(zn_core.image_loader->SaveImage(&empty, (user + name).c_str(), 90)) << name;
        EXPECT_FALSE(zn_core.image_loader->SaveImage(&target, (user + name).c_str(), 90)) << name;
        EXPECT_FALSE(zntest::Exists(user + name)) << name;
    }
    EXPECT_EQ(CountLinesContaining("Bitmap 'kept-on-gpu' has no pixels in memory to save."), 3);
    EXPECT_EQ(
        CountLinesContaining(
            "Render target 'screen-copy' has no pixels to save: call RefreshBitmap first to read them back."),
        3);
    // A missing parent folder is not created; opening fails and the log quotes the system's error
    // text.
    EXPECT_FALSE(zn_core.image_loader->SaveImage(&b, "user://no/such/folder/x.png", 90));
    EXPECT_EQ(CountLinesContaining("/no/such/folder/x.png' for writing (No such file or directory)."), 1);
}
