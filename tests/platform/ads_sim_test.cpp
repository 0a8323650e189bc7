// The advertisement simulation: ADS_ answers and log lines, and the placeholder the frame
// draws through the engine table (recorded). In-process; the fixture drops the current ad.
#include "font/font.h"
#include "platform/platform_sim.h"
#include "tests/platform/platform_fixture.h"

namespace zntest {
namespace {

class AdsSim : public Platform {
   protected:
    static std::string Ads(const char* name, const char* argument) {
        // GameCustomDialogSend takes the argument before the name; Answer turns its result into
        // the string the tests compare, "<null>" where nothing is answered.
        return Answer(GameCustomDialogSend(argument, name));
    }
    // The calls of one drawing of the placeholder.
    static std::vector<std::string> Frame() {
        // Clearing first keeps calls from earlier frames or setup out of the result.
        DrawCalls().clear();
        ZNI_DrawSimulatedAds();
        return DrawCalls();
    }
    static std::string Text(float x, float y, const std::string& text) {
        // Formats the DrawText call with the font in use at index 0 and %g coordinates, so centres
        // such as 2.5 compare as text.
        char call[2300];
        snprintf(call, sizeof call, "DrawText(%p, %g, %g, \"%s\")", static_cast<void*>(ZNI_GetFontInUse(0)),
                 x, y, text.c_str());
        return call;
    }
};

TEST_F(AdsSim, BannerDrawsABoxWithItsSizeAndName) {
    EXPECT_EQ(Ads("ADS_ShowAd", "10,20,300,50,banner"), "OK");
    EXPECT_EQ(CountLinesContaining("ADS Ext: ADS_ShowAd (10,20,300,50,banner)"), 1);
    // The box spans x 10..310 and y 20..70, so the outline's far corners are x + w and y + h; the
    // label is centred at (10 + 300 / 2, 20 + 50 / 2) = (160, 45).
    const std::vector<std::string> expected = {
        "SetBlendMode(0)",
        "GetKey(510)",
        "SetColor(0, 0.6, 0)",
        "FillRectangle(10, 20, 300, 50)",
        "SetColor(1, 1, 1)",
        "DrawLine(10, 20, 310, 20)",
        "DrawLine(10, 20, 10, 70)",
        "DrawLine(310, 20, 310, 70)",
        "DrawLine(10, 70, 310, 70)",
        "SetTextAlignment(12)",
        Text(160, 45, "Ad 300x50 'banner'"),
        "SetTextAlignment(0)",
    };
    EXPECT_EQ(Frame(), expected);
    // A held left button leaves a banner drawn, unlike a fullscreen ad.
    ScriptedKeys()[ZN_MOUSE_BUTTON_LEFT] = 1;
    EXPECT_EQ(Frame(), expected) << "a click leaves a banner";
    EXPECT_EQ(Ads("ADS_HideAd", ""), "OK");
    EXPECT_TRUE(Frame().empty());
}

TEST_F(AdsSim, MalformedArgumentsDrawZerosAndLiteralNames) {
    struct Row {
        const char* argument;
        const char* fill;
        std::string text;
    } rows[] = {
        {"5,6", "FillRectangle(5, 6, 0, 0)", Text(5, 6, "Ad 0x0 ''")},
        {nullptr, "FillRectangle(0, 0, 0, 0)", Text(0, 0, "Ad 0x0 ''")},
        {" -4, +8,x3,99999999999,%s%n", "FillRectangle(-4, 8, 0, 2.14748e+09)",
         Text(-4, 8 + 2147483647.0f * 0.5f, "Ad 0x2147483647 '%s%n'")},
        {"1,2,3,4,a,b", "FillRectangle(1, 2, 3, 4)", Text(2.5f, 4, "Ad 3x4 'a'")},
    };
    // In " -4, +8,x3,99999999999,%s%n" leading spaces and signs are accepted, "x3" reads as 0, and
    // 99999999999 becomes 2147483647, which %g prints as 2.14748e+09; the label's y is 8 +
    // 2147483647 * 0.5 in float. Names print literally, and in the last row the name ends at the
    // next comma, giving 'a' centred at (1 + 3 / 2, 2 + 4 / 2) = (2.5, 4).
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument ? row.argument : "(null)");
        EXPECT_EQ(Ads("ADS_ShowAd", row.argument), "OK");
        const std::vector<std::string> calls = Frame();
        // Every frame has the 12 calls of the banner sequence, so index 3 is the fill and 10 the
        // label.
        ASSERT_EQ(calls.size(), 12u);
        EXPECT_EQ(calls[3], row.fill);
        EXPECT_EQ(calls[10], row.text);
    }
}

TEST_F(AdsSim, FullscreenAdCoversTheProgramUntilAClick) {
    // Before any show the query answers "<null>", and the query itself writes no log line.
    EXPECT_EQ(Ads("ADS_IsShowingFullscreenAd", nullptr), "<null>");
    EXPECT_EQ(Ads("ADS_ShowFullscreenAd", "x"), "OK");
    EXPECT_EQ(Ads("ADS_IsShowingFullscreenAd", nullptr), "YES");
    EXPECT_EQ(CountLinesContaining("ADS_IsShowingFullscreenAd"), 0);
    const std::vector<std::string> calls = Frame();
    ASSERT_EQ(calls.size(), 12u);
    // A fullscreen ad fills 1004 x 748 at (10, 10), centred at (10 + 502, 10 + 374) = (512, 384).
    EXPECT_EQ(calls[3], "FillRectangle(10, 10, 1004, 748)");
    EXPECT_EQ(calls[10], Text(512, 384, "Ad 1004x748 'x'"));
    ScriptedKeys()[ZN_MOUSE_BUTTON_LEFT] = 1;
    // After GetKey(510) the clicked frame draws nothing more, and the following frame and the
    // query show the ad gone.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"SetBlendMode(0)", "GetKey(510)"}));
    EXPECT_EQ(Ads("ADS_IsShowingFullscreenAd", nullptr), "<null>");
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(Ads("ADS_ShowFullscreenAd", nullptr), "OK");
    EXPECT_EQ(Frame()[10], Text(512, 384, "Ad 1004x748 ''"));
    // Showing a banner clears the fullscreen state.
    EXPECT_EQ(Ads("ADS_ShowAd", "1,1,1,1,b"), "OK");  // replaces it
    EXPECT_EQ(Ads("ADS_IsShowingFullscreenAd", nullptr), "<null>");
}

TEST_F(AdsSim, OtherNamesAnswerAndLog) {
    struct Row {
        const char* name;
        const char* argument;
        const char* answer;
        const char* line;
    } rows[] = {
        {"ADS_PreloadAd", "a,b,c,d", "OK", "ADS Ext: ADS_PreloadAd (a,b,c,d)"},
        {"ADS_HasAd", "", "YES", "ADS Ext: ADS_HasAd ()"},
        {"ADS_PreloadFullscreenAd", "f", "OK", "ADS Ext: ADS_PreloadFullscreenAd (f)"},
        {"ADS_HideAd", nullptr, "OK", "ADS Ext: ADS_HideAd ((null))"},
        {"ADS_Unknown", "u", "<null>", "ADS Ext: ADS_Unknown (u)"},
        {"ADS_", "%s", "<null>", "ADS Ext: ADS_ (%s)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Ads(row.name, row.argument), row.answer);
        EXPECT_EQ(CountLinesContaining(row.line), 1);
    }
    // Names match case-sensitively and must begin with ADS_; the count only covers the lowercase
    // name, which left no log line.
    EXPECT_EQ(Ads("ads_HasAd", nullptr), "<null>");
    EXPECT_EQ(Ads("XADS_HasAd", nullptr), "<null>");
    EXPECT_EQ(CountLinesContaining("ads_HasAd"), 0);
}

}  // namespace
}  // namespace zntest
