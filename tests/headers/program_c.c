/* A small program library written in plain C11 against the public headers, driven by the
 * header test through a fake engine table. It fills its znProgram, reads events by field
 * name, builds events of its own and calls variadic entries and the shader table. */
#include <string.h>

#include "zanth.h"

/* Set by ZN_GetProgramInterface to the caller's table; each callback reaches the engine and the
   title through it, so the caller must fill engine before calling Init, Update, Render or Event. */
static znProgram* prog;

static bool Init(void) {
    znInterface* zn = prog->engine;
    znShader* shader = zn->ShaderInterface->GetShader("!DOT3_DIRECTIONAL");
    znBitmap* normals = zn->GetBitmap("normals");
    /* Static so the address stays valid after Init returns; index 2 passes a pointer to the z
       component only. */
    static const float light[3] = {0.0f, 0.0f, 1.0f};
    zn->ShaderInterface->SetShader(shader);
    zn->ShaderInterface->SetShaderParameter(shader, 2, &light[2]);
    /* The shader is already set and its parameter sent before this check, so a failed check still
       leaves those calls made but skips the texture and the log. */
    if (normals->width != 64 || !normals->hw.loaded) {
        return false;
    }
    zn->ShaderInterface->SetShaderTexture(1, normals->hw.texture);
    /* The percent sign enters through %c, so the format string needs no escaped percent. */
    zn->LogEx(ZN_LOG_WARNING, "Init %s v%s: %d%c\n", prog->title, prog->version, 100, '%');
    return true;
}

static void Update(float seconds) {
    znInterface* zn = prog->engine;
    /* A copy of the table's block, so changing width leaves prog->parameters alone; e.g. 0.25 s
       gives width 250. */
    znParameters wanted = prog->parameters;
    wanted.width = (int32_t)(seconds * 1000.0f);
    /* Marks the last reserved byte so the receiver can check that the whole block, reserved bytes
       included, arrived by value. */
    wanted.reserved[63] = 0x5a;
    zn->ReinitializeWithParameters(wanted);
}

static void Render(float seconds) {
    znInterface* zn = prog->engine;
    float width =
        zn->DrawText(NULL, 1.5f, 2.5f, "%.1f s, %u keys", (double)seconds, (unsigned)ZN_KEY_TABLE_SIZE);
    /* GetPath runs before Log, and its returned string is read during that Log call. */
    zn->Log("width %.1f, %s\n", (double)width, zn->GetPath(ZN_ROOT_USER, "save-%d.dat", 3));
}

/* Describes each event by its named fields through the variadic log entry and answers a
 * value derived from them. */
static int Event(znEvent event) {
    znInterface* zn = prog->engine;
    switch (event.type) {
        case ZN_EVENT_CHARACTER:
            return zn->Log("char %u", (unsigned)event.ch.character);
        case ZN_EVENT_POINTER_DOWN:
        case ZN_EVENT_POINTER_UP:
        case ZN_EVENT_POINTER_MOVE:
        case ZN_EVENT_MOUSE_WHEEL:
            return zn->Log("pointer %u: %d %d,%d button %d wheel %d from %d,%d zero %u", (unsigned)event.type,
                           event.pointer.index, (int)event.pointer.x, (int)event.pointer.y,
                           event.pointer.button, event.pointer.wheel, (int)event.pointer.prev_x,
                           (int)event.pointer.prev_y, (unsigned)event.pointer.zero);
        case ZN_EVENT_CONSOLE_COMMAND:
            return zn->Log("console %s", event.console.command);
        case ZN_EVENT_KEY_DOWN:
            return zn->Log("key down %d", (int)event.key.code);
        case ZN_EVENT_DISPLAY_CHANGED:
            return zn->Log("display %ux%u", (unsigned)event.display.width, (unsigned)event.display.height);
        case ZN_EVENT_PARAMETER_CHECK:
            /* Answers 1 if the event carries this program's own engine pointer, else -1, without
               logging. */
            return event.parameter_check.engine == zn ? 1 : -1;
        case ZN_EVENT_SOCIAL:
            return zn->Log("social %s %s %s %d", event.social.network, event.social.result_kind,
                           event.social.result_text, (int)event.social.length);
        case ZN_EVENT_MESSAGE:
            /* The name is compared as a string, so every message event must carry a non-null name. */
            if (strcmp(event.message.name, ZN_MESSAGE_RESOLUTION_CHANGE) == 0) {
                return event.message.engine == zn ? 7 : -7;
            }
            return zn->Log("message %s %s %s", event.message.name, event.message.path,
                           event.message.position);
        case ZN_EVENT_CLOSE:
            return ZN_EVENT_REFUSE_CLOSE;
        default:
            /* Event types without a case, such as key up or pointer events not listed, answer 0. */
            return 0;
    }
}

ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* program, int version) {
    /* A mismatched version returns before anything is written, leaving prog and the table as they
       were. */
    if (version != ZN_INTERFACE_VERSION) {
        return false;
    }
    prog = program;
    program->interface_version = ZN_INTERFACE_VERSION;
    strcpy(program->id, "c-program");
    strcpy(program->title, "C Program");
    strcpy(program->version, "1.0.0");
    strcpy(program->developer_name, "Zanth");
    program->parameters.width = 800;
    program->parameters.height = 600;
    program->parameters.windowed = 1;
    program->parameters.reference_width = 400;
    program->parameters.reference_height = 300;
    /* Exit is not assigned here, so it keeps whatever the caller put in the table. */
    program->Init = Init;
    program->Update = Update;
    program->Render = Render;
    program->Event = Event;
    return true;
}

/* Events the program builds itself, by field name, for the test to read back. */
ZN_VISIBLE void program_c_make_events(znEvent out[3], znBitmap* target);
ZN_VISIBLE void program_c_make_events(znEvent out[3], znBitmap* target) {
    /* Zeroes all three events so fields not set below, such as pointer.zero, read 0. */
    memset(out, 0, 3 * sizeof(znEvent));
    out[0].type = ZN_EVENT_MOUSE_WHEEL;
    out[0].pointer.index = 2;
    out[0].pointer.x = -5;
    out[0].pointer.y = 70000;
    out[0].pointer.button = ZN_MOUSE_BUTTON_MIDDLE;
    out[0].pointer.wheel = -120;
    out[0].pointer.prev_x = 11;
    out[0].pointer.prev_y = 12;
    out[1].type = ZN_EVENT_RENDER_TARGET_LOST;
    out[1].render_target.bitmap = target;
    out[2].type = ZN_EVENT_KEY_UP;
    out[2].key.code = ZN_GAMEPAD(3, ZN_GAMEPAD_BUTTON_B);
}
