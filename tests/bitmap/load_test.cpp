// Loading bitmaps by name over a temporary game folder: extension probing, manifest settings
// and http:// names through the download cache against the scripted loopback server.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/core_config.h"
#include "fs/fs_data.h"
#include "fs/fs_test.h"
#include "pool_fixture.h"
#include "sys/net/net_testctl.h"
#include "tests/fixtures/image_writers.h"
#include "tests/http/http_server.h"

namespace {

namespace img = zntest::images;

// Adds manifest arrays for one case and takes them away in TearDown.
class Load : public PoolTest {
   protected:
    void TearDown() override {
        // The count is cleared before the arrays are deleted, so zn_manifest_list never points at
        // freed arrays.
        zn_manifest_list.count = 0;
        for (znDataArray* a : arrays_) delete a;
        PoolTest::TearDown();
    }
    // One manifest array of nodes {id, {param, value}...}.
    void Manifest(
        const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& nodes) {
        // Owned by arrays_ and deleted in TearDown.
        auto* array = new znDataArray;
        for (const auto& [id, params] : nodes) {
            znDataNode* node = znDataArray::AddNode(array);
            node->id = strdup(id.c_str());
            for (const auto& [name, value] : params) znDataNode::SetParam(node, name.c_str(), value.c_str());
        }
        arrays_.push_back(array);
        // Appended so ZNI_FindManifestNode can find these nodes.
        zn_manifest_list.Append(array);
    }
    std::vector<znDataArray*> arrays_;
};

TEST_F(Load, ProbingTakesTheFirstExtensionAndAMissIsTriedAgain) {
    // hero.jpg (16 wide) and hero.tga (2 wide) both exist. Width 16 and the jpg file name show the
    // jpg is tried first.
    zntest::WriteFile(res + "/hero.jpg", img::EncodeJpeg(16, 16, 3, img::Bytes(16 * 16 * 3, 90)));
    WriteTga("hero.tga", 2, 2);
    znBitmap* hero = ZN_GetBitmapEx("hero", ZN_CACHE_PIXELS_AND_LOADED);
    EXPECT_STREQ(hero->file_name, "hero.jpg");
    EXPECT_EQ(hero->state, ZN_BITMAP_DONE);
    EXPECT_EQ(hero->width, 16);
    EXPECT_EQ(hero->hw.loaded, 1);

    // A name with no file ends NOT_LOADED, with no popup and no upload attempt.
    znBitmap* ghost = ZN_GetBitmap("ghost");
    EXPECT_EQ(ghost->state, ZN_BITMAP_NOT_LOADED);
    EXPECT_TRUE(Popups().empty());
    EXPECT_FALSE(Logged("Unable to upload"));
    WriteTga("ghost.tga", 3, 1);
    // Once the file exists, changing the cache mode tries the load again.
    ZN_SetBitmapCacheMode(ghost, ZN_CACHE_PIXELS_AND_LOADED);
    EXPECT_EQ(ghost->state, ZN_BITMAP_DONE);
    EXPECT_STREQ(ghost->file_name, "ghost.tga");
    EXPECT_EQ(ghost->width, 3);
}

TEST_F(Load, AFileThatDoesNotDecodeEndsDoneWithItsPopup) {
    // Three bytes that do not decode as an image.
    zntest::WriteFile(res + "/broken.png", std::string("\x89PN", 3));
    znBitmap* b = ZN_GetBitmap("broken.png");
    EXPECT_EQ(b->state, ZN_BITMAP_DONE);
    EXPECT_EQ(b->pixels, nullptr);
    EXPECT_TRUE(PopupShown("Unable to load bitmap 'broken.png'."));
}

TEST_F(Load, ManifestSettings) {
    // The cases expect a matched node without w or h to give 32 in that dimension, and a name
    // without a node to keep the file's 4 x 2. An unknown pack_mode falls back to
    // ZN_PAD_TRANSPARENT. "ui/back" finds the node "ui/back.png".
    Manifest({{"ui/back.png", {{"w", "64"}, {"h", "48"}}},
              {"ui/wide.png", {{"w", "64"}}},
              {"ui/tight.png", {{"pack_mode", "NO_PADDING"}}},
              {"ui/expand.png", {{"pack_mode", "PAD_EXPAND"}}},
              {"ui/odd.png", {{"pack_mode", "SOMETHING"}}},
              {"ui/bare", {{"w", "7"}}}});
    struct Case {
        const char* name;
        int width, height, pack_mode;
    } cases[] = {
        {"ui/back.png", 64, 48, ZN_PAD_TRANSPARENT}, {"ui/back", 64, 48, ZN_PAD_TRANSPARENT},
        {"ui/wide.png", 64, 32, ZN_PAD_TRANSPARENT}, {"ui/tight.png", 32, 32, ZN_NO_PADDING},
        {"ui/expand.png", 32, 32, ZN_PAD_EXPAND},    {"ui/odd.png", 32, 32, ZN_PAD_TRANSPARENT},
        {"ui/bare.png", 4, 2, ZN_PAD_TRANSPARENT},  // never finds the node "ui/bare"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = c.name;
        // Names without an extension still get a .png file, so "ui/back" loads ui/back.png.
        if (file.find(".png") == std::string::npos) file += ".png";
        img::PngSpec spec;
        spec.width = 4;
        spec.height = 2;
        spec.samples = img::Bytes(4 * 2 * 4, 200);
        zntest::WriteFile(res + "/" + file, img::EncodePng(spec));
        znBitmap* b = ZN_GetBitmapEx(c.name, ZN_CACHE_PIXELS);  // the packer may change the pack mode
        EXPECT_EQ(b->width, c.width);
        EXPECT_EQ(b->height, c.height);
        // The pixel size stays the file's own, whatever drawing size the manifest gives.
        EXPECT_EQ(b->pixel_width, 4);
        EXPECT_EQ(b->pack_mode, c.pack_mode);
    }
    // Lookup is by exact id: "ui/bare" is found, but "ui/bare.png" is not.
    EXPECT_NE(ZNI_FindManifestNode("ui/bare"), nullptr);
    EXPECT_EQ(ZNI_FindManifestNode("ui/bare.png"), nullptr);
}

// ---- http:// ------------------------------------------------------------------------------

std::string Reply(const std::string& body, const std::string& type_line, size_t announced = 0) {
    // A nonzero announced length claims more bytes than the body holds. An empty type_line leaves
    // out Content-Type.
    return "HTTP/1.0 200 OK\r\n" + type_line +
           "Content-Length: " + std::to_string(announced ? announced : body.size()) + "\r\n\r\n" + body;
}

class LoadHttp : public Load {
   protected:
    void SetUp() override {
        Load::SetUp();
        NetTest_Reset();
        HttpTest_Reset();
        // A 2 x 2 PNG served as the download body.
        png_ = Png();
    }
    static std::string Png() {
        img::PngSpec spec;
        spec.width = 2;
        spec.height = 2;
        spec.samples = img::Bytes(2 * 2 * 4, 77);
        img::Bytes bytes = img::EncodePng(spec);
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code form returns an empty list when the cache folder is missing, instead of
        // throwing.
        for (const auto& entry : std::filesystem::directory_iterator(user + "/cache", ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string png_;
};

TEST_F(LoadHttp, ContentTypeNamesTheCopyAndTheCopyIsUsedAfterwards) {
    // The second host spells the field and its value in other letter cases, and both are expected
    // to work.
    for (std::string host : {"one.test", "two.test"}) {
        std::string field =
            host == "one.test" ? "Content-Type: image/png\r\n" : "content-type: IMAGE/PNG\r\n";
        SCOPED_TRACE(field);
        // Each host starts with no records and no cached copy.
        ZNI_TestResetBitmaps();
        std::filesystem::remove_all(user + "/cache");
        TestHttpServer server({Script({Send(Reply(png_, field))})});
        NetTest_MapHost(host.c_str(), "127.0.0.1", server.Port());
        std::string url = "http://" + host + "/avatar";
        znBitmap* b = ZN_GetBitmap(url.c_str());
        EXPECT_EQ(b->hw.loaded, 1);
        // The cache name is "http__", the host, the path with '/' turned to '_', and the extension
        // taken from the content type.
        EXPECT_EQ(std::string(b->file_name ? b->file_name : ""), "cache://http__" + host + "_avatar.png");
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{"http__" + host + "_avatar.png"});
        // After a reset the same URL loads from the cached copy, so the server still counts one
        // connection.
        ZNI_TestResetBitmaps();
        znBitmap* again = ZN_GetBitmap(url.c_str());
        EXPECT_EQ(again->hw.loaded, 1);
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST_F(LoadHttp, FailedDownloadsKeepNothing) {
    struct Case {
        const char* host;
        std::string reply;
        std::string line;
    } cases[] = {
        {"half.test", Reply(std::string(1024, 'x'), "Content-Type: image/png\r\n", 2048),
         "Download not complete (50% of 2.0KB done, ret -8). Not saving."},
        {"missing.test", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", "ret -3). Not saving."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestHttpServer server({Script({Send(c.reply), Close()})});
        NetTest_MapHost(c.host, "127.0.0.1", server.Port());
        ZNI_TestResetBitmaps();
        znBitmap* b = ZN_GetBitmap(("http://" + std::string(c.host) + "/a.png").c_str());
        EXPECT_EQ(b->state, ZN_BITMAP_DONE);
        EXPECT_EQ(b->hw.loaded, 0);
        EXPECT_TRUE(Logged(c.line));
        // A failed download leaves no file in the cache.
        EXPECT_TRUE(CacheFiles().empty());
    }
}

TEST_F(LoadHttp, NoContentTypeAsteriskAndEncodedUrls) {
    TestHttpServer server({Script({Send(Reply(png_, ""))})});
    NetTest_MapHost("img.test", "127.0.0.1", server.Port());
    znBitmap* plain = ZN_GetBitmap("http://img.test/noext");
    EXPECT_TRUE(PopupShown("ZNI_LoadBitmapHTTP: No Content-Type defined in header"));
    // The first image is still loaded with no Content-Type, but its copy has no extension, so it
    // never decodes.
    EXPECT_EQ(plain->hw.loaded, 0);  // kept without extension: not decodable

    znBitmap* star = ZN_GetBitmap("http://img.test/a*.png");
    EXPECT_TRUE(PopupShown("Asterisk character ('*') isn't allowed in http:// url file names such as"));
    EXPECT_EQ(star->hw.loaded, 0);

    // '%' and '~' stay in the cache name, which the public file calls would refuse.
    znBitmap* spaced = ZN_GetBitmap("http://img.test/~me/my%20pic.png");
    EXPECT_EQ(spaced->hw.loaded, 1);
    // '/' becomes '_', while '~' and '%20' are kept as they are.
    EXPECT_STREQ(spaced->file_name, "cache://http__img.test_~me_my%20pic.png");
}

class LoadHttpMT : public LoadHttp {};

// A refresh on a worker whose download fails writes the record's state under its pixel lock and
// takes no other lock after that (no developer popups here); the release on the main thread
// must read the state under that lock too. The worker's end is noticed without ordering it
// before the release, as the exit notices nothing of a game thread.
TEST_F(LoadHttpMT, AReleaseReadsTheStateAFailedRefreshOnAWorkerLeftUnderItsLock) {
    TestHttpServer server({Script({Send("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"), Close()})});
    NetTest_MapHost("img.test", "127.0.0.1", server.Port());
    // Developer mode is off so no popups are raised on the worker.
    zn_core.developer_mode = 0;
    zn_core.ref_counting = 0;
    znBitmap* b = ZN_GetBitmap("http://img.test/gone.png");
    ASSERT_NE(b, nullptr);
    std::atomic<bool> refreshed{false};
    std::thread worker([&] {
        ZN_RefreshBitmap(b);
        refreshed.store(true, std::memory_order_relaxed);
    });
    while (!refreshed.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Runs on the main thread while the worker may still be running.
    ZN_ReleaseBitmap(b);
    worker.join();
    // The release cleared the record's name.
    EXPECT_EQ(b->name, nullptr);
    // One connection for the first get and one for the refresh.
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(LoadHttp, RefreshDownloadsAgain) {
    TestHttpServer server({Script({Send(Reply(png_, "Content-Type: image/png\r\n"))})});
    NetTest_MapHost("img.test", "127.0.0.1", server.Port());
    znBitmap* b = ZN_GetBitmap("http://img.test/avatar");
    ASSERT_EQ(b->hw.loaded, 1);
    ZN_RefreshBitmap(b);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(b->hw.loaded, 1);
    // After the second download the renderer holds one live texture, not one per download.
    EXPECT_EQ(rec->LiveTextures(), 1u);
}

}  // namespace
