// Stacks, render states and the shader table on the recording renderer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "core/core_math.h"
#include "core/core_thread.h"
#include "draw_fixture.h"
#include "render/render_internal.h"
#include "render/render_test.h"

namespace {

// Fills m as a row-major 4x4 matrix whose translation sits in elements 3 and 7, the layout Apply
// reads.
void Translation(float m[16], float x, float y) {
    const float t[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, t, sizeof(t));
}

// Maps (x, y, 0, 1) through the first two rows of a row-major matrix, so the result is the 2D
// point the transform gives.
void Apply(const float m[16], float x, float y, float* ox, float* oy) {
    *ox = m[0] * x + m[1] * y + m[3];
    *oy = m[4] * x + m[5] * y + m[7];
}

// Keeps, in recorded order, only the calls that set or reset the clip; rfind with position 0 is a
// prefix test.
std::vector<std::string> ClipOps(RecordingRenderer* rec) {
    std::vector<std::string> out;
    for (const DrawCall& c : rec->calls)
        if (c.op.rfind("SetClipRect", 0) == 0 || c.op == "ResetClipRect") out.push_back(c.op);
    return out;
}

}  // namespace

// Pushes compose so that the later push acts on the point first: (1,1) scaled by s gives (2,3),
// then translated by t gives (12,23).
TEST_F(DrawTest, TransformStack) {
    float t[16], s[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Translation(t, 10, 20);
    ZN_PushTransform(t);
    ZN_PushTransform(s);
    float m[16], x, y;
    ZN_GetTransform(m);
    Apply(m, 1, 1, &x, &y);
    EXPECT_FLOAT_EQ(x, 12);
    EXPECT_FLOAT_EQ(y, 23);
    // The renderer is handed the same composed matrix, so both paths give (12,23).
    Apply(rec->Last("SetWorldTransform")->matrix, 1, 1, &x, &y);
    EXPECT_FLOAT_EQ(x, 12);
    EXPECT_FLOAT_EQ(y, 23);

    // A null push yields identity at that level rather than composing with t and s, so m[0] is 1
    // and not 2, and m[3] is 0 and not 10.
    ZN_PushTransform(nullptr);
    ZN_GetTransform(m);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[0], 1.0f);
    while (zn_core.transform_depth >= 0) ZN_PopTransform();

    // The 33rd push is ignored; the next pop removes the 32nd.
    for (int i = 0; i < 31; ++i) ZN_PushTransform(nullptr);
    // With 31 identity entries below it, this is the 32nd push, which fills the stack.
    Translation(t, 100, 0);
    ZN_PushTransform(t);
    Translation(t, 5, 0);
    ZN_PushTransform(t);
    ZN_GetTransform(m);
    // 100 and not 105 shows that the 5-unit translation never landed.
    EXPECT_EQ(m[3], 100.0f);
    EXPECT_EQ(zn_core.transform_depth, 31);
    ZN_PopTransform();
    ZN_GetTransform(m);
    // The level below the removed 32nd is one of the null pushes, so the translation returns to 0
    // and the depth to 30.
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(zn_core.transform_depth, 30);
    while (zn_core.transform_depth >= 0) ZN_PopTransform();
    // Balanced pops raise nothing; only the pop at depth -1 below raises the popup.
    EXPECT_TRUE(g_table.popups.empty());
    ZN_PopTransform();
    EXPECT_TRUE(PopupsHave("1|Calling ZN_PopTransform() too many times! Check your code!"));
}

TEST_F(DrawTest, ProjectionStackAndDefaultProjection) {
    float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ZN_PushProjectionTransform(m);
    ZN_PushProjectionTransform(m);
    float out[16];
    ZN_GetProjectionTransform(out);
    // Projection pushes replace rather than compose: after two pushes of m the top is exactly m,
    // not m times m.
    EXPECT_EQ(std::memcmp(out, m, sizeof(m)), 0);
    ZN_PopProjectionTransform();
    ZN_PopProjectionTransform();
    ZN_GetProjectionTransform(out);

    float p[16], o[16], expected[16];
    // With the stack emptied, the projection falls back to perspective times an orthographic of
    // the fixture's 800x600 screen.
    MatrixPerspective(p, zn_core.perspective_distance, zn_core.perspective_near, zn_core.perspective_far);
    MatrixOrthographic(o, 800, 600, 0, 0);
    MatrixMultiply(expected, p, o);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;

    // A render target's texture size replaces the screen's.
    znBitmap* target = ReadyBitmap(64, 32);
    ZN_PushRenderTarget(target);
    MatrixOrthographic(o, 64, 32, 0, 0);
    MatrixMultiply(expected, p, o);
    // The default projection is recomputed on each call, so it follows the bound target.
    const float* d = ZNI_GetDefaultProjection();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(d[i], expected[i]) << i;
    // A released target (texture size 0) counts as the screen: never a zero-size projection.
    target->hw.texture_width = target->hw.texture_height = 0;
    d = ZNI_GetDefaultProjection();
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(d[i])) << i;
    ZN_PopRenderTarget();

    // An empty depth range keeps every value finite.
    ZN_SetPerspective(0, 1, 0);
    d = ZNI_GetDefaultProjection();
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(d[i])) << i;
    // Both pushes were already popped, so this pop underflows.
    ZN_PopProjectionTransform();
    EXPECT_TRUE(PopupsHave("1|Calling ZN_PopProjectionTransform() too many times! Check your code!"));
}

TEST_F(DrawTest, ScissorTable) {
    ZN_PushScissorRectangle(10, 10, 100, 100);
    ZN_PushScissorRectangle(50, 50, 100, 100);
    // Pushes intersect with the parent: x 10..110 meets 50..150, giving 50..110, written as x y w
    // h = 50 50 60 60.
    EXPECT_EQ(ClipOps(rec).back(), "SetClipRect 50 50 60 60");

    // A disjoint rectangle pushes an empty entry and keeps the parent's clip.
    rec->calls.clear();
    ZN_PushScissorRectangle(500, 500, 10, 10);
    EXPECT_TRUE(ClipOps(rec).empty());
    // This pops the disjoint entry and the next pops the second rectangle; the recorded calls are
    // cleared only afterwards, so only the last pop's reset is checked.
    ZN_PopScissorRectangle();
    ZN_PopScissorRectangle();
    rec->calls.clear();
    ZN_PopScissorRectangle();
    EXPECT_EQ(ClipOps(rec), std::vector<std::string>{"ResetClipRect"});
    ZN_PopScissorRectangle();
    EXPECT_TRUE(
        PopupsHave("2|ZN_PopScissorRectangle: too many pop operations called! Make sure only one pop is "
                   "called per each push each frame."));
    // The failed pop leaves the top at -1 instead of going negative.
    EXPECT_EQ(zn_core.scissor_top, -1);

    // Autoscale 2 with offset (10, 0).
    zn_core.autoscale = 1;
    zn_core.scale_x = zn_core.scale_y = 2;
    zn_core.offset_x = 10;
    EXPECT_TRUE(ZN_SetScissorRectangle(5, 5, 10, 10));
    // Scale 2 plus offset (10, 0): x = 5*2+10 = 20, y = 5*2 = 10, width and height 10*2 = 20.
    EXPECT_EQ(ClipOps(rec).back(), "SetClipRect 20 10 20 20");
    zn_core.autoscale = 0;

    // The zoom maps every rectangle but the exact full screen.
    ASSERT_TRUE(ZNI_SetOverlayZoom(0.5f));
    ZN_SetScissorRectangle(0, 0, 800, 600);
    EXPECT_EQ(ClipOps(rec).back(), "SetClipRect 0 0 800 600");
    ZN_SetScissorRectangle(0, 0, 100, 100);
    // Zoom 0.5 about the 800x600 centre: x = 400 + (0-400)*0.5 = 200, y = 300 + (0-300)*0.5 = 150,
    // and size 100*0.5 = 50.
    EXPECT_EQ(ClipOps(rec).back(), "SetClipRect 200 150 50 50");
    ASSERT_TRUE(ZNI_SetOverlayZoom(1));

    // 33 pushes: the last gives the overflow popup.
    for (int i = 0; i < 33; ++i) ZN_PushScissorRectangle(0, 0, 10, 10);
    EXPECT_TRUE(
        PopupsHave("2|ZN_PushScissorRectangle: scissor rectangle stack overflow (32): make sure each push "
                   "operation matches pop in each frame."));
    // Top 31 means 32 entries kept; the 33rd was refused.
    EXPECT_EQ(zn_core.scissor_top, 31);
    // Emptied by assignment so that no pops, and no popups, follow.
    zn_core.scissor_top = -1;

    // A worker's pop leaves the main thread's stack alone.
    ZN_PushScissorRectangle(0, 0, 10, 10);
    std::thread([] { ZN_PopScissorRectangle(); }).join();
    // The main thread's single entry survives the worker's pop.
    EXPECT_EQ(zn_core.scissor_top, 0);
    zn_core.scissor_top = -1;

    // Extreme sizes stay within int arithmetic.
    ZN_PushScissorRectangle(INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    ZN_PushScissorRectangle(-5, -5, INT_MAX, INT_MAX);
    ZN_SetScissorRectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // The two entries pushed above are dropped by assignment, then the device clip is reset.
    zn_core.scissor_top = -1;
    ZN_ResetScissorRectangle();
}

// A worker's push or pop of any stack, balanced or not, on an empty or a full stack, changes
// nothing and raises only the thread popup.
TEST_F(DrawTest, WorkerStackCallsChangeNothing) {
    zn_core.developer_mode = 1;
    // Captureless lambdas convert to the plain function pointer, which std::thread can run.
    struct Case {
        const char* name;
        void (*call)();
    } cases[] = {
        {"transform", [] { ZN_PushTransform(nullptr), ZN_PopTransform(); }},
        {"transform pop", [] { ZN_PopTransform(); }},
        {"projection", [] { ZN_PushProjectionTransform(nullptr), ZN_PopProjectionTransform(); }},
        {"projection pop", [] { ZN_PopProjectionTransform(); }},
        {"scissor", [] { ZN_PushScissorRectangle(1, 2, 3, 4), ZN_PopScissorRectangle(); }},
        {"scissor pop", [] { ZN_PopScissorRectangle(); }},
        {"render target", [] { ZN_PushRenderTarget(nullptr), ZN_PopRenderTarget(); }},
        {"render target pop", [] { ZN_PopRenderTarget(); }},
        {"vertex callback", [] { ZN_PushVertexCallback(nullptr, nullptr), ZN_PopVertexCallback(); }},
        {"vertex callback pop", [] { ZN_PopVertexCallback(); }},
    };
    for (bool full : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (full ? " (full)" : " (empty)"));
            const int top = full ? 31 : -1;
            zn_core.transform_depth = zn_core.projection_top = zn_core.scissor_top = top;
            // The vertex callback stack holds 16 entries, so 15 is its full top, as
            // VertexCallbackStack also shows.
            zn_core.vertex_callback_top = full ? 15 : -1;
            zn_core.vertex_callback_first = 0;
            // The render target count is read rather than set, and must come back unchanged.
            const int targets = zn_core.render_target_stack.count;
            g_table.popups.clear();
            rec->calls.clear();
            // Joined before the checks, so every change the worker could make is already visible.
            std::thread(c.call).join();
            EXPECT_EQ(zn_core.transform_depth, top);
            EXPECT_EQ(zn_core.projection_top, top);
            EXPECT_EQ(zn_core.scissor_top, top);
            EXPECT_EQ(zn_core.vertex_callback_top, full ? 15 : -1);
            EXPECT_EQ(zn_core.vertex_callback_first, 0);
            EXPECT_EQ(zn_core.render_target_stack.count, targets);
            EXPECT_TRUE(rec->calls.empty());
            // At least one popup must appear, and the loop below requires each of them to be the
            // thread popup.
            ASSERT_FALSE(g_table.popups.empty());
            for (const std::string& p : g_table.popups)
                EXPECT_EQ(p, "1|Call to Flush from non-renderer thread.");
        }
    }
    // Leaves every stack empty after the last full case set them to 31 and 15.
    zn_core.transform_depth = zn_core.projection_top = zn_core.scissor_top = zn_core.vertex_callback_top = -1;
}

TEST_F(DrawTest, OffScreenScissorDrawsNothingUntilPopped) {
    const znVertex tri[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    // The device answers false for any partial rectangle, yet clips to it.
    rec->clip_answer = false;
    ZN_PushScissorRectangle(700, 500, 200, 200);
    // The rectangle runs past the 800x600 screen yet reaches the device whole.
    EXPECT_EQ(ClipOps(rec), std::vector<std::string>{"SetClipRect 700 500 200 200"});
    rec->calls.clear();
    // Inside the parent (700..900, 500..700) but wholly off screen, so no clip is set and the
    // parent's clip stays in force.
    ZN_PushScissorRectangle(850, 650, 20, 20);
    for (const DrawCall& c : rec->calls) EXPECT_NE(c.op.rfind("SetClipRect", 0), 0u) << c.op;
    // x from -100 to -50 is off screen, so the call answers false.
    EXPECT_FALSE(ZN_SetScissorRectangle(-100, 10, 50, 10));
    rec->calls.clear();
    ZN_FillRectangle(0, 0, 10, 10);
    Flush();
    ZN_DrawLine(0, 0, 5, 5);
    ZN_DrawTriangles(nullptr, tri, 3, idx, 3);
    ZN_ClearScreen(1, 0, 0);
    ZN_ClearDepth(1);
    // While an off-screen rectangle is on top, fills, lines, triangles and both clears record
    // nothing.
    EXPECT_EQ(rec->Count("Draw"), 0);
    EXPECT_EQ(rec->Count("Clear"), 0);
    ZN_PopScissorRectangle();  // back to the parent's clip
    ZN_FillRectangle(0, 0, 10, 10);
    Flush();
    ZN_ClearScreen(1, 0, 0);
    // The fill drawn after the pop flushes as one indexed draw, and the clear is recorded.
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
    EXPECT_EQ(rec->Count("Clear"), 1);
}

TEST_F(DrawTest, RenderTargetStack) {
    znBitmap* b = ReadyBitmap(32, 32);
    ASSERT_TRUE(ZNI_SetOverlayZoom(0.5f));
    float t[16];
    Translation(t, 7, 0);
    ZN_PushTransform(t);
    rec->calls.clear();
    ZN_PushRenderTarget(b);
    EXPECT_EQ(rec->Count("SetRenderTarget"), 1);
    // Binding a target sets the zoom to 1 and puts an identity transform on top; popping restores
    // the 0.5 zoom and the program's 7-unit translation.
    EXPECT_EQ(zn_core.overlay_zoom, 1.0f);
    EXPECT_EQ(ZN_GetRenderTarget(), b);
    float m[16];
    ZN_GetTransform(m);
    EXPECT_EQ(m[3], 0.0f);
    ZN_PopRenderTarget();
    EXPECT_EQ(zn_core.overlay_zoom, 0.5f);
    ZN_GetTransform(m);
    EXPECT_EQ(m[3], 7.0f);
    // Null stands for the screen once the stack is popped.
    EXPECT_EQ(ZN_GetRenderTarget(), nullptr);
    ZN_PopRenderTarget();
    EXPECT_TRUE(
        PopupsHave("1|PopRenderTarget: Render Target Stack is empty! You're calling PopRenderTarget() too "
                   "many times. Make sure you're calling same amount of PushRenderTarget and PopRenderTarget "
                   "calls during a render frame."));
    ZN_PopTransform();

    // On a full transform stack the switch pushes nothing and pops none of the program's.
    for (int i = 0; i < 32; ++i) {
        Translation(t, static_cast<float>(i), 0);
        ZN_PushTransform(i == 0 ? t : nullptr);
    }
    ZN_PushRenderTarget(b);
    ZN_PopRenderTarget();
    // The switch's own transform push was refused, so its pop must not remove the program's 32nd
    // entry.
    EXPECT_EQ(zn_core.transform_depth, 31);

    // A device reset inside a pair: the stack stays balanced and the zoom comes back.
    while (zn_core.transform_depth >= 0) ZN_PopTransform();
    g_table.popups.clear();
    ZN_PushRenderTarget(b);
    // Losing the target restores the zoom and drops the switch's transform, while the target entry
    // itself stays until the pop.
    ZNI_RenderTargetLostToScreen();
    EXPECT_EQ(zn_core.overlay_zoom, 0.5f);
    EXPECT_EQ(zn_core.transform_depth, -1);
    ZN_PopRenderTarget();
    EXPECT_EQ(zn_core.render_target_stack.count, 1);
    EXPECT_EQ(zn_core.transform_depth, -1);
    // The later pop raises no underflow popup, though the device reset ran between push and pop.
    EXPECT_TRUE(g_table.popups.empty());
}

namespace {
// Records which callback ran, and in what order: 1 for A, 2 for B.
std::vector<int> runs;
void CallbackA(znVertex*, int, void*) {
    runs.push_back(1);
}
void CallbackB(znVertex*, int, void*) {
    runs.push_back(2);
}
}  // namespace

TEST_F(DrawTest, VertexCallbackStack) {
    znVertex v[4] = {};
    ZN_PushVertexCallback(CallbackA, nullptr);
    ZN_PushVertexCallback(nullptr, nullptr);
    ZN_PushVertexCallback(CallbackB, nullptr);
    runs.clear();
    ZNI_RunVertexCallbacks(v, 4);
    // Only the top entry runs: with A, null and B pushed, only B's 2 appears.
    EXPECT_EQ(runs, std::vector<int>{2});
    // A lies below the top, so removing it answers false; B at the top is removed.
    EXPECT_FALSE(ZN_RemoveVertexCallback(CallbackA, nullptr));
    EXPECT_TRUE(ZN_RemoveVertexCallback(CallbackB, nullptr));
    ZN_PushVertexCallback(CallbackB, nullptr);
    ZN_PopVertexCallback();
    ZN_PopVertexCallback();
    runs.clear();
    ZNI_RunVertexCallbacks(v, 4);
    // The push of B and the two pops leave A on top, so only A runs.
    EXPECT_EQ(runs, std::vector<int>{1});
    for (int i = 0; i < 20; ++i) ZN_PushVertexCallback(CallbackB, nullptr);
    // A is already at index 0 and 20 more pushes cap at 16 entries.
    EXPECT_EQ(zn_core.vertex_callback_top, 15);
}

TEST_F(DrawTest, RenderStates) {
    struct Case {
        float n, d, f;
        float sn, sd, sf;
    };
    const float nan = std::nanf("");
    // Each row gives near, distance and far, then the stored values: NaN and 0 become 0.1, and a
    // far below near is raised to near (3, 1, 2 stores far 3).
    const Case cases[] = {
        {0, 1, 0, 0.1f, 1, 0.1f},
        {0.1f, 2, 5, 0.1f, 2, 5},
        {nan, 1, nan, 0.1f, 1, 0.1f},
        {3, 1, 2, 3, 1, 3},
    };
    for (const Case& c : cases) {
        ZN_SetPerspective(c.n, c.d, c.f);
        EXPECT_EQ(zn_core.perspective_near, c.sn);
        EXPECT_EQ(zn_core.perspective_distance, c.sd);
        EXPECT_EQ(zn_core.perspective_far, c.sf);
    }

    ZN_FillRectangle(0, 0, 1, 1);
    ZN_SetDepth(0.2f);
    EXPECT_EQ(ZN_GetDepth(), 0.2f);
    ZN_FillRectangle(0, 0, 1, 1);
    rec->calls.clear();
    Flush();
    const DrawCall* d = rec->Last("DrawIndexed");
    ASSERT_NE(d, nullptr);
    // Both rectangles flush in one indexed batch of 4 vertices each: the first keeps the default
    // depth 0.5, and vertex 4 starts the second at 0.2.
    EXPECT_EQ(d->vertices[0].z, 0.5f);
    EXPECT_EQ(d->vertices[4].z, 0.2f);

    rec->calls.clear();
    ZN_SetRenderStateb(12, true);
    EXPECT_TRUE(PopupsHave("1|SetRenderStateb (12, true) state not supported with this method."));
    // An unsupported state records no device call.
    EXPECT_TRUE(rec->calls.empty());
    ZN_FillRectangle(0, 0, 1, 1);
    ZN_SetRenderStatef(10, 0.5f);
    EXPECT_TRUE(PopupsHave("1|SetRenderStatef (10, 0.5) state not supported with this method."));
    // The pending fill is not flushed by an unsupported state.
    EXPECT_EQ(rec->Count("DrawIndexed"), 0);
    ZN_SetRenderStatei(12, 2);
    // State 12 is accepted as an int and reaches the device as the cull mode.
    EXPECT_EQ(rec->calls.back().op, "SetCullMode 2");
    ZN_SetRenderStatei(10, 1);
    EXPECT_TRUE(PopupsHave("1|SetRenderStatei (10, 1) state not supported with this method."));
    ZN_SetRenderStateb(10, true);
    ZN_SetRenderStateb(11, false);
    // State 10 as a bool raises nothing, and state 11 as a bool becomes the depth-write switch.
    EXPECT_EQ(rec->calls.back().op, "SetDepthWrite 0");
}

TEST_F(DrawTest, ShaderTable) {
    znShader* none = ZN_GetShader(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ZN_GetShader("!NONE"), none);
    int caching = 0;
    for (const std::string& line : g_table.log) caching += line == "..caching shader '!NONE'\n";
    // Null and "!NONE" share one record, cached and logged once.
    EXPECT_EQ(caching, 1);
    znShader* dot3 = ZN_GetShader("!DOT3_DIRECTIONAL");
    EXPECT_EQ(dot3->kind, 1);
    // Name matching is case-sensitive: the lowercase name gets a plain record of kind 0.
    EXPECT_EQ(ZN_GetShader("!dot3_directional")->kind, 0);
    // A long name reaches the log whole (log texts are cut at 4096 bytes, not before).
    const std::string long_name(3000, 'n');
    ASSERT_NE(ZN_GetShader(long_name.c_str()), nullptr);
    EXPECT_NE(std::find(g_table.log.begin(), g_table.log.end(), "..caching shader '" + long_name + "'\n"),
              g_table.log.end());
    // Four records exist so far (none, two dot3 names, the long name), so s4 to s31 fill the table
    // to 32.
    for (int i = 4; i < 32; ++i) ASSERT_NE(ZN_GetShader(("s" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(ZN_GetShader("one too many"), nullptr);
    EXPECT_TRUE(PopupsHave("1| ! Zanth out of free shaders.\n"));

    // Stage 0 set through the shader table becomes the batcher's bound texture.
    int token = 0;
    ZN_SetShaderTexture(0, &token);
    EXPECT_EQ(zn_core.batch_texture, &token);
    const znVertex tri[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    rec->calls.clear();
    ZN_DrawTriangles(nullptr, tri, 3, idx, 3);
    EXPECT_EQ(rec->calls.front().op.rfind("SetTexture 0", 0), 0u);
    // The null bitmap passed to DrawTriangles binds no texture at stage 0, replacing the token set
    // through the shader table.
    EXPECT_EQ(rec->calls.front().texture, nullptr);
}

// Sets up core state, locks, shaders and the engine table by hand with no renderer, since this
// test has no fixture.
TEST(ShaderTableMT, ThreadsAskingAtOnceGetOneRecordPerName) {
    ZNI_ResetCoreState();
    ZNI_RecordMainThread();
    ZNI_CreateCoreLocks();
    RenderTest_ResetShaders();
    FillEngineTable(true);
    zn_core.engine = &g_engine;
    zn_core.renderer = nullptr;
    std::vector<znShader*> got[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &got] {
            for (int i = 0; i < 8; ++i) got[t].push_back(ZN_GetShader(("mt" + std::to_string(i)).c_str()));
        });
    for (std::thread& th : threads) th.join();
    // Each thread asks for the same eight names in the same order, so equal vectors and eight
    // distinct pointers mean one record per name.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(got[t], got[0]);
    EXPECT_EQ(std::set<znShader*>(got[0].begin(), got[0].end()).size(), 8u);
    // Frees the locks made by ZNI_CreateCoreLocks above.
    ZNI_DeleteLocks();
}
