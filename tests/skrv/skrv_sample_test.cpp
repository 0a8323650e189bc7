// SKRV samples: WAV headers (including the short, empty and oversized ones), Ogg Vorbis
// decode-or-stream choice and rejected streams, shared records with owner counts, the fallback
// record, and loading from several threads. One process per test case.
#include <thread>

#include "tests/fixtures/engine_state.h"
#include "tests/skrv/skrv_fixture.h"

using namespace zntest;

namespace {

// Each case is written under its own name (x0.wav, x1.wav and so on) and loaded with flags 0. An
// accepted file must give a PCM record with the expected channels, rate and byte count, and no
// popup. A refused one must give a silent record of zeros and exactly one popup that begins with
// the expected text. Byte counts are two per 16-bit value: 500 mono values give 1000 bytes, and
// 1000 stereo values give 2000.
TEST_F(Skrv, WavHeaders) {
    std::vector<int16_t> mono(500, 7), stereo(1000, 7);
    // Some rows are worth tracing. 'rate from the byte rate' writes 22050 but a byte rate of
    // 176400, and 176400 / (2 channels × 2 bytes) = 44100 is what must load. 'huge size' claims
    // 0xFFFFFFFF data bytes yet loads only the 956 that its 478 values fill. 'short data', cut at
    // 544 bytes, keeps 544 − 44 = 500 bytes after the 44-byte header. The 18-byte fmt and
    // under-44-byte rows expect the data id to be read where it would sit after a 16-byte fmt.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int channels, rate, bytes;
        const char* popup;  // a prefix of the popup text, or null
    } cases[] = {
        {"mono", WriteWav(mono), 1, 44100, 1000, nullptr},
        {"stereo", WriteWav(stereo, {.channels = 2}), 2, 44100, 2000, nullptr},
        {"rate from the byte rate", WriteWav(stereo, {.channels = 2, .rate = 22050, .byte_rate = 176400}), 2,
         44100, 2000, nullptr},
        {"DATA", WriteWav(mono, {.data = "DATA"}), 1, 44100, 1000, nullptr},
        {"8 bits", WriteWav(mono, {.bits = 8}), 0, 0, 0,
         "Bad format SKRV LoadSampleWAV 'res://x.wav': Bits per sample 8 is not 16 as expected."},
        // Bytes that are not printable show as escapes, so the whole line shows.
        {"18-byte fmt", WriteWav(mono, {.fmt18 = true}), 0, 0, 0,
         "Bad format SKRV LoadSampleWAV 'res://x.wav': DATA value '\\x00\\x00da' is not 'DATA' or 'data' as "
         "expected.\n"},
        {"not RIFF", WriteWav(mono, {.riff = "RIFX"}), 0, 0, 0,
         "Bad format SKRV LoadSampleWAV 'res://x.wav': Header 'RIFX' is not RIFF as expected."},
        {"zero in RIFF", WriteWav(mono, {.riff = "R\0\\\xff"}), 0, 0, 0,
         "Bad format SKRV LoadSampleWAV 'res://x.wav': Header 'R\\x00\\x5c\\xff' is not RIFF as expected.\n"},
        {"empty", {}, 0, 0, 0, "Bad format SKRV LoadSampleWAV 'res://x.wav': the file is empty.\n"},
        {"fmt", WriteWav(mono, {.fmt = "fmtX"}), 0, 0, 0,
         "Bad format SKRV LoadSampleWAV 'res://x.wav': Format 'fmtX' is not 'fmt ' as expected."},
        {"0 channels", WriteWav(mono, {.channels = 0, .byte_rate = 88200}), 0, 0, 0,
         "Bad format SKRV LoadSampleWAV 'res://x.wav': 0 channels at 88200 bytes per second give no sample "
         "rate."},
        {"huge size", WriteWav(std::vector<int16_t>(478, 7), {.data_size = 0xFFFFFFFFu}), 1, 44100, 956,
         nullptr},
        {"short data", WriteWav(mono, {.truncate = 544}), 1, 44100, 500, nullptr},
        {"under 44 bytes", WriteWav(mono, {.truncate = 30}), 0, 0, 0,
         "Bad format SKRV LoadSampleWAV 'res://x.wav': DATA value '\\x00\\x00\\x00\\x00' is not 'DATA' or "
         "'data' "
         "as expected.\n"},
    };
    // n numbers the files so that each load meets a new name. A name already loaded would hand
    // back its earlier record (see the owner count at the end) instead of reading the new bytes.
    int n = 0;
    for (const Case& c : cases) {
        // Cleared for each case, so the single popup checked below belongs to this load.
        ResetPopups();
        std::string name = "x" + std::to_string(n++) + ".wav";
        WriteBytes(name, c.file);
        // A refused file still returns a record, and the checks below read it without a null test.
        skrvSample* s = SKRV_LoadSample(name.c_str(), 0);
        EXPECT_EQ(s->channels, c.channels) << c.what;
        EXPECT_EQ(s->rate, c.rate) << c.what;
        EXPECT_EQ(s->data_bytes, c.bytes) << c.what;
        EXPECT_EQ(s->type, c.popup ? SKRV_SAMPLE_SILENT : SKRV_SAMPLE_PCM) << c.what;
        if (c.popup) {
            std::string want = c.popup;
            size_t at = want.find("x.wav");
            if (at != std::string::npos) want.replace(at, 5, name);
            ASSERT_EQ(Popups().size(), 1u) << c.what;
            // rfind with start 0 matches only at the front, so this checks a prefix and lets the
            // popup text go on after it.
            EXPECT_EQ(Popups()[0].rfind(want, 0), 0u) << c.what << ": " << Popups()[0];
        } else {
            EXPECT_TRUE(Popups().empty()) << c.what;
        }
    }
    // x2.wav, the byte-rate row, was loaded once in the loop. Loading the same name again returns
    // that record with a second owner.
    skrvSample* s = SKRV_LoadSample("x2.wav", 0);
    EXPECT_EQ(s->owners, 2);
}

// The decoded size decides between decoding at load and streaming. 64000 stereo frames decode to
// 64000 × 2 × 2 = 256000 bytes and load as PCM. One frame more gives 256004 bytes and streams; the
// stream keeps the file's size in data_bytes and the decoded size in decoded_bytes, which stays 0
// for PCM. Flag 1 streams the same 256000 bytes, and an upper-case extension still reaches the Ogg
// loader.
TEST_F(Skrv, OggDecodeOrStream) {
    std::vector<uint8_t> exact = WriteOgg(Sine(440, 0.5, 44100, 64000, 2), 2, 44100);
    std::vector<uint8_t> over = WriteOgg(Sine(440, 0.5, 44100, 64001, 2), 2, 44100);
    std::vector<uint8_t> mono = WriteOgg(Sine(440, 0.5, 22050, 1000, 1), 1, 22050);
    WriteBytes("exact.ogg", exact);
    WriteBytes("over.ogg", over);
    // The same bytes under a second name, so only flag 1 sets this case apart from exact.ogg, and
    // no record is shared with it.
    WriteBytes("flag.ogg", exact);
    WriteBytes("MONO.OGG", mono);
    WriteRes("fake.ogg", "RIFF this is not an Ogg Vorbis stream at all");
    // Several pages, so the last one's granule position sets the length.
    std::vector<uint8_t> five = WriteOgg(Sine(440, 0.5, 44100, 44100 * 5, 2), 2, 44100);
    // 2^40 is the 1099511627776 samples that the refusal names.
    WriteBytes("huge.ogg", WithLastGranule(five, (int64_t)1 << 40));
    WriteBytes("wrap.ogg", WithLastGranule(five, (int64_t)1 << 30));  // 2^32 bytes
    struct Case {
        const char* name;
        uint32_t flags;
        int type, channels, rate, data_bytes, decoded_bytes;
    } cases[] = {
        {"exact.ogg", 0, SKRV_SAMPLE_PCM, 2, 44100, 256000, 0},
        {"over.ogg", 0, SKRV_SAMPLE_STREAM, 2, 44100, (int)over.size(), 256004},
        {"flag.ogg", 1, SKRV_SAMPLE_STREAM, 2, 44100, (int)exact.size(), 256000},
        {"MONO.OGG", 0, SKRV_SAMPLE_PCM, 1, 22050, 2000, 0},
        {"fake.ogg", 0, SKRV_SAMPLE_SILENT, 0, 0, 0, 0},
        {"huge.ogg", 0, SKRV_SAMPLE_SILENT, 0, 0, 0, 0},
        {"wrap.ogg", 0, SKRV_SAMPLE_SILENT, 0, 0, 0, 0},
        {"missing.ogg", 0, SKRV_SAMPLE_SILENT, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        skrvSample* s = SKRV_LoadSample(c.name, c.flags);
        // Every record keeps the name it was asked for, including the refused and missing ones.
        EXPECT_STREQ(s->name, c.name);
        EXPECT_EQ(s->type, c.type) << c.name;
        EXPECT_EQ(s->channels, c.channels) << c.name;
        EXPECT_EQ(s->rate, c.rate) << c.name;
        EXPECT_EQ(s->data_bytes, c.data_bytes) << c.name;
        EXPECT_EQ(s->decoded_bytes, c.decoded_bytes) << c.name;
    }
    // What loads nothing says why, naming the file; a missing file says nothing here.
    const std::vector<std::string> refused = {
        "Bad format SKRV LoadSampleOgg 'res://fake.ogg': it is not an Ogg file (it starts with 'RIFF').\n",
        "Bad format SKRV LoadSampleOgg 'res://huge.ogg': it claims 1099511627776 samples, more than a sound "
        "can hold.\n",
        "Bad format SKRV LoadSampleOgg 'res://wrap.ogg': it claims 1073741824 samples, more than a sound can "
        "hold.\n",
    };
    // Popups arrive in load order, and missing.ogg adds none.
    EXPECT_EQ(Popups(), refused);
}

// A file damaged in the middle or cut short at its end still loads what decodes, and says so
// in one warning line naming the file and where its pages break; an intact file says nothing.
TEST_F(Skrv, DamagedOggLoadsWhatDecodesWithOneLine) {
    // Noise, so the stream takes many pages; the short file still decodes at load.
    std::vector<int16_t> noise(44100 * 5 * 2);
    // A fixed seed makes the noise, and so the page layout, the same on every run.
    uint32_t seed = 1;
    // Shifting right by 20 keeps the top twelve bits, 0 to 4095; less 2048, that gives values from
    // −2048 to 2047.
    for (int16_t& v : noise) v = (int16_t)((seed = seed * 1664525u + 1013904223u) >> 20) - 2048;
    // 44100 × 2 interleaved values are one second of stereo, or 176400 bytes decoded, which stays
    // PCM. The five-second file streams.
    const std::vector<int16_t> second(noise.begin(), noise.begin() + 44100 * 2);
    const std::vector<uint8_t> short_file = WriteOgg(second, 2, 44100);
    const std::vector<uint8_t> long_file = WriteOgg(noise, 2, 44100);
    const std::vector<OggPage> short_pages = OggPages(short_file), long_pages = OggPages(long_file);
    // At least five pages, so the middle page picked below is neither the first nor the last.
    ASSERT_GE(short_pages.size(), 5u);
    ASSERT_GE(long_pages.size(), 5u);
    const OggPage flipped = short_pages[short_pages.size() / 2], cut = long_pages[long_pages.size() / 2];
    std::vector<uint8_t> flip = short_file, gap = long_file, last = short_file;
    // The byte ten before the middle page's end lies in its body, so only that page fails and the
    // warning points at its start.
    flip[flipped.at + flipped.bytes - 10] ^= 0x55;  // its checksum no longer holds
    // Removing a whole middle page leaves the next page starting at cut.at, which is where the
    // warning must place the break.
    gap.erase(gap.begin() + (long)cut.at, gap.begin() + (long)(cut.at + cut.bytes));
    // In an Ogg page header, byte 5 holds the header-type flags and 0x04 is the end-of-stream bit.
    // The last page loses its end mark and its checksum, so the file reads as ending without its
    // last page.
    last[short_pages.back().at + 5] ^= 0x04;  // a bit of the last page's header
    // Dropping the final 100 bytes cuts into the last page, which is reported at that page's
    // start.
    const std::vector<uint8_t> cut_short(long_file.begin(), long_file.end() - 100);
    std::vector<uint8_t> junk(100, 'j');  // before the first page: no audio lost
    junk.insert(junk.end(), short_file.begin(), short_file.end());
    const auto broken = [](size_t at) { return "a page is broken or missing at byte " + std::to_string(at); };
    const auto ends = [](size_t at) {
        return "it ends at byte " + std::to_string(at) +
               " without its last page: cut short, or the last page is broken";
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int type;
        std::string reason;  // in the warning, or empty for none
    } cases[] = {
        {"flip.ogg", flip, SKRV_SAMPLE_PCM, broken(flipped.at)},
        {"gap.ogg", gap, SKRV_SAMPLE_STREAM, broken(cut.at)},
        {"last.ogg", last, SKRV_SAMPLE_PCM, ends(short_pages.back().at)},
        {"cut.ogg", cut_short, SKRV_SAMPLE_STREAM, ends(long_pages.back().at)},
        {"whole.ogg", short_file, SKRV_SAMPLE_PCM, ""},
        {"junk.ogg", junk, SKRV_SAMPLE_PCM, ""},
        {"long.ogg", long_file, SKRV_SAMPLE_STREAM, ""},
    };
    for (const Case& c : cases) {
        WriteBytes(c.name, c.file);
        // Only lines written after this count belong to this load.
        const size_t lines = ConsoleLines().size();
        skrvSample* s = SKRV_LoadSample(c.name, 0);
        EXPECT_EQ(s->type, c.type) << c.name;
        EXPECT_EQ(s->channels, 2) << c.name;
        std::vector<std::string> said;
        for (const std::string& line : ConsoleLines((int)lines))
            if (line.find("Ogg Vorbis") != std::string::npos) said.push_back(line);
        if (c.reason.empty()) {
            EXPECT_TRUE(said.empty()) << c.name << ": " << said[0];
            continue;
        }
        // Damage gives exactly one Ogg Vorbis line, however many pages broke.
        ASSERT_EQ(said.size(), 1u) << c.name;
        const std::string want = std::string("SKRV: Ogg Vorbis file 'res://") + c.name + "' is damaged (" +
                                 c.reason + "); it plays what could be decoded.";
        EXPECT_NE(said[0].find(want), std::string::npos) << said[0];
    }
    // Damage only warns on the console; no case raises a popup.
    EXPECT_TRUE(Popups().empty());
}

// Whether libvorbis reads the first stream's three header packets but cannot set a decoder up
// from them.
bool ReadButNotSetUp(const std::vector<uint8_t>& ogg) {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    bool read = true;
    // Each header packet's bytes, which may be spread over pages, are gathered in order. The loop
    // stops at the first packet libvorbis refuses.
    for (int i = 0; i < 3 && read; ++i) {
        std::vector<uint8_t> bytes;
        for (size_t at : OggPacketBytes(ogg, i)) bytes.push_back(ogg[at]);
        // The fields are the data, the length, beginning-of-stream for the first packet only, no
        // end of stream, granule 0, and packet number 0 to 2.
        ogg_packet packet{bytes.data(), (long)bytes.size(), i == 0, 0, 0, i};
        read = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
    }
    // Zeroed, so the clear below reads defined fields when init is skipped or fails.
    vorbis_dsp_state dsp{};
    // The && skips init when a header was refused, so true means all three headers were read and
    // only the setup failed.
    const bool not_set_up = read && vorbis_synthesis_init(&dsp, &info) != 0;
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return not_set_up;
}

// A chained file is refused when any link's setup header is one the decoder reads but cannot
// set up from, not only the first link's; the same chain with that link whole loads.
TEST_F(Skrv, ALaterLinkWhoseDecoderCannotSetUpRefusesTheFile) {
    const std::vector<uint8_t> first = WriteOgg(Sine(440, 0.5, 44100, 4410, 2), 2, 44100, 1);
    const std::vector<uint8_t> second = WriteOgg(Sine(660, 0.5, 44100, 4410, 2), 2, 44100, 2);
    // These are the byte offsets of the second link's setup header, packet 2.
    const std::vector<size_t> setup = OggPacketBytes(second, 2);
    std::vector<uint8_t> broken;
    // Tries single-bit flips from bit 64 on, past the packet type and the 'vorbis' tag, stepping
    // 31 bits so tries land at shifting places in different bytes. It keeps the first file whose
    // headers still read but cannot set up a decoder.
    for (size_t bit = 8 * 8; bit < setup.size() * 8 && broken.empty(); bit += 31) {
        std::vector<uint8_t> file = second;
        file[setup[bit / 8]] ^= (uint8_t)(1u << (bit % 8));
        // Fresh checksums keep every page intact, so the file is refused for its setup header
        // rather than warned about as damaged.
        RepairOggChecksums(file);
        if (ReadButNotSetUp(file)) broken = file;
    }
    // Without such a flip, the refusal checked below would test nothing.
    ASSERT_FALSE(broken.empty());
    std::vector<uint8_t> chain = first, whole = first;
    chain.insert(chain.end(), broken.begin(), broken.end());
    whole.insert(whole.end(), second.begin(), second.end());
    WriteBytes("chain.ogg", chain);
    WriteBytes("whole.ogg", whole);
    skrvSample* s = SKRV_LoadSample("whole.ogg", 0);
    EXPECT_EQ(s->type, SKRV_SAMPLE_PCM);
    // 4410 frames × 2 channels × 2 bytes × 2 links = 35280 bytes, with both links decoded at load.
    EXPECT_EQ(s->data_bytes, 4410 * 2 * 2 * 2);
    EXPECT_TRUE(Popups().empty());
    // Only the second link is bad, yet the whole file is refused.
    s = SKRV_LoadSample("chain.ogg", 0);
    EXPECT_EQ(s->type, SKRV_SAMPLE_SILENT);
    EXPECT_EQ(s->channels, 0);
    EXPECT_EQ(Popups(),
              std::vector<std::string>{"Bad format SKRV LoadSampleOgg 'res://chain.ogg': its setup header is "
                                       "broken (the decoder cannot be set up from it).\n"});
}

// A sample of more than two channels loads but never plays, as channels are mono or stereo;
// one warning line at load names the file and says so. Mono and stereo say nothing.
TEST_F(Skrv, MoreThanTwoChannelsLoadNeverPlayAndSaySo) {
    // The last argument sets the channel count.
    WriteConstWav("three.wav", 1000, 441, 3);
    WriteConstWav("two.wav", 1000, 441, 2);
    WriteBytes("many.ogg", WriteOgg(Sine(440, 0.5, 44100, 4410, 17), 17, 44100));
    const struct {
        const char* name;
        int channels;
        const char* said;  // or null
    } cases[] = {
        {"three.wav", 3,
         "SKRV: 'res://three.wav' has 3 channels: it loads but never plays, as only mono and stereo sounds "
         "play."},
        {"many.ogg", 17,
         "SKRV: 'res://many.ogg' has 17 channels: it loads but never plays, as only mono and stereo sounds "
         "play."},
        {"two.wav", 2, nullptr},
    };
    for (const auto& c : cases) {
        const size_t lines = ConsoleLines().size();
        skrvSample* s = SKRV_LoadSample(c.name, 0);
        EXPECT_EQ(s->type, SKRV_SAMPLE_PCM) << c.name;
        EXPECT_EQ(s->channels, c.channels) << c.name;
        std::vector<std::string> said;
        // Only lines that name this file and were written after the count taken above are looked
        // at.
        for (const std::string& line : ConsoleLines((int)lines))
            if (line.find(c.name) != std::string::npos) said.push_back(line);
        if (!c.said) {
            EXPECT_TRUE(said.empty()) << said[0];
            // A mono or stereo sample gets a nonzero handle from SKRV_Play; more channels get 0.
            EXPECT_NE(SKRV_Play(s, 1.0f, 0.0f, 1.0f, 0), 0) << c.name;
            continue;
        }
        ASSERT_EQ(said.size(), 1u) << c.name;
        EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
        EXPECT_EQ(SKRV_Play(s, 1.0f, 0.0f, 1.0f, 0), 0) << c.name;
    }
    EXPECT_TRUE(Popups().empty());
}

TEST_F(Skrv, SharedRecordsCountTheirOwners) {
    WriteConstWav("a.wav", 3000, 44100);
    // Loading a name already loaded, even with other flags, returns the same record and counts a
    // second owner.
    skrvSample* first = SKRV_LoadSample("a.wav", 0);
    skrvSample* second = SKRV_LoadSample("a.wav", 1);
    ASSERT_EQ(first, second);
    EXPECT_EQ(first->owners, 2);
    int h = SKRV_Play(first, 1.0f, 0.0f, 1.0f, 1);
    // Freeing one of two owners leaves the record and its playing channel alone.
    SKRV_FreeSample(first);
    EXPECT_EQ(SKRV_GetChannelState(h), 1);
    // 441 mixed frames still peak at the sample's value of 3000.
    EXPECT_EQ(Peak(Run(441), 0), 3000);
    // The last owner's free stops the channel and empties the record, clearing its name.
    SKRV_FreeSample(first);
    EXPECT_EQ(SKRV_GetChannelState(h), 0);
    EXPECT_EQ(first->name, nullptr);
    SKRV_FreeSample(first);  // a free record: nothing
    // A playlist holds its entries and releases them with itself.
    WriteConstWav("b.wav", 1, 10);
    // The same name twice in a playlist is one record with two owners. Freeing the playlist
    // releases both owners and so frees b.wav.
    skrvSample* p = Playlist("p.mpl", {"b.wav", "b.wav"});
    skrvSample* b = p->entries[0];
    EXPECT_EQ(b->owners, 2);
    SKRV_FreeSample(p);
    EXPECT_EQ(b->name, nullptr);
}

TEST_F(Skrv, FullTableAnswersTheFallback) {
    for (int i = 0; i < SKRV_MAX_SAMPLES; ++i) {
        // None of the n*.wav files exist, yet each load takes a table slot, because missing files
        // still return named records.
        skrvSample* s = SKRV_LoadSample(("n" + std::to_string(i) + ".wav").c_str(), 0);
        ASSERT_FALSE(SKRV_IsFallbackSample(s)) << i;
    }
    // With every slot taken, the load answers the one fallback record: no name, no channels, and
    // nothing plays.
    skrvSample* fallback = SKRV_LoadSample("one-more.wav", 0);
    EXPECT_TRUE(SKRV_IsFallbackSample(fallback));
    EXPECT_EQ(fallback->name, nullptr);
    EXPECT_EQ(fallback->channels, 0);
    EXPECT_EQ(SKRV_Play(fallback, 1.0f, 0.0f, 1.0f, 0), 0);
    // Freeing the fallback frees no slot, so the next load still gets the same fallback.
    SKRV_FreeSample(fallback);
    EXPECT_EQ(SKRV_LoadSample("another.wav", 0), fallback);
}

TEST_F(Skrv, WithoutTheDriverRunningNothingIsRead) {
    WriteConstWav("a.wav", 3000, 100);
    // After shutdown a load still makes a named record but reads no data, leaving 0 channels.
    SKRV_ShutdownAudio();
    skrvSample* s = SKRV_LoadSample("a.wav", 0);
    EXPECT_STREQ(s->name, "a.wav");
    EXPECT_EQ(s->channels, 0);
    // A load of an empty playlist also comes back silent.
    skrvSample* e = SKRV_LoadSample("list.mpl", SKRV_LOAD_EMPTY);
    EXPECT_EQ(e->type, SKRV_SAMPLE_SILENT);
}

// Loads of the same names from several threads share records and count every owner.
class SkrvLoadMT : public Skrv {};
// Four threads × 50 rounds load each name 200 times; with the load after the join, that makes 201
// owners of one record per name. 20000 mono frames are 40000 bytes.
TEST_F(SkrvLoadMT, ConcurrentLoadsShareOneRecord) {
    for (int i = 0; i < 4; ++i) WriteConstWav("t" + std::to_string(i) + ".wav", (int16_t)i, 20000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < 4; ++i) {
                    skrvSample* s = SKRV_LoadSample(("t" + std::to_string(i) + ".wav").c_str(), 0);
                    EXPECT_EQ(s->data_bytes, 40000);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        skrvSample* s = SKRV_LoadSample(("t" + std::to_string(i) + ".wav").c_str(), 0);
        EXPECT_EQ(s->owners, 201);
    }
    // Four names need four records. The slot at index 4 must still be free, showing that no
    // thread's load made a duplicate.
    EXPECT_EQ(SKRVTest_Sample(4)->name, nullptr);
}

}  // namespace
