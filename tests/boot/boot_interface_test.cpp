// The engine table, program identity checks, key states and command lines.
#include <cstdio>
#include <cstring>

#include "boot_fixture.h"
#include "core/core_interface.h"
#include "core/core_program.h"
#include "input/input_keys.h"
#include "render/draw.h"
#include "sys/win32/win32_base.h"
#include "sys/win32/win32_testctl.h"

void ZN_SetColorBGRA(float, float, float);
void ZN_SetColorRGBA(float, float, float);

namespace {

using Slot = void (*)();

const Slot* Slots(const znInterface* table) {
    return reinterpret_cast<const Slot*>(table);
}

}  // namespace

TEST_F(BootTest, InterfaceTableHasEverySlotFilled) {
    static_assert(sizeof(znInterface) == 136 * sizeof(void*));
    const znInterface* table = zn_core.engine;
    ASSERT_EQ(table, ZNI_GetInterfaceTable());
    for (int i = 0; i < 136; ++i) EXPECT_NE(Slots(table)[i], nullptr) << "slot " << i;
    EXPECT_EQ(Slots(table)[38], Slots(table)[42]);
    EXPECT_EQ((void*)table->GetCurrentThreadId, (void*)&GetCurrentThreadId);
    const znShaderInterface* shaders = table->ShaderInterface;
    ASSERT_NE(shaders, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_NE(Slots(reinterpret_cast<const znInterface*>(shaders))[i], nullptr);
}

TEST_F(BootTest, SetColorSlotFollowsRendererVertexOrder) {
    EXPECT_EQ(zn_core.engine->SetColor, &ZN_SetColorBGRA);  // no renderer yet
    renderer.bgr_vertex_colors = 0;
    zn_core.renderer = &renderer;
    ZNI_FillInterface();
    EXPECT_EQ(zn_core.engine->SetColor, &ZN_SetColorRGBA);
    renderer.bgr_vertex_colors = 1;
    ZNI_FillInterface();
    EXPECT_EQ(zn_core.engine->SetColor, &ZN_SetColorBGRA);
}

TEST_F(BootTest, ProgramFieldsGiveFolderNames) {
    struct Case {
        const char* title;
        const char* developer;
        const char* title_folder;
        const char* developer_folder;
    } cases[] = {
        {"My Game: Part 2!", "Dev Studio: X", "My_Game__Part_2_", "Dev Studio: X"},
        {"abcdefghijklmnopqrstuvwxyz0123456789-ABC", "0123456789012345678901234567890123456789",
         "abcdefghijklmnopqrstuvwxyz01234", "0123456789012345678901234567890"},
        {"", "", "unknown", "Tavrik"},
    };
    for (const Case& c : cases) {
        std::snprintf(g_program.title, sizeof(g_program.title), "%s", c.title);
        std::snprintf(g_program.developer_name, sizeof(g_program.developer_name), "%s", c.developer);
        CheckProgramFields();
        EXPECT_STREQ(zn_core.title_folder, c.title_folder);
        EXPECT_STREQ(zn_core.developer_folder, c.developer_folder);
    }
}

TEST_F(BootTest, ProgramFieldWarningsComeInOrderInDeveloperMode) {
    zn_core.developer_mode = 1;
    g_program.parameters.developer_mode = 1;
    std::memset(g_program.title, 0, sizeof(g_program.title));
    std::memset(g_program.id, 0, sizeof(g_program.id));
    CheckProgramFields();
    std::vector<Win32TestMessageBox> boxes = Win32Test_MessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Program doesn't have parm title set: set value prog->title");
    EXPECT_EQ(boxes[1].text, "Program doesn't have parm id set: set value prog->id");
    EXPECT_EQ(boxes[2].text, "Program doesn't have parm version: set value prog->version to e.g. \"1.0.0\"");
    EXPECT_EQ(boxes[3].text, "Program doesn't have parm developer: set value prog->developer_name");
}

TEST_F(BootTest, ProgramFieldWarningsStaySilentOutsideDeveloperMode) {
    std::memset(g_program.title, 0, sizeof(g_program.title));
    CheckProgramFields();
    EXPECT_TRUE(Win32Test_MessageBoxes().empty());
}

// An identity field filled to its full width without a terminator is read within it.
TEST_F(BootTest, UnterminatedTitleIsReadWithinItsWidth) {
    std::memset(g_program.title, 'T', sizeof(g_program.title));
    CheckProgramFields();
    EXPECT_EQ(std::strlen(zn_core.title_folder), 31u);
}

// The defaults zero the record: every array is empty and no longer shrinks on removal.
TEST_F(BootTest, DefaultsLeaveEveryArrayEmptyWithoutAutoShrink) {
    ZNI_ResetRenderTargetStack();  // the stack holds the screen, as after engine start
    ZNI_CoreSetDefaults();
    EXPECT_EQ(zn_core.engine, ZNI_GetInterfaceTable());
    EXPECT_EQ(zn_core.console_key, -89);
    EXPECT_EQ(zn_core.transform_depth, -1);
    EXPECT_EQ(zn_core.render_target_stack.count, 0);
    EXPECT_FALSE(zn_core.render_target_stack.auto_shrink);
    EXPECT_FALSE(zn_core.event_queue.auto_shrink);
    EXPECT_FALSE(zn_core.search_paths.auto_shrink);
    EXPECT_FALSE(zn_core.open_files.auto_shrink);
    EXPECT_FALSE(zn_core.mutex_registry.auto_shrink);
}

TEST_F(BootTest, KeyStatesConsumeTheHitBit) {
    znInterface* zn = zn_core.engine;
    // Each code is set once and read three times: keys and buttons lose the hit bit on the
    // first read; pad codes and the value words (mouse position and wheel, raw motion and
    // pointer) read the same every time.
    const struct {
        int code;
        uint32_t set;
        uint32_t reads[3];
    } rows[] = {
        {65, 3, {3, 2, 2}},          {510, 3, {3, 2, 2}},
        {801, 1, {1, 1, 1}},         {826, 3, {3, 3, 3}},
        {504, 101, {101, 101, 101}}, {505, 7, {7, 7, 7}},
        {507, 121, {121, 121, 121}}, {541, 0xFFFFFFFFu, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {545, 99, {99, 99, 99}},     {724, 33, {33, 33, 33}},  // the tenth raw mouse's pointer x
        {550, 3, {3, 2, 2}},                                   // a raw mouse button
        {558, 3, {3, 2, 2}},                                   // a raw mouse has reported
        {546, 3, {3, 2, 2}},  // a spare word of a raw block is an ordinary key
    };
    for (const auto& row : rows) {
        zn->SetKey(row.code, row.set);
        for (uint32_t expected : row.reads) EXPECT_EQ(zn->GetKey(row.code), expected) << row.code;
    }
    zn->SetKey(65, 0);
    EXPECT_EQ(zn->GetKey(65), 0u);

    EXPECT_EQ(zn->GetKey(5000), 0u);
    EXPECT_EQ(zn->GetKey(-1), 0u);
    zn->SetKey(2048, 3);
    EXPECT_EQ(zn->GetKey(2048), 0u);
    zn->SetAnalog(505, 2.5f);
    EXPECT_EQ(zn->GetAnalog(505), 2.5f);
    zn->SetAnalog(-1, 1.0f);
    zn->SetAnalog(2048, 1.0f);
    EXPECT_EQ(zn->GetAnalog(-1), 0.0f);
    EXPECT_EQ(zn->GetAnalog(2048), 0.0f);
    EXPECT_EQ(zn->GetAnalog(5000), 0.0f);
}

TEST(BootCommandLine, JoinsArgumentsAndQuotesBlanks) {
    char a0[] = "zanthrun", a1[] = "--frames", a2[] = "3", a3[] = "my file.txt";
    char* none[] = {a0};
    char* some[] = {a0, a1, a2, a3};
    EXPECT_EQ(ZNI_BuildCommandLine(1, none), "");
    EXPECT_EQ(ZNI_BuildCommandLine(4, some), "--frames 3 \"my file.txt\"");
}
