// XMLReader: one table of documents and what they give, element by element or as the popup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fs/fs_xml.h"
#include "tests/data/data_test_util.h"

namespace {

using zntest::Popups;

// "name k=[v] ... /" per element; text content has the name "-".
std::string Describe(const znXmlElement* e) {
    std::string out = e->name ? e->name : "-";
    for (int i = 0; i < e->count; i++) out += std::string(" ") + e->names[i] + "=[" + e->values[i] + "]";
    if (e->closing) out += " /";
    return out;
}

struct Read {
    bool opened;
    std::vector<std::string> elements;
};

// Writes the document as t.xml and reads it to the end into a caller-supplied token buffer of
// ZN_XML_TOKEN_SIZE bytes. Reading stops when the reader turns invalid or its position reaches the
// length. The guard stops a reader that no longer advances. Null elements are skipped, not
// recorded.
Read ReadAll(const std::string& doc) {
    zntest::PutFile("t.xml", doc);
    XMLReader r;
    r.token = static_cast<char*>(malloc(ZN_XML_TOKEN_SIZE));
    Read out{r.Open(zntest::Res("t.xml").c_str()), {}};
    for (int guard = 0; out.opened && r.valid && r.position < r.length && guard < 100000; guard++) {
        znXmlElement* e = r.NextElement();
        if (e) out.elements.push_back(Describe(e));
    }
    r.Close();
    return out;
}

std::string ParseError(const char* what, int line, char c, const std::string& context) {
    char hex[8];
    // The character is shown both as itself and in lower-case hex, taken unsigned so a byte above
    // 127 prints as two digits; a space gives 20.
    snprintf(hex, sizeof(hex), "%x", static_cast<unsigned char>(c));
    return std::string("Parsing error (") + what + ") around line " + std::to_string(line) +
           " in XML 'res://t.xml'. " + "Unexpected character '" + c + "' (" + hex + ") at:\n'" + context +
           "'\n";
}

struct Row {
    std::string doc;
    std::vector<std::string> elements;
    std::vector<std::string> popups;
};

class XmlReader : public zntest::DataTest {
   protected:
    // The data is reset for each row, so popups from one document never show up in the next.
    void Check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            zntest::DataReset();
            Read got = ReadAll(row.doc);
            EXPECT_TRUE(got.opened) << row.doc;
            EXPECT_EQ(got.elements, row.elements) << row.doc;
            EXPECT_EQ(Popups(), row.popups) << row.doc;
        }
    }
};

TEST_F(XmlReader, Dialect) {
    // Spaces, tabs, CR and LF are allowed around '=', and values may be unquoted. A backslash
    // keeps the next character, so \q becomes q. &amp; is decoded once, so &amp;quot; stays
    // &quot;, while &lt; is left as written. A closing tag reads as 'a /', and text keeps its
    // spaces in a DATA attribute.
    Check({
        {"<a  b = \"1\"  >\n", {"a b=[1]"}, {}},
        {"<a b=\"1\">\n", {"a b=[1]"}, {}},
        {"<a\tb\n=\r\"1\"\n/>\n", {"a b=[1] /"}, {}},
        {"<a />", {"a /"}, {}},
        {"<a b=\"x y\"/>\n</a>", {"a b=[x y] /", "a /"}, {}},
        {"<a b=2 c=\"3\"/>\n", {"a b=[2] c=[3] /"}, {}},
        {"<a b=\"a\\\"b\"/>\n", {"a b=[a\"b] /"}, {}},
        {"<a b=\"a\\qb\" c=\"x\\\\\"/>\n", {"a b=[ab] c=[x\\] /"}, {}},
        {"<a b=\"&amp;quot;\" c=\"&quot;&lt;\"/>\n", {"a b=[&quot;] c=[\"&lt;] /"}, {}},
        {"<a b=\"<>\"/>\n", {"a b=[<>] /"}, {}},
        {"<a>  hi  </a>", {"a", "- DATA=[  hi  ]", "a /"}, {}},
        {"<x>\xC3\xA9t\xC3\xA9</x>", {"x", "- DATA=[\xC3\xA9t\xC3\xA9]", "x /"}, {}},
        {"<a b=\"1\"/>", {}, {}},  // a tag with attributes that ends the text is dropped
        {" \n\t ", {}, {}},
        {"", {}, {}},
    });
}

TEST_F(XmlReader, Comments) {
    Check({
        {"<!-- c --><a/>", {"a /"}, {}},
        {"<!--->\n<a/>", {"a /"}, {}},
        {"<!-->\n<a/>", {}, {ParseError("Comment block not ended properly.", 1, ' ', ">")}},
        {"<!-->-->\n<a/>", {"a /"}, {}},
        {"<a/>\n<!--", {"a /"}, {}},  // the check waits for the next character
        {"<a/><!-- c --><b/>", {"a /", "b /"}, {}},
        {"<a/>\n<!-- c -->hello<b/>", {"a /", "- DATA=[hello<b/>]"}, {}},
        {"<a <!-- c --> b=\"1\">\n", {"a b=[1]"}, {}},
        {"<!-- a <!- b -->",
         {},
         {ParseError("New comment block start within a comment block.", 0, '<', "- b -->")}},
        {"<a/>\n<!-- a", {"a /"}, {ParseError("Comment block not ended properly.", 1, ' ', "a")}},
    });
}

TEST_F(XmlReader, TokenErrors) {
    Check({
        {"<>", {}, {ParseError("not expecting '<' yet", 0, '>', ">")}},
        {"<<a>", {}, {ParseError("not expecting another '<'", 0, '<', "<a>")}},
        {"<a/>\n\nx>y", {"a /"}, {ParseError("not expecting '>'", 2, '>', ">y")}},
    });
    // 8191 characters of text come through whole. One more raises 'buffer overrun', and reading
    // ends after the opening a.
    std::string text(8191, 'x');
    Check({{"<a>" + text + "</a>", {"a", "- DATA=[" + text + "]", "a /"}, {}}});
    Check({{"<a>" + text + "y</a>", {"a"}, {ParseError("buffer overrun", 0, ' ', "y</a>")}}});
}

TEST_F(XmlReader, OpenRefusals) {
    zntest::PutFile("t.xml", "\xEF\xBB\xBF<a/>");
    XMLReader r;
    r.token = static_cast<char*>(malloc(ZN_XML_TOKEN_SIZE));
    // A leading UTF-8 byte order mark is refused, and the popup shows its first byte as the signed
    // value -17.
    EXPECT_FALSE(r.Open(zntest::Res("t.xml").c_str()));
    EXPECT_EQ(Popups(), std::vector<std::string>{
                            "First non-whitespace char in XML document needs to be '<'. First char "
                            "in 'res://t.xml' is #-17 '\xEF'. Note: UTF8 BOM is not supported.\n"});
    // After a refused open, NextElement returns null.
    EXPECT_EQ(r.NextElement(), nullptr);
    // A missing file, a null path and an empty path are all refused without further popups, so the
    // count stays at one.
    EXPECT_FALSE(r.Open(zntest::Res("missing.xml").c_str()));
    EXPECT_FALSE(r.Open(nullptr));
    EXPECT_FALSE(r.Open(""));
    EXPECT_EQ(Popups().size(), 1u);
    r.Close();
}

TEST_F(XmlReader, AttributeErrors) {
    std::string at = "XMLReader Parsing Error A at byte ";
    // The second number is the document's length, 12 and 11 bytes here. An attribute without a
    // value drops its element, but c is still read.
    Check({
        {"<a 1b=\"2\"/>\n", {}, {at + "11/12\n"}},
        {"<a b/>\n<c/>", {"c /"}, {at + "6/11\n"}},
    });
    std::string many = "<a";
    // With 600 attributes only the first 512 are kept, one popup names the element, and the
    // self-closing flag survives.
    for (int i = 0; i < 600; i++) many += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    zntest::DataReset();
    zntest::PutFile("t.xml", many + "/>\n");
    XMLReader r;
    r.token = static_cast<char*>(malloc(ZN_XML_TOKEN_SIZE));
    ASSERT_TRUE(r.Open(zntest::Res("t.xml").c_str()));
    znXmlElement* e = r.NextElement();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 512);
    EXPECT_STREQ(e->names[511], "k511");
    EXPECT_STREQ(e->values[511], "511");
    EXPECT_TRUE(e->closing);
    EXPECT_EQ(Popups(),
              std::vector<std::string>{"Too many blocks (512 limit) in object 'a' in xml 'res://t.xml'.\n"});
    r.Close();
}

// Reads that would leave the text or the token buffer; run under ASan.
TEST_F(XmlReader, StaysInsideBuffers) {
    std::string value(9000, 'v');
    // The 9000-character value is cut to 8185 characters, and reading resumes at c.
    Read got = ReadAll("<a b=\"" + value + "\"/>\n<c/>");
    ASSERT_EQ(got.elements.size(), 2u);
    EXPECT_EQ(got.elements[0], "a b=[" + std::string(8191 - 6, 'v') + "]");
    EXPECT_EQ(got.elements[1], "c /");

    std::string attrs = "<a";
    while (attrs.size() < 9000) attrs += " b=1";
    zntest::DataReset();
    got = ReadAll(attrs + ">\n<c/>");
    EXPECT_EQ(got.elements.back(), "c /");

    zntest::DataReset();
    got = ReadAll("<!-- first --><a/>\n<!--x--><b/>");
    EXPECT_EQ(got.elements, (std::vector<std::string>{"a /", "b /"}));
    EXPECT_TRUE(Popups().empty());

    zntest::DataReset();
    // After ReadShort(5) the open still reports success, yet only the first element comes back.
    zntest::ReadShort(5);
    got = ReadAll("<a/><b/><c/>");
    EXPECT_TRUE(got.opened);
    EXPECT_EQ(got.elements, std::vector<std::string>{"a /"});
}

}  // namespace
