// Drawing entries on the recording renderer: colours, alpha, geometry and text checks.
#include <cmath>
#include <limits>

#include "draw_fixture.h"

namespace {

// Clears the recorded calls, flushes the batch and expects exactly one DrawIndexed among the
// calls. The reference points into rec->calls, so it holds only until the next call that clears or
// appends to that vector. When no draw was recorded, it returns a static empty record so the
// caller still gets a reference.
const DrawCall& FlushOne(RecordingRenderer* rec) {
    rec->calls.clear();
    Flush();
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
    static DrawCall none;
    const DrawCall* d = rec->Last("DrawIndexed");
    return d ? *d : none;
}

// Byte 0 is the lowest byte. For example, Byte(0xFF7E0000, 3) is 0xFF and Byte(0xFF7E0000, 2) is
// 0x7E.
uint8_t Byte(uint32_t word, int index) {
    return static_cast<uint8_t>(word >> (8 * index));
}

}  // namespace

// The table shows that channels are not clamped. Each one is scaled by 255, truncated toward zero,
// and only its low byte is kept: 1.5 gives 382.5, then 382 = 0x17E, then 0x7E. -0.1 gives -25.5,
// then -25, whose low byte is 0xE7. With bgr, red lands in byte 2; without it, red lands in byte
// 0. Alpha stays 0xFF throughout.
TEST_F(DrawTest, ColourTable) {
    struct Case {
        float r, g, b;
        bool bgr;
        uint32_t word;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.5f, 0, 0, true, 0xFF7E0000u},  {-0.1f, 0, 0, true, 0xFFE70000u},
        {1.5f, 0, 0, false, 0xFF00007Eu},                                       // bytes 7E 00 00 FF
        {0, 0, 1, true, 0xFF0000FFu},     {nan, inf, -inf, true, 0xFF000000u},  // 0x80000000's low byte is 0
        {1e30f, 0, 0, true, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b << " bgr " << c.bgr);
        (c.bgr ? ZN_SetColorBGRA : ZN_SetColorRGBA)(c.r, c.g, c.b);
        EXPECT_EQ(zn_core.draw_colour_word, c.word);
        for (const znVertex& v : zn_core.draw_quad) EXPECT_EQ(v.colour, c.word);
    }
    // Alpha is clamped to 0..1 both in the stored float and in the colour word's top byte. NaN
    // passes through as a float but gives byte 0.
    ZN_SetAlpha(2);
    EXPECT_EQ(Byte(zn_core.draw_colour_word, 3), 0xFF);
    EXPECT_EQ(ZN_GetAlpha(), 1.0f);
    ZN_SetAlpha(nan);
    EXPECT_TRUE(std::isnan(ZN_GetAlpha()));
    EXPECT_EQ(Byte(zn_core.draw_colour_word, 3), 0);
    ZN_SetAlpha(-1);
    EXPECT_EQ(ZN_GetAlpha(), 0.0f);
    // GetColor returns the floats as they were given, including the unclamped 2.0. Its alpha is 0
    // because the colour setters leave alpha alone, and alpha was clamped from -1 above.
    float out[4];
    ZN_SetColorBGRA(0.25f, 0.5f, 2.0f);
    ZN_GetColor(out);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[2], 2.0f);
    EXPECT_EQ(out[3], 0.0f);
}

// At alpha 0, only FillRectangle and DrawBitmap drop their quad. The rotated, line, section and
// quad entries still draw.
TEST_F(DrawTest, AlphaZeroSkipsOnlyFillRectangleAndDrawBitmap) {
    znBitmap* b = ReadyBitmap(4, 4);
    const znVertex quad[4] = {};
    const float p0[2] = {0, 0}, p1[2] = {10, 0}, white[4] = {1, 1, 1, 1};
    ZN_SetAlpha(0);
    struct Entry {
        const char* name;
        void (*call)(znBitmap*, const znVertex*, const float*, const float*, const float*);
        bool draws;
    };
    // The lambdas capture nothing so that they convert to plain function pointers. That is why the
    // bitmap, quad and line inputs are passed in as arguments.
    const Entry entries[] = {
        {"FillRectangle",
         [](znBitmap*, const znVertex*, const float*, const float*, const float*) {
             ZN_FillRectangle(0, 0, 4, 4);
         },
         false},
        {"DrawBitmap",
         [](znBitmap* b, const znVertex*, const float*, const float*, const float*) {
             ZN_DrawBitmap(b, 0, 0);
         },
         false},
        {"DrawBitmapRotated",
         [](znBitmap* b, const znVertex*, const float*, const float*, const float*) {
             ZN_DrawBitmapRotated(b, 0, 0, 0, 1);
         },
         true},
        {"DrawBitmapLine",
         [](znBitmap* b, const znVertex*, const float* p0, const float* p1, const float* w) {
             ZN_DrawBitmapLine(b, p0, p1, 2, 2, w, w);
         },
         true},
        {"DrawBitmapSection",
         [](znBitmap* b, const znVertex*, const float*, const float*, const float*) {
             ZN_DrawBitmapSection(b, 0, 0, 0, 0, 2, 2);
         },
         true},
        {"DrawQuad",
         [](znBitmap*, const znVertex* q, const float*, const float*, const float*) {
             ZN_DrawQuad(nullptr, q);
         },
         true},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        e.call(b, quad, p0, p1, white);
        rec->calls.clear();
        Flush();
        EXPECT_EQ(rec->Count("DrawIndexed"), e.draws ? 1 : 0);
    }
}

// Vertex order is top-left, top-right, bottom-left, bottom-right. For a width of 3 centred on 10,
// the left edge is 10 - 2 = 8 and the right edge is 8 + 3 = 11, so the odd pixel falls on the
// right and bottom side. A width of 4 gives 8..12.
TEST_F(DrawTest, BitmapGeometry) {
    znBitmap* odd = ReadyBitmap(3, 3);
    ZN_DrawBitmapRotated(odd, 10, 10, 0, 1);
    const DrawCall& d = FlushOne(rec);
    ASSERT_EQ(d.vertices.size(), 4u);
    const float odd_corners[4][2] = {{8, 8}, {11, 8}, {8, 11}, {11, 11}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.vertices[i].x, odd_corners[i][0]);
        EXPECT_FLOAT_EQ(d.vertices[i].y, odd_corners[i][1]);
    }
    znBitmap* even = ReadyBitmap(4, 4);
    ZN_DrawBitmapRotated(even, 10, 10, 0, 1);
    const DrawCall& e = FlushOne(rec);
    EXPECT_FLOAT_EQ(e.vertices[0].x, 8);
    EXPECT_FLOAT_EQ(e.vertices[3].x, 12);
    EXPECT_FLOAT_EQ(e.vertices[3].y, 12);

    // A section of an atlas frame: UVs inside the frame's rectangle.
    znBitmap* frame = ReadyBitmap(20, 10, 0.25f, 0.5f, 0.75f, 1.0f);
    // The section runs from (5, 2) to (15, 8), placed at (100, 50), which gives corner (110, 56).
    // Its relative UVs are 5/20 = 0.25, 2/10 = 0.2, 15/20 = 0.75 and 8/10 = 0.8, each scaled by
    // the frame's 0.5 span and offset by the frame's u0 of 0.25 and v0 of 0.5.
    ZN_DrawBitmapSection(frame, 100, 50, 5, 2, 15, 8);
    const DrawCall& s = FlushOne(rec);
    EXPECT_FLOAT_EQ(s.vertices[3].x, 110);
    EXPECT_FLOAT_EQ(s.vertices[3].y, 56);
    EXPECT_NEAR(s.vertices[0].u, 0.25f + 0.25f * 0.5f, 1e-6);
    EXPECT_NEAR(s.vertices[0].v, 0.5f + 0.2f * 0.5f, 1e-6);
    EXPECT_NEAR(s.vertices[3].u, 0.25f + 0.75f * 0.5f, 1e-6);
    EXPECT_NEAR(s.vertices[3].v, 0.5f + 0.8f * 0.5f, 1e-6);

    // DrawQuad: relative UVs land in the atlas rectangle.
    const znVertex q[4] = {{0, 0, 0.5f, 0xFF0000FFu, 0, 0},
                           {1, 0, 0.5f, 0xFF0000FFu, 1, 0},
                           {0, 1, 0.5f, 0xFF0000FFu, 0, 1},
                           {1, 1, 0.5f, 0xFF0000FFu, 1, 1}};
    // Relative UVs of 0..1 map to the frame's rectangle, 0.25..0.75 across and 0.5..1.0 down.
    ZN_DrawQuad(frame, q);
    const DrawCall& dq = FlushOne(rec);
    EXPECT_FLOAT_EQ(dq.vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(dq.vertices[3].u, 0.75f);
    EXPECT_FLOAT_EQ(dq.vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(dq.vertices[3].v, 1.0f);
    EXPECT_EQ(dq.vertices[0].colour, 0xFF0000FFu);  // BGRA renderer: as given

    // A renderer that reads R, G, B, A gets bytes 0 and 2 swapped.
    zn_core.bgr_vertex_colors = 0;
    ZN_DrawQuad(nullptr, q);
    EXPECT_EQ(FlushOne(rec).vertices[0].colour, 0xFFFF0000u);
}

// The line runs straight down, so its widths of 2 at the start and 4 at the end show as x spans.
// The start colour goes to vertices 0 and 1, and the end colour to 2 and 3. The fill afterwards
// shows that these per-corner colours stay in the shared quad.
TEST_F(DrawTest, BitmapLineColoursStayForTheNextFill) {
    znBitmap* b = ReadyBitmap(4, 4);
    const float p0[2] = {0, 0}, p1[2] = {0, 10};
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    ZN_DrawBitmapLine(b, p0, p1, 2, 4, red, blue);
    const DrawCall& line = FlushOne(rec);
    EXPECT_EQ(line.vertices[0].colour, 0xFFFF0000u);
    EXPECT_EQ(line.vertices[2].colour, 0xFF0000FFu);
    EXPECT_NEAR(std::fabs(line.vertices[0].x - line.vertices[1].x), 2.0f, 0.01f);
    EXPECT_NEAR(std::fabs(line.vertices[2].x - line.vertices[3].x), 4.0f, 0.02f);
    ZN_FillRectangle(0, 0, 5, 5);
    const DrawCall& fill = FlushOne(rec);
    EXPECT_EQ(fill.vertices[0].colour, 0xFFFF0000u);
    EXPECT_EQ(fill.vertices[3].colour, 0xFF0000FFu);
}

namespace {
// Shared with RedCallback. It is reset after the push, so only draws made from that point onward
// are counted.
int callback_runs = 0;
void RedCallback(znVertex* v, int count, void*) {
    ++callback_runs;
    for (int i = 0; i < count; ++i) v[i].colour = 0xFFFF0000u;
}
}  // namespace

// The line is read without a Flush, so it has reached the renderer by this point. It keeps the
// start colour, white, because no callback touched it. The fill runs the callback once, and its
// red reaches the renderer.
TEST_F(DrawTest, VertexCallbacksRunOnQuadsNeverOnLinesOrTriangles) {
    ZN_PushVertexCallback(RedCallback, nullptr);
    callback_runs = 0;
    const znVertex tri[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    ZN_DrawLine(0, 0, 5, 5);
    ZN_DrawTriangles(nullptr, tri, 3, idx, 3);
    EXPECT_EQ(callback_runs, 0);
    EXPECT_EQ(rec->Last("DrawLine")->vertices[0].colour, 0xFFFFFFFFu);
    ZN_FillRectangle(0, 0, 5, 5);
    EXPECT_EQ(callback_runs, 1);
    EXPECT_EQ(FlushOne(rec).vertices[0].colour, 0xFFFF0000u);
    ZN_PopVertexCallback();
}

// A null font or a zero-height font makes the draw and measure entries return 0. GetTextSize with
// a null font or null text leaves the -1 sentinels in place.
TEST_F(DrawTest, TextEntriesCheckFontAndFormat) {
    znFont font{};
    font.height = 10;
    znFont empty{};
    float w = -1, h = -1;
    EXPECT_EQ(ZN_DrawText(nullptr, 0, 0, "x"), 0.0f);
    EXPECT_EQ(ZN_DrawText(&empty, 0, 0, "x"), 0.0f);
    ZN_GetTextSize(nullptr, &w, &h, "x");
    ZN_GetTextSize(&font, &w, &h, nullptr);
    EXPECT_EQ(w, -1.0f);
    EXPECT_EQ(h, -1.0f);
    EXPECT_EQ(ZN_GetTextWidth(nullptr, "x"), 0.0f);
    EXPECT_EQ(ZN_GetTextHeight(&empty, "x"), 0.0f);

    // The format buffer holds 2047 characters and its terminator.
    std::string long_text(3000, 'a');
    ZN_DrawText(&font, 0, 0, "%s", long_text.c_str());
    EXPECT_EQ(std::string(zn_core.text_format_buffer).size(), 2047u);

    // A zero, negative or very small width is stored as 64000. Widths of 0.1 and above are kept as
    // given.
    const std::pair<float, float> wraps[] = {
        {0, 64000}, {0.05f, 64000}, {0.1f, 0.1f}, {-5, 64000}, {300, 300}};
    for (const auto& [given, stored] : wraps) {
        ZN_SetTextWrapWidth(given);
        EXPECT_EQ(zn_core.text_wrap_width, stored) << given;
    }
}

// ZNI_ResetDrawState brings the colour word back to opaque white even after alpha 0.25, and also
// resets the blend mode and the text scale, angle and alignment.
TEST_F(DrawTest, ResetDrawStateRestoresOpaqueWhiteAndBlendZero) {
    ZN_SetColorBGRA(1, 0, 0);
    ZN_SetAlpha(0.25f);
    ZN_SetBlendMode(3);
    ZN_SetTextTransform(2, 2, 1);
    ZN_SetTextAlignment(5);
    ZNI_ResetDrawState();
    EXPECT_EQ(zn_core.draw_colour_word, 0xFFFFFFFFu);
    EXPECT_EQ(zn_core.batch_blend_mode, 0);
    EXPECT_EQ(zn_core.text_scale_x, 1.0f);
    EXPECT_EQ(zn_core.text_angle, 0.0f);
    EXPECT_EQ(zn_core.text_alignment, 0);
}
