// Saving bitmaps under rooted names: a name that would climb out of its root is refused before
// anything is resolved or written. Runs in the test process over the pool fixture's temporary
// game folder and user folder; SetUp and TearDown reset the pool.
#include "pool_fixture.h"

namespace {

using SaveNames = PoolTest;

TEST_F(SaveNames, NamesLeavingTheirRootAreRefusedAndNothingOutsideChanges) {
    ZNI_CreateImageLoader();
    znBitmap* b = ZN_CreateBitmap("shot", 2, 2, 0);
    ASSERT_NE(b, nullptr);
    // Where each climb would land: beside the user folder and beside the game folder.
    const std::string beside_user = user + "/../victim.png";
    const std::string beside_game = res + "/../victim.png";
    zntest::WriteFile(beside_user, "keep");
    zntest::WriteFile(beside_game, "keep");
    for (const char* name : {"user://../victim.png", "user://a/../../victim.png", "res://../victim.png",
                             "user://..\\victim.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ZN_SaveBitmap(b, name, 90));
        EXPECT_TRUE(Logged(std::string("SaveImage: illegal name '") + name + "' refused."));
        EXPECT_EQ(zntest::ReadFile(beside_user).value_or(""), "keep");
        EXPECT_EQ(zntest::ReadFile(beside_game).value_or(""), "keep");
    }
    EXPECT_TRUE(ZN_SaveBitmap(b, "user://shot.png", 90));
    EXPECT_TRUE(zntest::Exists(user + "/shot.png"));
}

}  // namespace
