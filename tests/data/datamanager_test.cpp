// DataManager: XML and CSV databases, the cache and the lookups.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fs/fs_data.h"
#include "tests/data/data_test_util.h"
#include "tests/fixtures/container_writer.h"
#include "tests/fixtures/data_docs.h"

namespace {

using zntest::Logs;
using zntest::Popups;
using zntest::PutFile;
using zntest::Res;

// Stands in for null ids, names and values, so a null value ("a=<null>") stays distinguishable
// from an empty one ("a=").
const char kNull[] = "<null>";

// "id: name=value ..." per node, kNull for null texts.
std::vector<std::string> Nodes(const znDataArray* array) {
    // Produces an empty list for a null array. Otherwise it lists parameters in stored order, with
    // repeats, which shows the id is kept as a parameter too ("n1: id=n1 x=1 x=2").
    std::vector<std::string> out;
    for (int i = 0; array && i < array->nodes.count; i++) {
        const znDataNode* n = array->nodes.data[i];
        std::string line = std::string(n->id ? n->id : kNull) + ":";
        for (int p = 0; p < n->params.count; p++) {
            const znDataParam& param = n->params.data[p];
            line += std::string(" ") + (param.name ? param.name : kNull) + "=" +
                    (param.value ? param.value : kNull);
        }
        out.push_back(line);
    }
    return out;
}

class DataManagerTest : public zntest::DataTest {
   protected:
    znDatabase* Load(const std::string& name, const std::string& bytes) {
        PutFile(name, bytes);
        return DataManager::GetDatabase(Res(name).c_str());
    }
};

const std::string kHead = zntest::XmlHead();

TEST_F(DataManagerTest, GoodXmlDocument) {
    // The duplicate x is kept in order, and GetNodeParam returns the first one, "1". DATA text
    // keeps its surrounding spaces. Loading logs exactly one summary line.
    znDatabase* db = Load("good.xml", zntest::GoodXmlDoc());
    EXPECT_TRUE(Popups().empty());
    ASSERT_EQ(db->arrays.count, 1);
    znDataArray* a = znDatabase::GetArray(db, "B");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(znDatabase::GetArray(db, "A"), nullptr);
    EXPECT_STREQ(znDataNode::GetParam(a, "kind"), "k");
    EXPECT_EQ(Nodes(a), (std::vector<std::string>{"n1: id=n1 x=1 x=2", "n2: x=3 id=n2 DATA=  some text  "}));
    EXPECT_STREQ(znDataArray::GetNodeParam(a, "n1", "x"), "1");
    EXPECT_STREQ(znDataArray::GetNodeParamAt(a, 1, "DATA"), "  some text  ");
    EXPECT_EQ(Logs(), std::vector<std::string>{"1 Arrays loaded with total 2 nodes.\n"});
}

TEST_F(DataManagerTest, BrokenXmlDocuments) {
    const std::string& head = kHead;
    // Every broken document gives an empty database whose load_error equals the last popup, and
    // the file name is still recorded. Empty and whitespace-only input report '(null)' as the
    // first tag. In the BOM row, byte 0xEF read as a signed char is 239 - 256 = -17.
    const struct {
        std::string doc;
        std::string popup;
    } rows[] = {
        {"<root>\n</root>\n",
         "DataManager: XML database needs to start with '?xml' tag, not 'root'. 'res://t.xml' is invalid."},
        {"",
         "DataManager: XML database needs to start with '?xml' tag, not '(null)'. 'res://t.xml' is invalid."},
        {"  \n ",
         "DataManager: XML database needs to start with '?xml' tag, not '(null)'. 'res://t.xml' is invalid."},
        {"<?xml version=\"1.0\"?>\n<array>\n</array>\n",
         "DataManager: XML database needs to be contained within 'root' block (not expecting 'array'). "
         "'res://t.xml' is "
         "invalid."},
        {head + "hello<array>\n</array>\n</root>\n",
         "DataManager: root/array/node structure violated. '(null)' is not 'array'. 'res://t.xml' is "
         "invalid."},
        {head + "<array>\n</array>\n</root>\n<!-- c --><x/>\n",
         "DataManager: No blocks can exist after </root>. 'res://t.xml' is invalid."},
        {head + "<array>\n<node id=\"a\"/>\n</array>\n",
         "DataManager: XML database needs to end with root block closing. 'res://t.xml' is invalid."},
        {head + "<array>\n<node id=\"a\"/>\n<array>\n<node/>\n</array>\n</array>\n</root>\n",
         "DataManager: error parsing file 'res://t.xml' after node #1 with id 'a'. Basic root/array/node "
         "structure "
         "violated."},
        {head + "<array>\n<array>\n</array>\n</root>\n",
         "DataManager: error parsing file 'res://t.xml' after node #0 with id '(null)'. Basic "
         "root/array/node "
         "structure violated."},
        {head + "<array>\n<node>\n<x/>\n</array>\n</root>\n",
         "DataManager: error parsing file 'res://t.xml' after node #1 with id '(null)'. Basic "
         "root/array/node "
         "structure violated."},
        {head + "<array>\n<item/>\n</array>\n</root>\n",
         "DataManager: in 'res://t.xml' is expecting to find two types of elements inside root: 'array' and "
         "'node'. "
         "'item' is not one of them."},
        {head + "<array>\n", "DataManager: File 'res://t.xml' ends unexpectedly. Not loaded."},
        // A file that is there but refused by the reader keeps the reader's reason, not "not found".
        {"\xEF\xBB\xBF<?xml?>",
         "First non-whitespace char in XML document needs to be '<'. First char in 'res://t.xml' is #-17 "
         "'\xEF'. Note: UTF8 BOM is not supported.\n"},
    };
    for (const auto& row : rows) {
        // Each row resets first, because otherwise the cache would hand back the first t.xml
        // database for every row.
        zntest::DataReset();
        znDatabase* db = Load("t.xml", row.doc);
        EXPECT_EQ(db->arrays.count, 0) << row.doc;
        ASSERT_FALSE(Popups().empty()) << row.doc;
        EXPECT_EQ(Popups().back(), row.popup) << row.doc;
        EXPECT_STREQ(db->load_error, row.popup.c_str()) << row.doc;
        EXPECT_STREQ(db->file_name, Res("t.xml").c_str());
    }
}

// The cache is keyed by the exact name, so T.XML and t.xml are two entries and two loads. A
// missing file is cached as an empty database and warns only once. An unknown extension warns,
// while ".x" and nullptr return empty databases without a new popup. A .dat file loads by its
// content, whether plain or container-wrapped; a wrong checksum is reported as not found.
TEST_F(DataManagerTest, CacheKeepsEveryDatabase) {
    const std::string doc = kHead + "<array id=\"x\">\n</array>\n</root>\n";
    znDatabase* upper = Load("T.XML", doc);
    PutFile("t.xml", doc);
    EXPECT_EQ(DataManager::GetDatabase(Res("T.XML").c_str()), upper);
    znDatabase* lower = DataManager::GetDatabase(Res("t.xml").c_str());
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower->arrays.count, 1);
    EXPECT_EQ(FsTest_DataManagerLoads(), 2);

    znDatabase* missing = DataManager::GetDatabase(Res("missing.xml").c_str());
    EXPECT_EQ(DataManager::GetDatabase(Res("missing.xml").c_str()), missing);
    EXPECT_EQ(missing->arrays.count, 0);
    EXPECT_EQ(Popups(), std::vector<std::string>{"XML Array File 'res://missing.xml' not found!\n"});

    DataManager::GetDatabase("a.txt");
    EXPECT_EQ(Popups().back(), "Unknown database file type 'a.txt'.\nSupported formats are: .csv .xml");
    size_t shown = Popups().size();
    EXPECT_EQ(DataManager::GetDatabase(".x")->arrays.count, 0);
    EXPECT_EQ(DataManager::GetDatabase(nullptr)->arrays.count, 0);
    EXPECT_EQ(Popups().size(), shown);

    EXPECT_EQ(Load("settings.dat", doc)->arrays.count, 1);
    std::vector<uint8_t> wrapped = zntest::WriteContainer(doc);
    EXPECT_EQ(Load("wrapped.dat", std::string(wrapped.begin(), wrapped.end()))->arrays.count, 1);
    std::vector<uint8_t> broken = zntest::WriteContainer(doc, {.wrong_checksum = true});
    EXPECT_EQ(Load("broken.dat", std::string(broken.begin(), broken.end()))->arrays.count, 0);
    EXPECT_EQ(Popups().back(), "XML Array File 'res://broken.dat' not found!\n");
}

TEST_F(DataManagerTest, Lookups) {
    // A CSV array has a null id, so GetArray with nullptr finds it. Null databases, null names and
    // out-of-range indexes give nullptr.
    znDatabase* db = Load("t.csv", "a;b\n1;2\n");
    znDataArray* a = znDatabase::GetArray(db, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(znDatabase::GetArray(db, "x"), nullptr);
    EXPECT_EQ(znDatabase::GetArray(nullptr, nullptr), nullptr);
    EXPECT_EQ(znDataArray::GetNode(a, nullptr), nullptr);
    EXPECT_EQ(znDataArray::GetNodeAt(a, -1), nullptr);
    EXPECT_EQ(znDataArray::GetNodeAt(a, 1), nullptr);
    znDataNode* n = znDataArray::GetNodeAt(a, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(znDataNode::GetParam(n, nullptr), nullptr);
    // A null value does not change an existing key. A non-null value replaces the old one in
    // place. A new key is appended even with a null value, and a null name is ignored.
    znDataNode::SetParam(n, "a", nullptr);
    EXPECT_STREQ(znDataNode::GetParam(n, "a"), "1");
    znDataNode::SetParam(n, "a", "9");
    znDataNode::SetParam(n, "c", nullptr);
    znDataNode::SetParam(n, nullptr, "z");
    EXPECT_EQ(Nodes(a), std::vector<std::string>{"<null>: a=9 b=2 c=<null>"});
}

TEST_F(DataManagerTest, CsvTable) {
    const std::string a5000(5000, 'q');
    const struct {
        std::string csv;
        std::vector<std::string> nodes;
    } rows[] = {
        {"a;b\n1;2\n3;4\n", {"<null>: a=1 b=2", "<null>: a=3 b=4"}},
        {"a;b\r\n1;2\r\n3;4\r\n", {"<null>: a=1 b=2", "<null>: a=3 b=4"}},
        {"a;b\n1;2;3\n", {"<null>: a=1 b=2", "<null>: a=3 b=<null>"}},
        {"a;b\n1\n2\n", {"<null>: a=1 b=2"}},
        {"abc", {}},
        {"a;b", {}},
        {"", {}},
        {"a;b\n1;2", {"<null>: a=1 b=2"}},
        {"a;b\n1;", {"<null>: a=1 b=<null>"}},
        {"a;b\n;\n", {"<null>: a= b="}},
        {"a\n" + a5000 + "\n", {"<null>: a=" + std::string(4095, 'q')}},
        {"\xC3\xA9;b\n\xE2\x82\xAC;x\n", {"<null>: \xC3\xA9=\xE2\x82\xAC b=x"}},
    };
    for (const auto& row : rows) {
        zntest::DataReset();
        znDatabase* db = Load("t.csv", row.csv);
        ASSERT_EQ(db->arrays.count, 1) << row.csv;
        EXPECT_EQ(Nodes(db->arrays.data[0]), row.nodes) << row.csv;
        EXPECT_TRUE(Popups().empty());
    }
    zntest::DataReset();
    Load("t.csv", "a;b\n1;2\n3;4\n");
    EXPECT_EQ(Logs(), std::vector<std::string>{"1 CSV Arrays loaded with total 2 nodes.\n"});
    EXPECT_EQ(DataManager::GetDatabase(Res("none.csv").c_str())->arrays.count, 0);
    EXPECT_EQ(Popups(), std::vector<std::string>{"CSV Array File 'res://none.csv' not found!\n"});
}

TEST_F(DataManagerTest, CsvStopsAtShortRead) {
    // Six bytes deliver only "a;b\n1;", so the single node gets a=1 and b stays null.
    zntest::ReadShort(6);
    znDatabase* db = Load("t.csv", "a;b\n1;2\n3;4\n");
    ASSERT_EQ(db->arrays.count, 1);
    EXPECT_EQ(Nodes(db->arrays.data[0]), std::vector<std::string>{"<null>: a=1 b=<null>"});
}

class DataManagerMT : public zntest::DataTest {};

TEST_F(DataManagerMT, OneDatabaseAndOneReadPerName) {
    const std::string doc = kHead + "<array id=\"x\">\n<node id=\"n\"/>\n</array>\n</root>\n";
    const char* names[] = {"a.xml", "b.xml", "c.csv"};
    for (const char* n : names) PutFile(n, doc);
    PutFile("c.csv", "a;b\n1;2\n");
    // Eight threads each request all three names, starting at a different one ((i + t) % 3). All
    // threads must get the same pointers from only three loads in total. c.csv is overwritten with
    // CSV before the threads start.
    znDatabase* got[8][3] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; i++) {
                int which = (i + t) % 3;
                got[t][which] = DataManager::GetDatabase(Res(names[which]).c_str());
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 1; t < 8; t++)
        for (int i = 0; i < 3; i++) EXPECT_EQ(got[t][i], got[0][i]);
    EXPECT_EQ(FsTest_DataManagerLoads(), 3);
    EXPECT_EQ(znDataArray::GetNodeParam(znDatabase::GetArray(got[0][0], "x"), "n", "id"), std::string("n"));
}

}  // namespace
