// Quad batcher and DrawTriangles on the recording renderer.
#include <functional>
#include <thread>

#include "core/core_thread.h"
#include "draw_fixture.h"

namespace {

// Depth is fixed at 0.5 and the colour defaults to opaque white. The last two fields are zero.
znVertex V(float x, float y, uint32_t colour = 0xFFFFFFFFu) {
    return znVertex{x, y, 0.5f, colour, 0, 0};
}

// Puts vertex i at (i % 256, i / 256), so positions stay distinct. For example, i = 300 lands at
// (44, 1).
std::vector<znVertex> Grid(int n) {
    std::vector<znVertex> v;
    for (int i = 0; i < n; ++i) v.push_back(V(static_cast<float>(i % 256), static_cast<float>(i / 256)));
    return v;
}

}  // namespace

TEST_F(DrawTest, SixtyFourQuadsAreOneDrawAndTheSixtyFifthStartsAnother) {
    // The sixty-fourth quad fills the batch and is drawn without a Flush. 64 quads × 6 gives 384
    // indices.
    for (int i = 0; i < 64; ++i) ZN_FillRectangle(static_cast<float>(i), 0, 1, 1);
    ASSERT_EQ(rec->Count("DrawIndexed"), 1);
    EXPECT_EQ(rec->Last("DrawIndexed")->indices.size(), 384u);

    rec->calls.clear();
    // The counters are cleared so the second run is measured on its own.
    zn_core.batch_count = zn_core.triangle_count = 0;
    for (int i = 0; i < 65; ++i) ZN_FillRectangle(static_cast<float>(i), 0, 1, 1);
    Flush();
    std::vector<const DrawCall*> draws;
    for (const DrawCall& c : rec->calls)
        if (c.op == "DrawIndexed") draws.push_back(&c);
    ASSERT_EQ(draws.size(), 2u);
    // The full batch holds 64 × 4 = 256 vertices.
    EXPECT_EQ(draws[0]->indices.size(), 384u);
    EXPECT_EQ(draws[0]->vertices.size(), 256u);
    EXPECT_EQ(draws[1]->indices.size(), 6u);
    const std::vector<uint16_t> first_quad = {0, 1, 2, 1, 3, 2};
    // The second batch starts its indices again at 0, and its first vertex belongs to the
    // rectangle at x = 64.
    EXPECT_EQ(draws[1]->indices, first_quad);
    EXPECT_EQ(draws[1]->vertices[0].x, 64.0f);
    EXPECT_EQ(zn_core.batch_count, 2);
    // 65 quads × 2 triangles gives 130.
    EXPECT_EQ(zn_core.triangle_count, 130);
}

TEST_F(DrawTest, AlternatingTexturesDrawOneQuadEach) {
    znBitmap* a = ReadyBitmap(4, 4);
    znBitmap* b = ReadyBitmap(4, 4);
    ZN_DrawBitmap(a, 0, 0);
    ZN_DrawBitmap(b, 0, 0);
    ZN_DrawBitmap(a, 0, 0);
    ZN_DrawBitmap(b, 0, 0);
    Flush();
    std::vector<void*> bound_before_draw;
    void* bound = nullptr;
    for (const DrawCall& c : rec->calls) {
        // Remembers the last stage-0 binding, so each draw is paired with the texture bound when
        // it was issued.
        if (c.op.rfind("SetTexture 0", 0) == 0) bound = c.texture;
        if (c.op == "DrawIndexed") bound_before_draw.push_back(bound);
    }
    const std::vector<void*> expected = {a->hw.texture, b->hw.texture, a->hw.texture, b->hw.texture};
    EXPECT_EQ(bound_before_draw, expected);
}

TEST_F(DrawTest, StateChangesFlushTheBatchFirst) {
    znBitmap* bitmap = ReadyBitmap(4, 4);
    const znVertex line[2] = {V(0, 0), V(5, 5)};
    const znVertex tri[3] = {V(0, 0), V(5, 0), V(0, 5)};
    const uint16_t idx[3] = {0, 1, 2};
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    znShader* shader = ZN_GetShader("!NONE");
    // Each entry must draw the pending quad before it sends the renderer anything other than a
    // stage-0 texture binding.
    const std::vector<std::pair<const char*, std::function<void()>>> flushers = {
        {"SetBlendMode", [] { ZN_SetBlendMode(2); }},
        {"SetTextureFilter", [] { ZN_SetTextureFilter(0); }},
        {"PushTransform", [&] { ZN_PushTransform(m); }},
        {"PopTransform",
         [&] {
             // The push flushes by itself, so the calls are cleared and a new quad is queued,
             // leaving only the pop under test.
             ZN_PushTransform(m);
             rec->calls.clear();
             ZN_FillRectangle(0, 0, 1, 1);
             ZN_PopTransform();
         }},
        {"PushProjection", [&] { ZN_PushProjectionTransform(m); }},
        {"SetScissor", [] { ZN_SetScissorRectangle(1, 1, 10, 10); }},
        {"ResetScissor", [] { ZN_ResetScissorRectangle(); }},
        {"PushScissor", [] { ZN_PushScissorRectangle(1, 1, 10, 10); }},
        {"PushRenderTarget", [&] { ZN_PushRenderTarget(bitmap); }},
        {"ClearScreen", [] { ZN_ClearScreen(0, 0, 0); }},
        {"ClearDepth", [] { ZN_ClearDepth(1); }},
        {"SetRenderStateb", [] { ZN_SetRenderStateb(10, true); }},
        {"SetRenderStatei", [] { ZN_SetRenderStatei(12, 1); }},
        {"SetPerspective", [] { ZN_SetPerspective(0.1f, 1, 2); }},
        {"DrawLine", [] { ZN_DrawLine(0, 0, 5, 5); }},
        {"DrawLineVertices", [&] { ZN_DrawLineVertices(line); }},
        {"DrawTriangles", [&] { ZN_DrawTriangles(nullptr, tri, 3, idx, 3); }},
        {"SetShader", [&] { ZN_SetShader(shader); }},
        {"SetShaderTexture", [&] { ZN_SetShaderTexture(1, bitmap->hw.texture); }},
        {"DrawBitmapRotatedShaded", [&] { ZN_DrawBitmapRotatedShaded(bitmap, 5, 5, 0, 1); }},
    };
    for (const auto& [name, call] : flushers) {
        SCOPED_TRACE(name);
        ZN_FillRectangle(0, 0, 1, 1);
        rec->calls.clear();
        call();
        ASSERT_FALSE(rec->calls.empty());
        // Set to size() as the "no draw found" value.
        size_t first_draw = rec->calls.size();
        for (size_t i = 0; i < rec->calls.size(); ++i)
            if (rec->calls[i].op == "DrawIndexed") {
                first_draw = i;
                break;
            }
        ASSERT_LT(first_draw, rec->calls.size()) << "pending quad never drawn";
        // Only stage-0 texture bindings may come before the pending draw.
        for (size_t i = 0; i < first_draw; ++i)
            EXPECT_EQ(rec->calls[i].op.rfind("SetTexture 0", 0), 0u)
                << rec->calls[i].op << " before the pending draw";
        Flush();
        while (zn_core.transform_depth >= 0) ZN_PopTransform();
        while (zn_core.render_target_stack.count > 1) ZN_PopRenderTarget();
        ZN_ResetScissorRectangle();
        zn_core.scissor_top = -1;
    }
}

TEST_F(DrawTest, SettingsThatDoNotChangeTheRendererDoNotFlush) {
    // These calls must queue nothing for the renderer, so the pending quad stays unflushed. The
    // last two set values equal to the current ones.
    const std::vector<std::pair<const char*, std::function<void()>>> quiet = {
        {"SetColor", [] { ZN_SetColorBGRA(1, 0, 0); }},
        {"SetAlpha", [] { ZN_SetAlpha(0.5f); }},
        {"SetDepth", [] { ZN_SetDepth(0.2f); }},
        {"SetRenderStatef", [] { ZN_SetRenderStatef(10, 1); }},
        {"same blend mode", [] { ZN_SetBlendMode(0); }},
        {"same filter", [] { ZN_SetTextureFilter(zn_core.batch_texture_filter); }},
    };
    for (const auto& [name, call] : quiet) {
        SCOPED_TRACE(name);
        ZN_FillRectangle(0, 0, 1, 1);
        rec->calls.clear();
        call();
        EXPECT_EQ(rec->Count("DrawIndexed"), 0);
        // Draws the pending quad so the next entry starts with exactly one.
        Flush();
    }
}

TEST_F(DrawTest, DrawTrianglesLimitsAndIndexChecks) {
    std::vector<znVertex> many = Grid(32769);
    std::vector<uint16_t> idx(32769, 0);
    // 32768 is the maximum. 32768 indices make 10922 whole triangles, which is 32766 indices, and
    // the 2 left over are dropped.
    ZN_DrawTriangles(nullptr, many.data(), 32768, idx.data(), 32768);
    ASSERT_EQ(rec->Count("DrawIndexed"), 1);
    EXPECT_EQ(rec->Last("DrawIndexed")->indices.size(), 32766u);

    rec->calls.clear();
    ZN_DrawTriangles(nullptr, many.data(), 32769, idx.data(), 3);
    EXPECT_TRUE(
        PopupsHave("1|Too many vertices (32769) for DrawTriangles call. Maximum is 32768. Not drawing "
                   "anything for this call."));
    ZN_DrawTriangles(nullptr, many.data(), 3, idx.data(), 32769);
    EXPECT_TRUE(
        PopupsHave("1|Too many indices (32769) for DrawTriangles call. Maximum is 32768. Not drawing "
                   "anything for this call."));
    // A call over either limit draws nothing at all.
    EXPECT_EQ(rec->Count("DrawIndexed"), 0);

    // Seven indices: two triangles, the seventh is not drawn.
    const uint16_t seven[7] = {0, 1, 2, 1, 3, 2, 0};
    zn_core.triangle_count = 0;
    ZN_DrawTriangles(nullptr, many.data(), 4, seven, 7);
    EXPECT_EQ(rec->Last("DrawIndexed")->indices.size(), 6u);
    EXPECT_EQ(zn_core.triangle_count, 2);

    // Triangles reaching past vertex_count are dropped, the rest are drawn.
    g_table.popups.clear();
    // With 3 vertices only indices 0 to 2 are valid. The triangles (0,1,65535) and (1,2,3) are
    // dropped, and (0,1,2) is kept.
    const uint16_t bad[9] = {0, 1, 2, 0, 1, 65535, 1, 2, 3};
    zn_core.triangle_count = 0;
    ZN_DrawTriangles(nullptr, many.data(), 3, bad, 9);
    const std::vector<uint16_t> kept = {0, 1, 2};
    EXPECT_EQ(rec->Last("DrawIndexed")->indices, kept);
    EXPECT_EQ(zn_core.triangle_count, 1);
    EXPECT_TRUE(PopupsHave(
        "1|DrawTriangles: 2 triangles refer to vertices beyond the vertex count 3 and were not drawn."));

    // Negative counts and null pointers draw nothing.
    rec->calls.clear();
    // Each call checks only that nothing is drawn or sent; ZN_GetColor with null must also get
    // through without a renderer call.
    ZN_DrawTriangles(nullptr, many.data(), -3, seven, 6);
    ZN_DrawTriangles(nullptr, many.data(), 4, seven, -6);
    ZN_DrawTriangles(nullptr, nullptr, 4, seven, 6);
    ZN_DrawTriangles(nullptr, many.data(), 4, nullptr, 6);
    ZN_DrawLineVertices(nullptr);
    ZN_GetColor(nullptr);
    EXPECT_EQ(rec->Count("DrawIndexed"), 0);
    EXPECT_EQ(rec->Count("DrawLine"), 0);
}

TEST_F(DrawTest, DrawTrianglesDrawsEarlierQuadsFirstAndSkipsUnreadyBitmaps) {
    const znVertex tri[3] = {V(0, 0), V(5, 0), V(0, 5)};
    const uint16_t idx[3] = {0, 1, 2};
    ZN_FillRectangle(100, 100, 1, 1);
    // The queued quad at x = 100 is drawn before the triangles, which start at x = 0.
    ZN_DrawTriangles(nullptr, tri, 3, idx, 3);
    ASSERT_EQ(rec->Count("DrawIndexed"), 2);
    EXPECT_EQ(rec->calls[0].op.rfind("SetTexture 0", 0), 0u);
    bool first = true;
    for (const DrawCall& c : rec->calls) {
        if (c.op != "DrawIndexed") continue;
        EXPECT_EQ(c.vertices[0].x, first ? 100.0f : 0.0f);
        first = false;
    }
    // A bitmap still uploading draws nothing rather than untextured.
    znBitmap* loading = ReadyBitmap(4, 4);
    // Clearing `loaded` makes the bitmap look as though it is still uploading.
    loading->hw.loaded = 0;
    rec->calls.clear();
    ZN_DrawTriangles(loading, tri, 3, idx, 3);
    EXPECT_EQ(rec->Count("DrawIndexed"), 0);
}

// Sets up by hand and skips StartBatcher, so no batch buffers exist yet.
TEST(DrawLifetime, DrawingWithoutBuffersDoesNothing) {
    ZNI_ResetCoreState();
    ZNI_RecordMainThread();
    FillEngineTable(true);
    zn_core.engine = &g_engine;
    RecordingRenderer rec;
    zn_core.renderer = &rec;
    const znVertex tri[3] = {V(0, 0), V(5, 0), V(0, 5)};
    const uint16_t idx[3] = {0, 1, 2};
    int token = 0;
    znBitmap bitmap{};
    bitmap.state = ZN_BITMAP_DONE;
    bitmap.hw.loaded = 1;
    bitmap.hw.texture = &token;
    // Nothing reaches the renderer: no draw, no texture binding, no popup.
    const auto draw_everything = [&] {
        g_table.popups.clear();
        ZN_SetAlpha(1);
        ZN_FillRectangle(0, 0, 4, 4);
        ZN_DrawTriangles(&bitmap, tri, 3, idx, 3);
        ZN_DrawTriangles(nullptr, tri, 40000, idx, 3);
        ZN_DrawLine(0, 0, 4, 4);
        EXPECT_EQ(ZNI_GlyphQuadSlot(&token), nullptr);
        Flush();
        EXPECT_TRUE(rec.calls.empty()) << rec.calls.front().op;
        EXPECT_TRUE(g_table.popups.empty());
    };
    draw_everything();  // before creation

    ASSERT_TRUE(ZNI_CreateBatchBuffers());
    ZN_FillRectangle(0, 0, 4, 4);
    // The quad queued before the free must not turn up later.
    ZNI_FreeBatchBuffers();  // pending quad is dropped with the buffers
    rec.calls.clear();
    draw_everything();  // after freeing

    // Each value picks the zero-based buffer request that fails, counting vertex and index buffers
    // together. Exactly one log line is expected, and drawing stays inert afterwards.
    for (int failing : {0, 40, 66}) {
        SCOPED_TRACE(failing);
        g_table = TableRecord{};
        rec.buffers_created = 0;
        rec.fail_buffer_at = failing;
        EXPECT_FALSE(ZNI_CreateBatchBuffers());
        ASSERT_EQ(g_table.log.size(), 1u);
        EXPECT_EQ(g_table.log[0],
                  "Unable to create the batch buffers: nothing is drawn until the renderer restarts.");
        rec.calls.clear();
        draw_everything();
    }
    ZNI_FreeBatchBuffers();
    // `rec` is a local, so the engine must stop pointing at it before it goes out of scope.
    zn_core.renderer = nullptr;
}

TEST_F(DrawTest, WorkerFlushIsRefusedAndTheQuadsWaitForTheMainThread) {
    znBitmap* bitmap = ReadyBitmap(4, 4);
    znFont font{};
    font.height = 10;
    for (uint8_t developer : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(developer));
        zn_core.developer_mode = developer;
        g_table.popups.clear();
        rec->calls.clear();
        ZN_FillRectangle(0, 0, 1, 1);
        // Every call on the worker must be refused, so neither the worker's Flush nor its drawing
        // reaches the renderer.
        std::thread worker([&] {
            Flush();
            ZN_FillRectangle(5, 5, 1, 1);
            ZN_DrawBitmap(bitmap, 5, 5);
            ZN_DrawLine(0, 0, 1, 1);
            ZN_DrawText(&font, 5, 5, "worker");
            Flush();
        });
        worker.join();
        EXPECT_TRUE(rec->calls.empty());
        EXPECT_EQ(zn_core.batch_pending, 1);
        // The main thread's current quad and format buffer are left as they were.
        EXPECT_EQ(zn_core.draw_quad[3].x, 1.0f);
        EXPECT_STREQ(zn_core.text_format_buffer, "");
        // The refusal raises a popup only in developer mode.
        EXPECT_EQ(g_table.popups.empty(), developer == 0);
        if (developer) {
            EXPECT_TRUE(PopupsHave("1|Call to Flush from non-renderer thread."));
        }
        Flush();
        ASSERT_EQ(rec->Count("DrawIndexed"), 1);
        EXPECT_EQ(rec->Last("DrawIndexed")->indices.size(), 6u);
    }
}

TEST_F(DrawTest, EndFrameDrawingShowsTheBatchCounterOnlyWithF10InDeveloperMode) {
    // Without developer mode, a held F10 draws nothing.
    zn_core.key_states[121] = 3;
    ZNI_EndFrameDrawing();
    EXPECT_EQ(rec->Count("DrawIndexed"), 0);

    zn_core.developer_mode = 1;
    // Held with its hit still unread (3) or already read by the program (2).
    for (uint32_t state : {3u, 2u}) {
        SCOPED_TRACE(state);
        zn_core.key_states[121] = state;
        rec->calls.clear();
        ZN_FillRectangle(0, 0, 1, 1);
        ZNI_EndFrameDrawing();
        // The page's fill is drawn; F10 keeps its hit bit for the program.
        EXPECT_EQ(rec->Count("DrawIndexed"), 2);
        const DrawCall* last = rec->Last("DrawIndexed");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->vertices[0].x, 45.0f);
        EXPECT_EQ(last->vertices[3].y, 35.0f);
        // The state must stay as it was. Reading F10 through the table's GetKey would clear bit 0
        // and turn 3 into 2.
        EXPECT_EQ(zn_core.key_states[121], state);
    }
}
