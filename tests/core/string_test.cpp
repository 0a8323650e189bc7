// Text helpers, znString, delimited items, UTF-8 and ByteBuffer.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/core_state.h"
#include "core/core_string.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "sys/win32/win32_testctl.h"

namespace {

// Turns a possibly-null C text into something EXPECT_EQ can compare and print.
std::string Show(const char* text) {
    // Wraps non-null text in quotes, so an expected "" and an actual null print differently and
    // never compare equal: Show("") is two quote marks, Show(nullptr) is the word null.
    return text ? "\"" + std::string(text) + "\"" : "null";
}

// Each helper is given a null where it expects text. A null text compares equal to nothing, not
// even another null. StrDup still hands back a heap "" that the caller must free.
TEST(StringHelpers, NullArgumentsNeverFault) {
    EXPECT_EQ(StrLen(nullptr), 0);
    char* dup = StrDup(nullptr);
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "");
    free(dup);
    EXPECT_FALSE(StrEquals(nullptr, nullptr));
    EXPECT_FALSE(StrEqualsNoCase("a", nullptr));
    char buf[8] = "xyz";
    // A null source still empties the destination, which is why buf reads "" afterwards, and the
    // destination pointer comes back.
    EXPECT_EQ(StrCopy(buf, nullptr), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(StrCopy(nullptr, "a"), nullptr);
    EXPECT_EQ(StrCat(buf, nullptr), nullptr);
    EXPECT_EQ(StrFind(nullptr, "a"), nullptr);
    EXPECT_FALSE(StrContains("abc", nullptr));
    EXPECT_FALSE(StrStartsWith(nullptr, ""));
    ReplaceChar(nullptr, 'a', 'b');
    EXPECT_EQ(GetFileExtension(nullptr), nullptr);
    EXPECT_EQ(GetDelimitedItem(nullptr, ",", buf, 8, 0), nullptr);
    EXPECT_EQ(StrReplaceInto(8, nullptr, "a", "b", buf), nullptr);
    // A size of 0 leaves no room even for the terminator, so the call gives null although every
    // text argument is valid.
    EXPECT_EQ(StrReplaceInto(0, "a", "a", "b", buf), nullptr);
}

// Each row gives the expected StrStartsWith, StrEndsWith and StrEqualsNoCase results for the pair.
// An empty b is both a start and an ending of any a.
TEST(StringHelpers, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        bool starts, ends, equal_no_case;
    } cases[] = {
        {"a.png", ".png", false, true, false},
        {".png", ".png", true, false, true},  // equal text is not an ending
        {"png", ".png", false, false, false},
        {"ABC", "abc", false, false, true},
        {"abc", "", true, true, false},
        {"\xC3\x89", "\xC3\xA9", false, false, false},  // ASCII letters only
        {"Zanth", "zan", false, false, false},
        {"zanth", "zan", true, false, false},
    };
    // SCOPED_TRACE tags every failure in the loop with the pair, so a bad row can be found in the
    // output.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(StrStartsWith(c.a, c.b), c.starts);
        EXPECT_EQ(StrEndsWith(c.a, c.b), c.ends);
        EXPECT_EQ(StrEqualsNoCase(c.a, c.b), c.equal_no_case);
    }
}

// Items are counted from 0. An empty stretch between two separators is an item "", but an index
// past the last item, or a negative one, gives null. A null separator acts like an empty one: the
// whole text is item 0.
TEST(StringHelpers, DelimitedItems) {
    struct Case {
        const char* text;
        const char* separator;
        int index;
        const char* expected;
    } cases[] = {
        {"a,b,c", ",", 0, "a"},    {"a,b,c", ",", 1, "b"},
        {"a,b,c", ",", 2, "c"},    {"a,b,c", ",", 3, nullptr},
        {"a,b,", ",", 1, "b"},     {"a,b,", ",", 2, nullptr},  // nothing follows the last separator
        {"a,,b", ",", 1, ""},      {"a,,b", ",", 2, "b"},
        {"", ",", 0, ""},          {"one::two", "::", 1, "two"},
        {"a,b", "", 0, "a,b"},  // an empty separator never matches
        {"a,b", "", 1, nullptr},   {"a,b", nullptr, 0, "a,b"},
        {"a,b", ",", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " [" + std::to_string(c.index) + "]");
        char out[32];
        EXPECT_EQ(Show(GetDelimitedItem(c.text, c.separator, out, sizeof(out), c.index)), Show(c.expected));
    }

    // The size passed counts the terminator: "abc" needs 4 bytes, so 3 is refused and 4 fills out
    // exactly.
    char out[8];
    EXPECT_EQ(GetDelimitedItem("x,abc", ",", out, 3, 1), nullptr);  // no room for the terminator
    EXPECT_EQ(GetDelimitedItem("x,abc", ",", out, 4, 1), out);
    EXPECT_STREQ(out, "abc");
}

// Unlike GetDelimitedItem, "" holds no items here although its item 0 reads as "". A trailing
// separator adds no item. A null separator gives 0 while an empty one gives 1.
TEST(StringHelpers, CountDelimitedItems) {
    struct Case {
        const char* text;
        const char* separator;
        int expected;
    } cases[] = {
        {"a,b,c", ",", 3},  {"a,b,", ",", 2},       {"a,,b", ",", 3},    {"", ",", 0},
        {"word", ",", 1},   {nullptr, ",", 0},      {"a,b", nullptr, 0}, {"a,b", "", 1},
        {"abc\n", "\n", 1}, {"a\nb\n\nc", "\n", 4}, {"a::b::", "::", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.text) + " / " + Show(c.separator));
        EXPECT_EQ(CountDelimitedItems(c.text, c.separator), c.expected);
    }
}

// A match counts only when it is bounded on both sides by a blank, comma, semicolon or an end of
// the list. A null list or an empty word never matches.
TEST(StringHelpers, ListContainsWord) {
    struct Case {
        const char* list;
        const char* word;
        bool expected;
    } cases[] = {
        {"AUTOSCALE;NO_SOUND", "NO_SOUND", true},
        {"AUTOSCALE NO_SOUND", "NO_SOUND", true},
        {"NO_SOUND,AUTOSCALE", "NO_SOUND", true},
        {"NO_SOUNDS", "NO_SOUND", false},
        {"XNO_SOUND", "NO_SOUND", false},
        {"NO_SOUNDS, NO_SOUND", "NO_SOUND", true},  // the search goes on behind a rejected match
        {"a,b,c", "b", true},
        {"a,b,", "c", false},
        {"a,,b", "b", true},
        {"", "a", false},
        {nullptr, "a", false},
        {"a", "", false},
        {"a\tb", "b", false},  // only blanks, commas and semicolons separate words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.list) + " / " + Show(c.word));
        EXPECT_EQ(ListContainsWord(c.list, c.word), c.expected);
    }
}

// The extension is what follows the last dot of the final path part: "name." gives "", and a dot
// only in the directory gives null.
TEST(StringHelpers, GetFileExtension) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"a.png", "png"}, {"a.tar.gz", "gz"}, {"name.", ""}, {"dir.x/file", nullptr}, {"file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(GetFileExtension(c.name)), Show(c.expected));
    }
}

// size counts the terminator, and each replacement is made only if the grown text still fits. With
// size 9, "a+++b-c" needs 8 bytes, but a second replacement would need 10, so it stops there. With
// size 6 even the first (8 bytes) does not fit, so the text is copied as it was. A null to deletes
// matches, and an empty from changes nothing.
TEST(StringHelpers, StrReplaceInto) {
    struct Case {
        int size;
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {64, "a-b-c", "-", "+++", "a+++b+++c"},
        {9, "a-b-c", "-", "+++", "a+++b-c"},  // room for the first replacement only
        {6, "a-b-c", "-", "+++", "a-b-c"},
        {64, "aa", "a", "aa", "aaaa"},  // inserted text is not searched again
        {64, "abcabc", "bc", "", "aa"},
        {64, "abc", "", "x", "abc"},
        {64, "abc", "b", nullptr, "ac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.size));
        char out[64];
        EXPECT_EQ(Show(StrReplaceInto(c.size, c.text, c.from, c.to, out)), Show(c.expected));
    }

    // "long text" needs 10 bytes and only 4 are given: out is returned but keeps its old contents.
    char out[4] = "old";
    EXPECT_EQ(StrReplaceInto(4, "long text", "x", "y", out), out);  // too small: untouched
    EXPECT_STREQ(out, "old");
}

// StrEscape returns heap memory the caller frees, even for null input, which gives "". Quotes,
// backslashes and \b \t \n \r become two-character escapes, and bytes above 127 pass through as
// they are.
TEST(StringHelpers, StrEscape) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"plain", "plain"}, {"a\"b\\c", "a\\\"b\\\\c"}, {"\b\t\n\r", "\\b\\t\\n\\r"}, {"", ""},
        {nullptr, ""},      {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.text));
        char* escaped = StrEscape(c.text);
        EXPECT_EQ(Show(escaped), Show(c.expected));
        free(escaped);
    }
}

// StrFormat returns the length written, or -1 when the text had to be cut. A cut result still
// holds the first size-1 characters with a terminator, so 7 characters exactly fill 8 bytes.
TEST(StringHelpers, StrFormatCutsAndTerminates) {
    char buf[8];
    EXPECT_EQ(StrFormat(buf, sizeof(buf), "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buf, "12-ab");
    EXPECT_EQ(StrFormat(buf, sizeof(buf), "%s", "hello world"), -1);
    EXPECT_STREQ(buf, "hello w");
    EXPECT_EQ(StrFormat(buf, sizeof(buf), "%s", "1234567"), 7);

    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(StrFormat(buf, 0, "abc"), -1);
    EXPECT_EQ(buf[0], 'x');  // size below 1 writes nothing
    EXPECT_EQ(StrFormat(nullptr, 8, "abc"), -1);
    // A null format is treated as empty: it writes "" and returns 0.
    EXPECT_EQ(StrFormat(buf, sizeof(buf), nullptr), 0);
    EXPECT_STREQ(buf, "");
}

// Leading blanks are skipped and trailing junk ignored. Text with no number gives 0, not the
// fallback. Only a null text gives the fallback 7.
TEST(StringHelpers, StrToFloat) {
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"0.5", 0.5f}, {"  3.25xyz", 3.25f}, {"-2", -2.0f},   {"1e3", 1000.0f},
        {"abc", 0.0f}, {"", 0.0f},           {nullptr, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.text));
        EXPECT_EQ(StrToFloat(c.text, 7.0f), c.expected);
    }
}

// The engine never calls setlocale; this test does, to show a comma-decimal process locale
// changes nothing.
TEST(StringHelpers, NumbersIgnoreTheProcessLocale) {
    // setlocale with "" takes the locale from the environment just set. The probe below proves a
    // comma decimal is in force before the engine's own parsing and printing are checked.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ASSERT_NE(setlocale(LC_ALL, ""), nullptr) << "de_DE.UTF-8 missing; tools/install-deps.sh makes it";
    char probe[16];
    snprintf(probe, sizeof(probe), "%g", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the locale really is in force

    EXPECT_EQ(StrToFloat("0.5", -1.0f), 0.5f);
    EXPECT_EQ(znString("0.5").ToFloat(), 0.5f);
    // znString(double) prints in the %g manner with six significant digits, as the two cases below
    // show, but always with a dot.
    EXPECT_STREQ(znString(0.5).text, "0.5");
    EXPECT_STREQ(znString(1234567.0).text, "1.23457e+06");
    EXPECT_STREQ(znString(100.0).text, "100");
    setlocale(LC_ALL, "C");
}

// GetDelimitedItemStatic takes the index first and writes into a rotating buffer, so its result is
// overwritten once the rotation comes back to that buffer. The process's first call takes buffer
// 1, and ZNI_NextItemBuffer wraps from ZN_ITEM_BUFFER_COUNT-1 to 0.
TEST(StringHelpers, RotatingItemBuffersStartAtOne) {
    EXPECT_EQ(GetDelimitedItemStatic(1, "a,b", ","), ZNI_GetItemBuffer(1));
    EXPECT_STREQ(ZNI_GetItemBuffer(1), "b");
    for (int i = 2; i < ZN_ITEM_BUFFER_COUNT; ++i) EXPECT_EQ(ZNI_NextItemBuffer(), ZNI_GetItemBuffer(i));
    EXPECT_EQ(ZNI_NextItemBuffer(), ZNI_GetItemBuffer(0));
    EXPECT_EQ(ZNI_NextItemBuffer(), ZNI_GetItemBuffer(1));
    EXPECT_EQ(GetDelimitedItemStatic(5, "a,b", ","), nullptr);  // a miss still uses a buffer
    EXPECT_EQ(ZNI_NextItemBuffer(), ZNI_GetItemBuffer(3));
}

// ZN_ITEM_BUFFER_COUNT threads each take one buffer at the same time, and the set of results must
// have that many members: no two concurrent calls may be handed the same buffer.
TEST(StringHelpersMT, ItemBuffersDistinctAcrossThreads) {
    std::vector<char*> got(ZN_ITEM_BUFFER_COUNT);
    std::vector<std::thread> threads;
    for (int i = 0; i < ZN_ITEM_BUFFER_COUNT; ++i)
        threads.emplace_back([&got, i] { got[i] = ZNI_NextItemBuffer(); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::set<char*>(got.begin(), got.end()).size(), static_cast<size_t>(ZN_ITEM_BUFFER_COUNT));
}

// --- FileExists through fake table entries ---------------------------------------------------

std::string g_opened_mode;
// Counts calls to FakeCloseFile across the test.
int g_closed = 0;
// Only its address matters: it is the handle FakeOpenFile returns for the one name that opens.
znFileHandle g_handle = {};

// Records the mode FileExists asks for. Only "there.txt" opens, and every other name gives null.
znFileHandle* FakeOpenFile(const char* name, const char* mode) {
    g_opened_mode = mode;
    return StrEquals(name, "there.txt") ? &g_handle : nullptr;
}

// The closed handle must be the one handed out by FakeOpenFile.
void FakeCloseFile(znFileHandle* file) {
    EXPECT_EQ(file, &g_handle);
    ++g_closed;
}

// With zn_core.engine null, FileExists answers false without calling anything. With a table, it
// opens in "rb" and closes at once. A failed open or a null name leaves g_closed at 1. The engine
// is reset to null so later tests again see no table.
TEST(StringHelpers, FileExistsOpensAndClosesAtOnce) {
    EXPECT_FALSE(FileExists("there.txt"));  // no engine table yet
    znInterface table = {};
    table.OpenFile = FakeOpenFile;
    table.CloseFile = FakeCloseFile;
    zn_core.engine = &table;
    EXPECT_TRUE(FileExists("there.txt"));
    EXPECT_EQ(g_opened_mode, "rb");
    EXPECT_EQ(g_closed, 1);
    EXPECT_FALSE(FileExists("missing.txt"));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_EQ(g_closed, 1);
    zn_core.engine = nullptr;
}

// --- znString ---------------------------------------------------------------------------------

TEST(ZnString, NullAndEmptyDiffer) {
    // A default znString has a null text and a Length of 0.
    znString null_text;
    EXPECT_EQ(null_text.text, nullptr);
    EXPECT_EQ(null_text.Length(), 0);

    znString copied(null_text);  // constructors turn null into ""
    EXPECT_STREQ(copied.text, "");
    EXPECT_STREQ(znString(static_cast<const char*>(nullptr)).text, "");

    znString assigned("x");
    assigned = null_text;  // assignments keep null
    EXPECT_EQ(assigned.text, nullptr);
    assigned = "y";
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.text, nullptr);

    // Assigning a string to itself, or setting it from its own text, must keep the text "same".
    znString self("same");
    self = self;
    EXPECT_STREQ(self.text, "same");
    self.Set(self.text);
    EXPECT_STREQ(self.text, "same");
}

// Appending null to a null string keeps it null, while appending text starts it.
TEST(ZnString, AppendAndFormat) {
    znString s;
    s.Append(nullptr);
    EXPECT_EQ(s.text, nullptr);
    s.Append("ab");
    s.Append("cd");
    s.AppendFormat("-%d", 7);
    EXPECT_STREQ(s.text, "abcd-7");

    std::string long_text(5000, 'x');
    // Each Format or AppendFormat call keeps at most 4095 formatted characters, so two calls add
    // up to 8190.
    znString cut = znString::Format("%s", long_text.c_str());
    EXPECT_EQ(cut.Length(), 4095);
    cut.AppendFormat("%s", long_text.c_str());
    EXPECT_EQ(cut.Length(), 2 * 4095);
    EXPECT_STREQ(znString::Format(nullptr).text, "");
}

// Inserted text is not searched again, so "abab" with ab to ab stays "abab". A null to leaves the
// text unchanged. A null text becomes "" when from is given, but stays null when from is null too.
TEST(ZnString, ReplaceAll) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"a.b.c", ".", "::", "a::b::c"},  {"aaa", "a", "bbbb", "bbbbbbbbbbbb"},
        {"a::b", "::", "/", "a/b"},       {"abab", "ab", "ab", "abab"},
        {"abc", "", "x", "abc"},          {"abc", "b", nullptr, "abc"},
        {nullptr, "a", "b", ""},  // a null text becomes ""
        {nullptr, nullptr, "b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.text) + " " + Show(c.from) + " -> " + Show(c.to));
        znString s;
        s.Set(c.text);
        s.ReplaceAll(c.from, c.to);
        EXPECT_EQ(Show(s.text), Show(c.expected));
    }
}

// A missing item reads as "" rather than null. A string with a null text gives null. An item over
// 1022 characters also gives "": 1023 y's fail and 1022 fit.
TEST(ZnString, GetItemAndSubstring) {
    znString list("a,bb,,c");
    EXPECT_STREQ(list.GetItem(",", 1).text, "bb");
    EXPECT_STREQ(list.GetItem(",", 2).text, "");
    EXPECT_STREQ(list.GetItem(",", 9).text, "");  // missing item
    EXPECT_EQ(znString().GetItem(",", 0).text, nullptr);
    std::string big = "x," + std::string(1023, 'y');
    EXPECT_STREQ(znString(big.c_str()).GetItem(",", 1).text, "");  // too long for 1022 characters
    big.pop_back();
    EXPECT_EQ(znString(big.c_str()).GetItem(",", 1).Length(), 1022);

    // The length is clipped at the end of the text. A start at or past the end gives null. A start
    // of -2 with length 2 still yields "ab", and a negative length gives "".
    struct Case {
        int start, length;
        const char* expected;
    } cases[] = {
        {0, 100, "abc"}, {1, 1, "b"},   {1, 0, ""},  {3, 1, nullptr},
        {7, 1, nullptr}, {-2, 2, "ab"}, {1, -5, ""},
    };
    znString abc("abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.length));
        EXPECT_EQ(Show(abc.Substring(c.start, c.length).text), Show(c.expected));
    }
    EXPECT_EQ(znString().Substring(0, 1).text, nullptr);
    EXPECT_STREQ(znString().Substring(-1, 3).text, "");  // nothing to copy from
}

// --- UTF-8 ------------------------------------------------------------------------------------

TEST(Utf8, DecodeUtf8Char) {
    // DecodeUtf8Char reads one code point at *pos and moves pos past the bytes it used, giving 0
    // for a malformed sequence. At the terminator it returns 0 and leaves pos where it was, as it
    // does for a null text.
    struct Case {
        const char* bytes;
        int start;
        uint32_t value;
        int next;
    } cases[] = {
        {"A", 0, 0x41, 1},
        {"\xC3\xA9", 0, 0xE9, 2},
        {"\xC3\x41", 0, 0, 1},  // a missing continuation: 0, the 41 stays
        {"\x80", 0, 0, 1},
        {"\xBF", 0, 0x3F, 1},  // a stray continuation gives its low six bits
        {"\xC3\xA9\x80", 0, 0xE9, 2},
        {"\xC3\xA9\x80", 2, 0, 3},  // the stray 80 comes back alone
        {"\xE2\x82\xAC", 0, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
        {"\xE2\x82", 0, 0, 2},  // cut short: 0, behind the bytes taken
        {"", 0, 0, 0},
        {"ab", 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " at " + std::to_string(c.start));
        int pos = c.start;
        EXPECT_EQ(DecodeUtf8Char(c.bytes, &pos), c.value);
        EXPECT_EQ(pos, c.next);
    }
    int pos = 0;
    EXPECT_EQ(DecodeUtf8Char(nullptr, &pos), 0u);
    EXPECT_EQ(pos, 0);
}

// capacity is no limit: the result grows to hold every code point plus a 0 terminator even when
// capacity is short, zero or negative. A sequence cut by the end of the text is dropped, and the
// caller frees the array.
TEST(Utf8, Utf8ToUtf32StaysInsideItsAllocation) {
    struct Case {
        const char* text;
        int capacity;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"", 0, {0}},
        {"h\xC3\xA9llo", 1, {'h', 0xE9, 'l', 'l', 'o', 0}},  // capacity below the length
        {"A\xE2\x82", 0, {'A', 0}},                          // cut by the terminator: dropped
        {"\xF0\x9F\x98\x80!", 2, {0x1F600, '!', 0}},
        {"ab", -5, {'a', 'b', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        uint32_t* out = Utf8ToUtf32(c.text, c.capacity);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(out, out + c.expected.size()), c.expected);
        free(out);
    }
    EXPECT_EQ(Utf8ToUtf32(nullptr, 10), nullptr);
}

// With developer_mode on and a bound program, a failed conversion raises an error box. The
// scripted IDOK answers it, and the capture records its text and caption. The resets at the end
// clear the captured boxes and popups for later tests.
TEST(Utf8, CheckedConversionReportsFailure) {
    znProgram program = {};
    zn_core.developer_mode = 1;
    zn_core.bound_program = &program;
    ZNI_RecordMainThread();
    Win32Test_CaptureMessageBoxes(true);
    Win32Test_ScriptMessageBoxAnswer(IDOK);

    uint32_t* out = Utf8ToUtf32Checked("ok", 0);
    ASSERT_NE(out, nullptr);
    free(out);
    EXPECT_TRUE(Win32Test_MessageBoxes().empty());

    EXPECT_EQ(Utf8ToUtf32Checked(nullptr, 0), nullptr);
    std::vector<Win32TestMessageBox> boxes = Win32Test_MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "error converting (null)\n");
    EXPECT_EQ(boxes[0].caption, "ZANTH Error");
    Win32Test_Reset();
    CoreTest_ResetPopups();
}

// --- ByteBuffer -------------------------------------------------------------------------------

TEST(ByteBufferTest, GrowsByDoublingAndStaysTerminated) {
    // Growing from 512 to fit 600 bytes plus a terminator doubles the capacity once to 1024. The
    // byte after size is always kept at 0, so data reads as C text.
    ByteBuffer b;
    ASSERT_TRUE(ByteBufferInit(&b, 512));
    std::string bytes(600, 'q');
    EXPECT_TRUE(ByteBufferAppend(&b, bytes.data(), 600));
    EXPECT_EQ(b.size, 600);
    EXPECT_EQ(b.capacity, 1024);
    EXPECT_EQ(b.data[600], '\0');
    EXPECT_EQ(std::string(b.data), bytes);
    EXPECT_TRUE(ByteBufferAppend(&b, "xy", 2));
    EXPECT_STREQ(b.data + 600, "xy");
    ByteBufferFree(&b);
    EXPECT_EQ(b.data, nullptr);

    ByteBuffer empty = {0, 0, nullptr};  // capacity 0 doubles from 1
    // A buffer with no storage allocates on its first append; here it ends with capacity 8.
    EXPECT_TRUE(ByteBufferAppend(&empty, "abc", 3));
    EXPECT_EQ(empty.capacity, 8);
    EXPECT_STREQ(empty.data, "abc");
    ByteBufferFree(&empty);
}

// Every refused append leaves size, capacity, data and the stored bytes exactly as they were. The
// limit check comes before any allocation, so data still points at the 16-byte storage.
TEST(ByteBufferTest, RefusesWhatWouldOverflow) {
    char storage[16] = "held";
    // A buffer claiming to be near the 32-bit limit: nothing may be allocated or written.
    ByteBuffer b = {INT32_MAX - 100, 512, storage};
    std::string chunk(200, 'z');
    EXPECT_FALSE(ByteBufferAppend(&b, chunk.data(), 100));  // size + n + 1 reaches INT32_MAX
    EXPECT_FALSE(ByteBufferAppend(&b, chunk.data(), 200));
    // A negative length is refused outright, as is a null source with a positive length.
    EXPECT_FALSE(ByteBufferAppend(&b, chunk.data(), -1));
    EXPECT_EQ(b.size, INT32_MAX - 100);
    EXPECT_EQ(b.capacity, 512);
    EXPECT_EQ(b.data, storage);
    EXPECT_STREQ(storage, "held");

    ByteBuffer small;
    ASSERT_TRUE(ByteBufferInit(&small, 4));
    EXPECT_FALSE(ByteBufferAppend(&small, nullptr, 3));
    EXPECT_FALSE(ByteBufferAppend(&small, "x", -3));
    EXPECT_EQ(small.size, 0);
    EXPECT_EQ(small.capacity, 4);
    ByteBufferFree(&small);
}

}  // namespace
