// Advertisement simulation: the ADS_ extension calls keep one current ad, which developer mode
// draws as a green placeholder box over the program where the real service would show it.
// Main thread only.
#include <cstdlib>

#include "core/core.h"
#include "font/font.h"
#include "platform/platform_sim.h"
#include "platform/platform_sim_internal.h"
#include "render/render.h"
#include "zanth.h"

namespace {

// One ad as the simulation keeps it. name is heap-owned (made by StrDup, released with free in
// ReplaceAd). x, y, width and height give the drawn box. fullscreen marks the ad that a left click
// closes and that ADS_IsShowingFullscreenAd reports.
struct znAd {
    char* name;
    float x, y;
    int32_t width, height;
    uint8_t fullscreen;
};

// The only ad. Each show replaces it, and while it is null nothing is drawn.
znAd* current_ad = nullptr;

// Frees the previous ad's name with free and the ad itself with delete before taking the new one.
// Passing null just clears the current ad.
void ReplaceAd(znAd* ad) {
    if (current_ad) {
        free(current_ad->name);
        delete current_ad;
    }
    current_ad = ad;
}

// "x,y,width,height,name": missing numbers are 0, a missing name empty.
znAd* BannerAd(const char* argument) {
    // 1023 bytes, the most ZNI_ArgumentItem writes (1022 characters plus the terminator).
    char item[1023];
    int32_t numbers[4];
    // Example: "10,20,300,50,top" gives x 10, y 20, a 300x50 box and the name "top". With "5,6"
    // the items 2 and 3 come back empty and read as 0. A null argument leaves every item empty.
    for (int i = 0; i < 4; i++) {
        ZNI_ArgumentItem(argument, ',', i, item);
        numbers[i] = ZNI_ReadArgumentInt(item);
    }
    ZNI_ArgumentItem(argument, ',', 4, item);
    return new znAd{StrDup(item),
                    static_cast<float>(numbers[0]),
                    static_cast<float>(numbers[1]),
                    numbers[2],
                    numbers[3],
                    0};
}

// Covers the program's area inset by 10 pixels on each side, so an 800x600 program gets a 780x580
// box at (10,10). Without a program the size is -20x-20.
znAd* FullscreenAd(const char* argument) {
    const znProgram* program = zn_shared.program;
    const int32_t width = program ? program->parameters.width : 0;
    const int32_t height = program ? program->parameters.height : 0;
    return new znAd{StrDup(argument), 10, 10, width - 20, height - 20, 1};
}

}  // namespace

// Null for names without the ADS_ prefix and for unknown ADS_ names. ADS_IsShowingFullscreenAd is
// answered before the log line, so polling it writes nothing to the log.
const char* ZNI_AdsExtension(const char* name, const char* argument) {
    if (!name || !StrStartsWith(name, "ADS_")) return nullptr;
    if (StrEquals(name, "ADS_IsShowingFullscreenAd"))
        return current_ad && current_ad->fullscreen ? "YES" : nullptr;
    ZN_LogEx(ZN_LOG_INFO, "ADS Ext: %s (%s)", name, argument ? argument : "(null)");
    // Preloading and ADS_HasAd always succeed; no ad is stored until a show call.
    if (StrEquals(name, "ADS_PreloadAd") || StrEquals(name, "ADS_PreloadFullscreenAd")) return "OK";
    if (StrEquals(name, "ADS_HasAd")) return "YES";
    if (StrEquals(name, "ADS_ShowAd")) {
        ReplaceAd(BannerAd(argument));
        return "OK";
    }
    if (StrEquals(name, "ADS_ShowFullscreenAd")) {
        ReplaceAd(FullscreenAd(argument));
        return "OK";
    }
    if (StrEquals(name, "ADS_HideAd")) {
        ReplaceAd(nullptr);
        return "OK";
    }
    return nullptr;
}

// Draws the current ad over what is already on screen, in a green box with a white outline and a
// centred label such as "Ad 300x50 'top'". A fullscreen ad that is closed is not drawn in that
// frame.
void ZNI_DrawSimulatedAds() {
    znInterface* e = zn_shared.engine;
    if (!current_ad || !e) return;
    e->SetBlendMode(0);
    // The consuming read: the click that closes a fullscreen ad does not reach the program twice.
    if (e->GetKey(ZN_MOUSE_BUTTON_LEFT) != 0 && current_ad->fullscreen) {
        ReplaceAd(nullptr);
        return;
    }
    const znAd& ad = *current_ad;
    e->SetColor(0, 0.6f, 0);
    e->FillRectangle(ad.x, ad.y, static_cast<float>(ad.width), static_cast<float>(ad.height));
    e->SetColor(1, 1, 1);
    DrawRectangleOutline(ad.x, ad.y, static_cast<float>(ad.width), static_cast<float>(ad.height));
    e->SetTextAlignment(12);
    e->DrawText(ZNI_GetFontInUse(0), ad.x + static_cast<float>(ad.width) * 0.5f,
                ad.y + static_cast<float>(ad.height) * 0.5f, "Ad %dx%d '%s'", ad.width, ad.height,
                ad.name ? ad.name : "");
    // Restores alignment 0 so later text draws are not centred.
    e->SetTextAlignment(0);
}

// Drops and frees any current ad.
void ZNI_ResetAds() {
    ReplaceAd(nullptr);
}
