// Writes the seed corpus of one fuzz target from the test fixtures' writers:
//   fuzz_seeds <target> <folder>
// A target without seeds here starts from an empty corpus.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_sequence.h"
#include "core/core_state.h"
#include "tests/fixtures/container_writer.h"
#include "tests/fixtures/data_docs.h"
#include "tests/fixtures/font_files.h"
#include "tests/fixtures/font_sources.h"
#include "tests/fixtures/http_replies.h"
#include "tests/fixtures/image_writers.h"
#include "tests/fixtures/pak_writer.h"
#include "tests/fixtures/playlist_texts.h"
#include "tests/fixtures/sound_files.h"

// Counts the seeds written in this run. Each seed gets the next number, so names never repeat
// within one run, but a second run into the same folder starts again at seed_0 and overwrites.
static int g_count = 0;

// Writes one seed file. If fopen fails, the seed is dropped silently, but the counter has already
// moved on, which leaves a gap in the numbering. An empty byte vector still produces an empty
// file.
static void Save(const std::string& folder, const std::vector<uint8_t>& bytes) {
    std::string path = folder + "/seed_" + std::to_string(g_count++);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Seeds for the container target: four well-formed containers around payloads of growing size,
// then three copies of "abc" each made with one writer option that damages the result.
static void ContainerSeeds(const std::string& folder) {
    std::string big;
    // 300 bytes that wrap as char: i = 0 gives 0x80, i = 1 gives 0x87, i = 18 gives 0x80 + 126 =
    // 0xFE. This mixes high and low bytes in a payload longer than 255.
    for (int i = 0; i < 300; i++) big.push_back((char)(i * 7 + 0x80));
    for (const std::string& p :
         {std::string(), std::string("x"), std::string("<root><a b=\"1\"/></root>"), big})
        Save(folder, zntest::WriteContainer(p));
    Save(folder, zntest::WriteContainer("abc", {.wrong_checksum = true}));
    Save(folder, zntest::WriteContainer("abc", {.length_delta = 1}));
    Save(folder, zntest::WriteContainer("abc", {.trailing_byte = true}));
}

// Seeds for the pak target. The first entry set covers a file, nested folders and an empty entry;
// each later call passes the same set with a single writer option.
static void PakSeeds(const std::string& folder) {
    zntest::PakEntries entries = {
        {"ok.png", "0123456789"}, {"sfx/a.ogg", "AAAA"}, {"sfx/sub/c.ogg", "BBBB"}, {"empty", ""}};
    Save(folder, zntest::WritePak(entries));
    Save(folder, zntest::WritePak({}));
    // One entry whose name is 511 bytes long, to reach the name-length bound.
    Save(folder, zntest::WritePak({{std::string(511, 'n'), "xyz"}}));
    Save(folder, zntest::WritePak(entries, {.total_size_delta = 1}));
    Save(folder, zntest::WritePak(entries, {.set_entry_count = true, .entry_count = 0xFFFFFFFFu}));
    Save(folder, zntest::WritePak(entries, {.set_index_offset = true, .index_offset = 1000}));
    Save(folder, zntest::WritePak(entries, {.entry = 1, .set_offset = true, .offset = 5000}));
    Save(folder, zntest::WritePak(entries, {.entry = 2, .set_size = true, .size = 1000}));
    Save(folder, zntest::WritePak(entries, {.cut_index = 20}));
    Save(folder, zntest::WritePak(entries, {.unterminated_last_name = true}));
}

// The first byte picks the receive piece size and the method: small pieces with GET, and
// large pieces with HEAD.
static void HttpResponseSeeds(const std::string& folder) {
    // Each reply is saved twice, once with each selector byte in front.
    for (const std::string& reply : zntest::HttpReplies()) {
        // 0x40 and 0xbf are bitwise complements, so whichever bit the target reads from the first
        // byte, the two seeds differ in it.
        for (uint8_t selector : {uint8_t(0x40), uint8_t(0xbf)}) {
            std::vector<uint8_t> bytes{selector};
            bytes.insert(bytes.end(), reply.begin(), reply.end());
            Save(folder, bytes);
        }
    }
}

// prog.xml, then a zero byte and developer.xml: sizes, lists, conditions, keys and features.
static void ConfigSeeds(const std::string& folder) {
    // The head is prepended as it stands to every document built below.
    const std::string head = zntest::XmlHead();
    // Builds a document with a PARAMETERS array holding an APPLICATION node with the app
    // attributes, then a VARIANTS array with one WINDOWS node. An empty dev leaves out the
    // DEVELOPER node; empty app and variant give nodes with no attributes.
    auto prog = [&](const std::string& app, const std::string& variant, const std::string& dev) {
        std::string doc = head + "<array id=\"PARAMETERS\">\n<node id=\"APPLICATION\" " + app + "/>\n";
        if (!dev.empty()) doc += "<node id=\"DEVELOPER\" " + dev + "/>\n";
        return doc + "</array>\n<array id=\"VARIANTS\">\n<node id=\"WINDOWS\" " + variant +
               "/>\n</array>\n</root>\n";
    };
    const std::string app =
        "program_id=\"fz\" name=\"Fuzz\" fps_limit=\"60\" reference_resolution=\"1280x720\" "
        "features=\"AUTOSCALE,SHOW_FPS\" packages=\"data,@res>=1024x768:hd,@feature=AUTOSCALE:auto,"
        "@resolution=*x720:wide,@open:extra\"";
    const std::string variant =
        "resolutions=\"1280x720, 1920x1080,*,99999999999x2\" features=\"FREE_RESOLUTION\" "
        "addon_packages=\"addon.pak\" music_format=\"OGG_44100\"";
    const std::string dev =
        "developer_mode=\"1\" console_toggle_key=\"F12\" logging_verbose_level=\"WARNING\" "
        "force_resolution=\"2147483647x2147483647\" pak_folder=\"paks\" developer_packages=\"dev\"";
    // Four documents: without and with a developer node, one with bare nodes, and one with only an
    // empty VARIANTS array.
    for (const std::string& doc : {prog(app, variant, ""), prog(app, variant, dev), prog("", "", ""),
                                   head + "<array id=\"VARIANTS\"/></root>"}) {
        Save(folder, std::vector<uint8_t>(doc.begin(), doc.end()));
    }
    // Two documents joined by one zero byte. The first has no developer node; the second has only
    // the developer attributes.
    std::string both = prog(app, variant, "") + std::string(1, '\0') + prog("", "", dev);
    Save(folder, std::vector<uint8_t>(both.begin(), both.end()));
}

// Each name is saved without a terminating zero, since the path target ends the text itself.
static void PathSeeds(const std::string& folder) {
    for (const char* name : {"res://ui/a_b-c.d.png", "user://save.dat", "ui/../a.png", "a\\b\\..\\c",
                             "x/../y", "a/b/../../c", "logs://x/y", "cache://http___h_a.png", "/fz/res/a/b",
                             "/fz/user/Dev/Game/logs/x", "http://host:80/p?q=1&r=%41", "res:/a", "resx://a",
                             "user://../victim.txt", "res://..", "user://a/./b//c/"}) {
        std::string text = name;
        Save(folder, std::vector<uint8_t>(text.begin(), text.end()));
    }
}

static void HttpBodySeeds(const std::string& folder) {
    for (const std::string& reply : zntest::HttpReplies())
        Save(folder, std::vector<uint8_t>(reply.begin(), reply.end()));
    // Bodies whose length matches, runs short of, or runs past Content-Length, plus a 9000-byte
    // body that has no length header.
    for (const std::string& reply : {std::string("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
                                     std::string("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nshort"),
                                     std::string("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nlonger"),
                                     std::string("HTTP/1.0 200 OK\r\n\r\n") + std::string(9000, 'b')}) {
        Save(folder, std::vector<uint8_t>(reply.begin(), reply.end()));
    }
}

// Saves each text as its bytes, with no terminator added.
static void TextSeeds(const std::string& folder, const std::vector<std::string>& docs) {
    for (const std::string& d : docs) Save(folder, std::vector<uint8_t>(d.begin(), d.end()));
}

// WAV seeds: a mono tone, a stereo tone, and copies of the mono tone each changed by one writer
// option.
static void WavSeeds(const std::string& folder) {
    std::vector<int16_t> tone = zntest::Sine(440, 0.8, 8000, 200);
    Save(folder, zntest::WriteWav(tone));
    Save(folder, zntest::WriteWav(zntest::Sine(440, 0.5, 8000, 100, 2), {.channels = 2}));
    Save(folder, zntest::WriteWav(tone, {.data = "DATA", .data_size = 0xFFFFFFFFu}));
    Save(folder, zntest::WriteWav(tone, {.fmt18 = true}));
    Save(folder, zntest::WriteWav(tone, {.channels = 0}));
    Save(folder, zntest::WriteWav(tone, {.truncate = 40}));
}

// The first byte is the load flags (bit 0: stream).
static void OggSeeds(const std::string& folder) {
    std::vector<std::vector<uint8_t>> files = {
        zntest::WriteOgg(zntest::Sine(440, 0.5, 8000, 4000, 2), 2, 8000),
        zntest::WriteOgg(zntest::Sine(300, 0.5, 8000, 3000, 1), 1, 8000),
        zntest::WriteOgg({}, 2, 8000),
        zntest::WriteOgg(zntest::Sine(440, 0.5, 44100, 4000, 2), 2, 44100),
    };
    files.push_back(zntest::WithLastGranule(files[0], (int64_t)1 << 40));
    // Two links, each with its own headers.
    files.push_back(files[1]);
    const std::vector<uint8_t> second = zntest::WriteOgg(zntest::Sine(440, 0.5, 22050, 2000, 2), 2, 22050, 2);
    files.back().insert(files.back().end(), second.begin(), second.end());
    for (const auto& f : files) {
        for (uint8_t flags : {uint8_t(0), uint8_t(1)}) {
            std::vector<uint8_t> bytes{flags};
            bytes.insert(bytes.end(), f.begin(), f.end());
            Save(folder, bytes);
        }
    }
}

// ---- Images: the test writers' colour types and the engine's own writers.

namespace img = zntest::images;

// Makes w * h * per_pixel bytes with the pattern i * 37 + (i / per_pixel) * 11, truncated to 8
// bits. With per_pixel 4 and i = 5: 185 + 11 = 196.
static img::Bytes Samples(int w, int h, int per_pixel) {
    img::Bytes out;
    for (int i = 0; i < w * h * per_pixel; ++i) out.push_back((uint8_t)(i * 37 + (i / per_pixel) * 11));
    return out;
}

// A small bitmap written by the engine's writer for the path's extension; its bytes.
static img::Bytes EngineWritten(const std::string& folder, const char* extension) {
    // The bitmap borrows the pixels vector's storage, which lives until this function returns,
    // past the save.
    znBitmap b{};
    img::Bytes pixels = Samples(5, 3, 4);
    b.pixels = pixels.data();
    b.width = b.pixel_width = 5;
    b.height = b.pixel_height = 3;
    const std::string path = folder + "/engine_written" + extension;
    img::Bytes out;
    // The file is written into the corpus folder and then read back. If the save fails, out stays
    // empty, and the caller then saves an empty seed.
    if (ImageLoaderImpPortable().SaveImage(&b, path.c_str(), 75)) {
        FILE* f = fopen(path.c_str(), "rb");
        for (int c; f && (c = fgetc(f)) != EOF;) out.push_back((uint8_t)c);
        if (f) fclose(f);
    }
    // Removed whether or not the save worked, so only seed_ files remain in the folder.
    remove(path.c_str());
    return out;
}

// PNG seeds: one 9 x 5 image per listed kind, a paletted image, and a PNG from the engine's own
// writer.
static void PngSeeds(const std::string& folder) {
    struct Kind {
        int type, depth, channels;
        bool interlaced;
    } kinds[] = {{PNG_COLOR_TYPE_RGBA, 8, 4, false},       {PNG_COLOR_TYPE_RGB, 8, 3, false},
                 {PNG_COLOR_TYPE_GRAY, 8, 1, false},       {PNG_COLOR_TYPE_GRAY, 2, 1, false},
                 {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, false}, {PNG_COLOR_TYPE_RGBA, 16, 8, false},
                 {PNG_COLOR_TYPE_RGBA, 8, 4, true}};
    for (const Kind& k : kinds) {
        img::PngSpec spec;
        spec.width = 9;
        spec.height = 5;
        spec.colour_type = k.type;
        spec.bit_depth = k.depth;
        spec.interlaced = k.interlaced;
        // Bytes per row, rounded up to whole bytes. For 8-bit RGBA: (9 * 4 * 8 + 7) / 8 = 36. For
        // 2-bit gray: (9 * 2 + 7) / 8 = 3.
        const int row = (spec.width * k.channels * k.depth + 7) / 8;
        spec.samples = Samples(row, spec.height, 1);
        Save(folder, img::EncodePng(spec));
    }
    // A 4 x 2 image using each of the four palette indices twice. The transparency list covers
    // only the first two entries.
    img::PngSpec palette;
    palette.width = 4;
    palette.height = 2;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    palette.samples = {0, 1, 2, 3, 3, 2, 1, 0};
    palette.palette = {{1, 2, 3}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}};
    palette.trans = {0, 128};
    palette.gamma = 1.0;
    Save(folder, img::EncodePng(palette));
    Save(folder, EngineWritten(folder, ".png"));
}

// Each call passes a sample count that matches its own width, height and channel count.
static void JpegSeeds(const std::string& folder) {
    Save(folder, img::EncodeJpeg(16, 8, 3, Samples(16, 8, 3), 90));
    Save(folder, img::EncodeJpeg(9, 7, 1, Samples(9, 7, 1), 50));
    Save(folder, img::EncodeJpeg(8, 8, 4, Samples(8, 8, 4), 80));
    Save(folder, img::EncodeJpeg(24, 16, 3, Samples(24, 16, 3), 70, true));
    // The second half is cut off, so the stream ends partway through the image data.
    img::Bytes cut = img::EncodeJpeg(32, 32, 3, Samples(32, 32, 3), 90);
    cut.resize(cut.size() / 2);
    Save(folder, cut);
    Save(folder, EngineWritten(folder, ".jpg"));
}

// TGA seeds: two images built from sample bytes, two with hand-written pixel bytes, and one from
// the engine writer.
static void TgaSeeds(const std::string& folder) {
    Save(folder, img::Tga(2, 3, 2, 24, 0, Samples(3, 2, 3)));
    Save(folder, img::Tga(2, 2, 2, 32, 0x30, Samples(2, 2, 4), 3));
    Save(folder,
         img::Tga(10, 4, 2, 24, 0x20, {0x83, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x80, 9, 9, 9}));
    Save(folder, img::Tga(10, 2, 2, 32, 0, {0x84, 1, 2, 3, 4}));
    Save(folder, EngineWritten(folder, ".tga"));
}

// Sequence files from the engine's writer (an atlas in PNG, and frames one by one) and an atlas
// with an RLE image put together by hand.
static img::Bytes ReadBack(const std::string& path) {
    // Reads the whole file and then deletes it. A missing file gives empty bytes.
    img::Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    for (int c; f && (c = fgetc(f)) != EOF;) out.push_back((uint8_t)c);
    if (f) fclose(f);
    remove(path.c_str());
    return out;
}

// Three frames; the pixels are static so that their storage stays valid while the frames point at
// it.
static void BmsSeeds(const std::string& folder) {
    static img::Bytes pixels[3] = {Samples(5, 3, 4), Samples(4, 3, 4), Samples(5, 3, 4)};
    znBitmap frames[3] = {};
    for (int i = 0; i < 3; ++i) {
        frames[i].pixels = pixels[i].data();
        // Widths come out as 5, 4, 5, matching the 5 x 3, 4 x 3 and 5 x 3 sample blocks above.
        frames[i].width = frames[i].pixel_width = 5 - i % 2;
        frames[i].height = frames[i].pixel_height = 3;
        frames[i].frame = i;
        frames[i].frame_rate = 30.0f;
    }
    // The third frame points at the first, so the writer is given a repeated frame.
    frames[2].same_as = &frames[0];
    znBitmap seq{};
    seq.name = const_cast<char*>("seed.bms");
    seq.frames = frames;
    seq.frame_count = 3;
    const std::string path = folder + "/engine_written.bms";
    // Written once with atlases on and once with them off, which leaves zn_render.use_atlases at 0
    // afterwards. Both passes reuse one path, and ReadBack deletes it each time.
    for (uint8_t atlas : {1, 0}) {
        zn_render.use_atlases = atlas;
        if (ZNI_SaveBitmapSequence(&seq, path.c_str())) Save(folder, ReadBack(path));
    }

    // Header, one 36-byte entry covering the whole 2 x 2 atlas, then "RLE" and the image.
    img::Bytes rle(ZN_BMS_HEADER_SIZE + 4 + ZN_BMS_ENTRY_SIZE, 0);
    // The buffer starts zero-filled, so only the magic, byte 13, the name at offset 17 and the
    // entry are set.
    memcpy(rle.data(), ZN_BMS_MAGIC, sizeof ZN_BMS_MAGIC);
    rle[13] = 1;
    memcpy(rle.data() + 17, "RGBAATLAS", 9);
    const uint8_t entry[] = {2, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 0,    0,    0xF0, 0x41, 0,    0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0,    0,    0x80, 0x3F};
    // Stops the build if the hand-written entry and ZN_BMS_ENTRY_SIZE ever differ in length.
    static_assert(sizeof entry == ZN_BMS_ENTRY_SIZE);
    memcpy(rle.data() + ZN_BMS_HEADER_SIZE + 4, entry, sizeof entry);
    // Runs of 3, 0 (stores nothing) and 1 pixels.
    const uint8_t image[] = {'R', 'L', 'E', 0, 2, 0, 0, 0, 2, 0, 0, 0, 3,  1,
                             2,   3,   255, 0, 9, 9, 9, 0, 1, 4, 5, 6, 128};
    rle.insert(rle.end(), image, image + sizeof image);
    Save(folder, rle);
}

// Glyph sheets as fuzz_glyphsheet reads them: a sheet with '"' of two strokes and two glyphs,
// one without id, one out of range, a blank of span 0, and one run too few.
static void GlyphSheetSeeds(const std::string& folder) {
    // Lays out a sheet as four header bytes, then the node bytes, then one byte per cell of the
    // rows.
    auto sheet = [](std::vector<uint8_t> nodes, const std::vector<std::string>& rows, uint8_t spacing) {
        // The first header byte is the first row's length minus one, so 11 characters give 10. The
        // second is the node count, three bytes per node, so 9 node bytes give 3.
        std::vector<uint8_t> out = {static_cast<uint8_t>(rows[0].size() - 1),
                                    static_cast<uint8_t>(nodes.size() / 3), spacing, 9};
        out.insert(out.end(), nodes.begin(), nodes.end());
        // '#' becomes 0xFF, '+' becomes 0x80, and any other character becomes 0.
        for (const std::string& row : rows)
            for (char c : row) out.push_back(c == '#' ? 0xFF : c == '+' ? 0x80 : 0);
        return out;
    };
    // Rows are eleven cells wide. The lone '+' gives one cell at 0x80.
    Save(folder, sheet({4, 2, 0, 35, 1, 1, 36, 1, 0}, {"#.#..##..+#", "#.#..##..##", ".....##...#"}, 1));
    Save(folder, sheet({0, 1, 0, 250, 1, 0, 2, 0, 3, 35, 1, 0}, {"##..#", "#...#"}, 0));
    Save(folder, sheet({35, 1, 0, 36, 1, 0, 37, 1, 0}, {"#.#"}, 2));
}

int main(int argc, char** argv) {
    // A wrong argument count exits with 2 and writes nothing.
    if (argc != 3) {
        fprintf(stderr, "usage: fuzz_seeds <target> <folder>\n");
        return 2;
    }
    std::string target = argv[1], folder = argv[2];
    // The target name selects a single seed writer. A name that matches none writes no files and
    // still exits with 0.
    if (target == "container")
        ContainerSeeds(folder);
    else if (target == "pak")
        PakSeeds(folder);
    else if (target == "xml") {
        // The XML target gets the plain documents plus one good document wrapped by the container
        // writer.
        TextSeeds(folder, zntest::XmlSeedDocs());
        Save(folder, zntest::WriteContainer(zntest::GoodXmlDoc()));
    } else if (target == "csv")
        TextSeeds(folder, zntest::CsvSeedDocs());
    else if (target == "http_response")
        HttpResponseSeeds(folder);
    else if (target == "config")
        ConfigSeeds(folder);
    else if (target == "path")
        PathSeeds(folder);
    else if (target == "http_body")
        HttpBodySeeds(folder);
    else if (target == "wav")
        WavSeeds(folder);
    else if (target == "ogg")
        OggSeeds(folder);
    else if (target == "mpl")
        TextSeeds(folder, zntest::PlaylistTexts());
    else if (target == "png")
        PngSeeds(folder);
    else if (target == "jpeg")
        JpegSeeds(folder);
    else if (target == "tga")
        TgaSeeds(folder);
    else if (target == "bms")
        BmsSeeds(folder);
    else if (target == "font")
        for (const std::string& file : zntest::FontFileSeeds())
            Save(folder, std::vector<uint8_t>(file.begin(), file.end()));
    else if (target == "glyphsheet")
        GlyphSheetSeeds(folder);
    else if (target == "fontsource")
        TextSeeds(folder, zntest::FontSourceSeeds());
    // Seed writers report no failures, so a run that wrote nothing also returns 0.
    return 0;
}
