// Drawing for the Direct3D 8 stand-in: the stage programs and their state (their text is in
// d3d8_stages.cpp), the vertex pipeline with Direct3D's pixel centres and depth range, and draw
// merging. Indexed triangle lists with the same state are appended to one pending batch and
// drawn together before anything that changes state or touches a surface.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "sys/d3d8/d3d8_internal.h"

bool D3D8GL::Load(const char** missing) {
#define D3D8_GL_LOAD(name)                                                      \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name)); \
    if (!name) {                                                                \
        *missing = "gl" #name;                                                  \
        return false;                                                           \
    }
    D3D8_GL_FUNCTIONS(D3D8_GL_LOAD)
#undef D3D8_GL_LOAD
    ClipControl = SDL_GL_ExtensionSupported("GL_ARB_clip_control")
                      ? reinterpret_cast<decltype(ClipControl)>(SDL_GL_GetProcAddress("glClipControl"))
                      : nullptr;
    return true;
}

namespace d3d8 {

namespace {

// The vertex program in two forms: the colour interpolated, or flat (from one vertex); they
// differ only in the colour output's qualifier, filled in for the %s.
const char kVertexShader[] = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_wvp;
uniform vec2 u_half;
%sout vec4 v_color;
out vec2 v_uv;
void main() {
    vec4 c = u_wvp * vec4(a_position, 1.0);
    // Direct3D clip space: y up, z in 0..w, pixel centres at integer coordinates. Our surfaces
    // keep the top row first, so y is mirrored (the window's framebuffer, whose rows run bottom
    // first, is mirrored back by its upper-left clip origin); half a pixel moves centres onto GL's.
    vec2 xy = vec2(c.x + c.w * u_half.x, -c.y + c.w * u_half.y);
    // A corner on the viewport's edge can land a rounding step outside it. It goes exactly onto
    // the edge: a vertex outside sends its whole batch through the clipper, and a software
    // rasteriser then draws that batch as triangles, not rectangles.
    vec2 beyond = abs(xy) - c.w;
    bvec2 rounding = lessThanEqual(beyond, vec2(c.w * 4e-7));
    xy = mix(xy, sign(xy) * c.w, vec2(greaterThan(beyond, vec2(0.0))) * vec2(rounding));
    gl_Position = vec4(xy, 2.0 * c.z - c.w, c.w);
    v_color = a_color;
    v_uv = a_uv;
}
)";

GLenum BlendFactor(DWORD v) {
    switch (v) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

GLenum BlendOp(DWORD v) {
    switch (v) {
        case D3DBLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN:
            return GL_MIN;
        case D3DBLENDOP_MAX:
            return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLenum CompareFunc(DWORD v) {
    static const GLenum table[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v < sizeof table / sizeof table[0] ? table[v] : GL_ALWAYS;
}

void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
            out->m[r][c] = sum;
        }
}

GLuint Compile(D3D8GL& gl, GLenum kind, const char* source, std::string* error) {
    GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        *error = std::string("shader: ") + log;
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

std::string VertexProgramSource(bool flat_colour) {
    char text[sizeof kVertexShader + 8];
    std::snprintf(text, sizeof text, kVertexShader, flat_colour ? "flat " : "");
    return text;
}

// The stage programs are compiled at their first draw (GetVariant), not here: the first
// compile of a process is Mesa's costliest step and a frame that only clears needs none.
bool Device::CreatePipeline(std::string*) {
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.GenBuffers(1, &ebo);
    gl.GenBuffers(1, &quad_ebo);
    gl.GenBuffers(1, &piece_ebo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, piece_ebo);
    // One quad more than a piece draws: llvmpipe's splitter passes indices through only when the
    // draw ends before the buffer's last index.
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER,
                  static_cast<GLsizeiptr>((kRectQuadsPerDraw + 1) * 6 * sizeof(uint16_t)), QuadPattern(),
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    PointAttributesAtRing();

    gl.GenSamplers(kCombinerStages, samplers);
    for (GLuint s : samplers) {
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    gl.FrontFace(GL_CCW);
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    rect_driver = renderer && strstr(renderer, "llvmpipe");
    return true;
}

// The program every other falls back to: texture stage 0 modulated, as after device creation.
const Device::Variant* Device::PlainVariant() {
    const GLint plain[kStageKeySize] = {
        D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, 0};
    return GetVariant(plain, false);
}

// Each form of the vertex stage is shared by its programs and compiled with the first of them.
bool Device::EnsureVertexStage(bool flat_colour) {
    GLuint& stage = flat_colour ? flat_vertex_stage : vertex_stage;
    if (stage) return true;
    std::string error;
    stage = Compile(gl, GL_VERTEX_SHADER, VertexProgramSource(flat_colour).c_str(), &error);
    if (!stage) fprintf(stderr, "d3d8: %s\n", error.c_str());
    return stage != 0;
}

const Device::Variant* Device::GetVariant(const GLint key[kStageKeySize], bool flat_colour) {
    for (const Variant& v : variants)
        if (v.flat_colour == flat_colour && memcmp(v.key, key, sizeof v.key) == 0) return &v;
    if (!EnsureVertexStage(flat_colour)) return nullptr;
    const std::string source = StageProgramSource(key, flat_colour);
    std::string error;
    GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, source.c_str(), &error);
    if (!fs) {
        fprintf(stderr, "d3d8: %s\n", error.c_str());
        return nullptr;
    }
    Variant v;
    memcpy(v.key, key, sizeof v.key);
    v.flat_colour = flat_colour;
    v.program = gl.CreateProgram();
    gl.AttachShader(v.program, flat_colour ? flat_vertex_stage : vertex_stage);
    gl.AttachShader(v.program, fs);
    gl.LinkProgram(v.program);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(v.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetProgramInfoLog(v.program, sizeof log, nullptr, log);
        fprintf(stderr, "d3d8: stage program does not link: %s\n", log);
        gl.DeleteProgram(v.program);
        return nullptr;
    }
    v.u_wvp = gl.GetUniformLocation(v.program, "u_wvp");
    v.u_half = gl.GetUniformLocation(v.program, "u_half");
    v.u_tfactor = gl.GetUniformLocation(v.program, "u_tfactor");
    gl.UseProgram(v.program);
    const GLint units[kCombinerStages] = {0, 1, 2};
    gl.Uniform1iv(gl.GetUniformLocation(v.program, "u_tex"), kCombinerStages, units);
    variants.push_back(v);
    return &variants.back();
}

// X8 targets keep alpha 1 in storage that has an alpha channel: draws leave it alone.
GLboolean Device::TargetAlphaWrites() const {
    return target->format == D3DFMT_X8R8G8B8 ? GL_FALSE : GL_TRUE;
}

bool Device::StartScreenMap() {
    D3DMATRIX wv;
    Multiply(world, view, &wv);
    Multiply(wv, projection, &screen_map.wvp);
    // x on screen follows x alone, y follows y alone, and w neither.
    screen_map.axes_z = NAN;  // no depth equals it: the next AxesAt works them out
    const D3DMATRIX& m = screen_map.wvp;
    return m.m[1][0] == 0.0f && m.m[0][1] == 0.0f && m.m[0][3] == 0.0f && m.m[1][3] == 0.0f;
}

bool Device::StartTexelMap() {
    // Stage 0 alone reads a texture, filtered linearly both ways.
    const DWORD* s0 = stage_state[0];
    const Texture* t = stage_texture[0];
    if (!t || s0[D3DTSS_MAGFILTER] != D3DTEXF_LINEAR || s0[D3DTSS_MINFILTER] != D3DTEXF_LINEAR ||
        stage_state[1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        return false;
    screen_map.texture_width = t->width;
    screen_map.texture_height = t->height;
    return true;
}

bool Device::ScreenAxesAt(double z, ScreenAxes* axes) const {
    const D3DMATRIX& m = screen_map.wvp;
    const double w = z * m.m[2][3] + m.m[3][3];
    if (!(w > 0.0)) return false;
    const double half_w = viewport.Width / 2.0, half_h = viewport.Height / 2.0;
    axes->scale_x = m.m[0][0] / w * half_w;
    axes->scale_y = -m.m[1][1] / w * half_h;
    axes->origin_x = viewport.X + ((z * m.m[2][0] + m.m[3][0]) / w + 1.0) * half_w;
    axes->origin_y = viewport.Y + (1.0 - (z * m.m[2][1] + m.m[3][1]) / w) * half_h;
    return true;
}

const Device::ScreenAxes* Device::AxesAt(float z) {
    if (!(z == screen_map.axes_z)) {
        screen_map.axes_z = z;
        screen_map.axes_ok = ScreenAxesAt(z, &screen_map.axes);
    }
    return screen_map.axes_ok ? &screen_map.axes : nullptr;
}

namespace {

// Whether a lies within 1/8192 of a whole number. Below 2^51 it rounds by adding and taking
// away 1.5 * 2^52, which leaves a double no fraction: the library's rounding call costs more
// than the rest of a quad's test.
bool NearWhole(double a) {
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
    const double nearest = std::fabs(a) < 2251799813685248.0 ? (a + kRound) - kRound : std::nearbyint(a);
    return std::fabs(a - nearest) <= 1.0 / 8192;
}

}  // namespace

bool Device::TexelForPixel(const uint8_t* quad) {
    struct Corner {
        float x, y, z, u, v;
    } c[4];
    for (int k = 0; k < 4; ++k) {
        const uint8_t* v = quad + k * kStride;
        std::memcpy(&c[k].x, v, 12);
        std::memcpy(&c[k].u, v + 16, 8);
    }
    // Corners 0, 1 along x and 0, 2 along y, the texture's axes along the rectangle's sides.
    if (c[0].y != c[1].y || c[0].x != c[2].x || c[3].x != c[1].x || c[3].y != c[2].y) return false;
    if (c[0].v != c[1].v || c[0].u != c[2].u || c[3].u != c[1].u || c[3].v != c[2].v) return false;
    if (c[0].z != c[1].z || c[0].z != c[2].z || c[0].z != c[3].z) return false;
    const ScreenAxes* axes = AxesAt(c[0].z);
    if (!axes) return false;
    // Pixels as Direct3D numbers them, centres on whole numbers.
    const double left = axes->origin_x + axes->scale_x * c[0].x;
    const double top = axes->origin_y + axes->scale_y * c[0].y;
    const double texels_x = screen_map.texture_width * (static_cast<double>(c[1].u) - c[0].u);
    const double texels_y = screen_map.texture_height * (static_cast<double>(c[2].v) - c[0].v);
    // Within 1/4096 of a texel everywhere across the quad, the linear filter rounds to the
    // nearest texel's value.
    const auto close = [](double a, double b) { return std::fabs(a - b) <= 1.0 / 8192; };
    return texels_x > 0.0 && texels_y > 0.0 && close(axes->scale_x * (c[1].x - c[0].x), texels_x) &&
           close(axes->scale_y * (c[2].y - c[0].y), texels_y) && NearWhole(left + 0.5) &&
           NearWhole(top + 0.5) && NearWhole(screen_map.texture_width * c[0].u) &&
           NearWhole(screen_map.texture_height * c[0].v);
}

bool Device::ApplyState(bool flat_colour, bool nearest_stage0, bool white_colour) {
    TouchTarget();
    const bool depth = target_depth && render_state[D3DRS_ZENABLE];
    // Depth lies beside the back buffer's texture: a frame that tests it leaves the window.
    if (depth && TargetInWindow()) MoveBackBufferToTexture();
    // The window's rows run bottom first: its clip origin is the upper left, which flips y back
    // between clip and window coordinates. GL keeps the fill rule and the facing with that
    // origin as they are in our surfaces, so an edge on a pixel centre lands on the same pixel;
    // mirroring the coordinates instead would turn a top edge into a bottom one.
    const bool upper_left = TargetInWindow();
    if (upper_left != clip_upper_left) {
        gl.ClipControl(upper_left ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        clip_upper_left = upper_left;
    }
    const bool rects = rect_driver && !depth;
    // The rectangle path does not take a flat colour, and pays more than the flat colour saves.
    if (rects) flat_colour = false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer(depth));
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, TargetAlphaWrites());
    gl.BindVertexArray(vao);
    GLint x = static_cast<GLint>(viewport.X), y = ViewportBottom();
    GLsizei w = static_cast<GLsizei>(viewport.Width), h = static_cast<GLsizei>(viewport.Height);
    gl.Viewport(x, y, w, h);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x, y, w, h);
    gl.DepthRange(viewport.MinZ, viewport.MaxZ);

    if (depth) {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(CompareFunc(render_state[D3DRS_ZFUNC]));
        gl.DepthMask(render_state[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    // In our surfaces window coordinates equal Direct3D's (y down), so Direct3D's clockwise is
    // GL's counter-clockwise front face; the window's upper-left origin keeps that.
    switch (render_state[D3DRS_CULLMODE]) {
        case D3DCULL_CW:
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_FRONT);
            break;
        case D3DCULL_CCW:
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_BACK);
            break;
        default:
            gl.Disable(GL_CULL_FACE);
            break;
    }
    if (render_state[D3DRS_ALPHABLENDENABLE]) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(BlendFactor(render_state[D3DRS_SRCBLEND]), BlendFactor(render_state[D3DRS_DESTBLEND]));
        gl.BlendEquation(BlendOp(render_state[D3DRS_BLENDOP]));
    } else {
        gl.Disable(GL_BLEND);
    }

    // Stages after the first disabled one never run; their settings do not split programs.
    GLint key[kStageKeySize] = {};
    for (int st = 0; st < kCombinerStages; ++st) {
        const DWORD* ss = stage_state[st];
        if (ss[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            for (int rest = st; rest < kCombinerStages; ++rest) key[rest * kStageFields] = D3DTOP_DISABLE;
            break;
        }
        const DWORD fields[kStageFields] = {
            ss[D3DTSS_COLOROP],   ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2],        ss[D3DTSS_ALPHAOP],
            ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2], stage_texture[st] != nullptr};
        for (int f = 0; f < kStageFields; ++f) key[st * kStageFields + f] = static_cast<GLint>(fields[f]);
    }
    // The vertex colour is opaque white, which stage 0 reads as its current colour too:
    // modulating by it leaves the other argument exactly as it is.
    if (white_colour && key[0] != D3DTOP_DISABLE) {
        const auto white = [](GLint a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
        for (int op : {0, 3}) {  // the colour operation, then the alpha one
            if (key[op] != D3DTOP_MODULATE) continue;
            if (white(key[op + 1]))
                key[op + 1] = key[op + 2];
            else if (!white(key[op + 2]))
                continue;
            key[op] = D3DTOP_SELECTARG1;
        }
    }
    // Bitmaps copied texel for pixel, untinted (the texel is the colour drawn), sample at the
    // texture's own level: llvmpipe then fills a tile that holds only such copies on its linear
    // path, which gives them the same pixels for less. Tinted ones stay off it, as it rounds
    // their modulation otherwise on some thread counts.
    const GLint copy[kStageFields] = {D3DTOP_SELECTARG1, D3DTA_TEXTURE, key[2], D3DTOP_SELECTARG1,
                                      D3DTA_TEXTURE,     key[5],        1};
    if (nearest_stage0 && memcmp(key, copy, sizeof copy) == 0 && key[kStageFields] == D3DTOP_DISABLE)
        key[6] = kTexelForPixelStage;
    const Variant* variant = GetVariant(key, flat_colour);
    // A flat program that does not build falls back to the interpolating one, which draws the same.
    if (!variant && flat_colour) variant = GetVariant(key, false);
    if (!variant) variant = PlainVariant();
    if (!variant) {
        // No program builds: the draw that follows is refused by GL and draws nothing.
        gl.UseProgram(0);
        return false;
    }
    gl.UseProgram(variant->program);

    D3DMATRIX wv, wvp;
    Multiply(world, view, &wv);
    Multiply(wv, projection, &wvp);
    // Row-major data read as a column-major GL matrix is the transpose, which turns
    // Direct3D's row vectors into GL's column vectors.
    gl.UniformMatrix4fv(variant->u_wvp, 1, GL_FALSE, &wvp.m[0][0]);
    gl.Uniform2f(variant->u_half, 1.0f / static_cast<float>(viewport.Width),
                 1.0f / static_cast<float>(viewport.Height));
    DWORD tf = render_state[D3DRS_TEXTUREFACTOR];
    gl.Uniform4f(variant->u_tfactor, ((tf >> 16) & 0xFF) / 255.0f, ((tf >> 8) & 0xFF) / 255.0f,
                 (tf & 0xFF) / 255.0f, ((tf >> 24) & 0xFF) / 255.0f);
    // Only stages that sample need their texture and sampler; the others read white as a constant.
    for (int st = 0; st < kCombinerStages; ++st) {
        const DWORD* ss = stage_state[st];
        if (!stage_texture[st] || !StageReadsTexture(key + st * kStageFields)) continue;
        gl.ActiveTexture(GL_TEXTURE0 + st);
        gl.BindTexture(GL_TEXTURE_2D, stage_texture[st]->texture);
        gl.BindSampler(static_cast<GLuint>(st), samplers[st]);
        const bool nearest = st == 0 && nearest_stage0;
        GLint mag = ss[D3DTSS_MAGFILTER] == D3DTEXF_LINEAR && !nearest ? GL_LINEAR : GL_NEAREST;
        GLint min = ss[D3DTSS_MINFILTER] == D3DTEXF_LINEAR && !nearest ? GL_LINEAR : GL_NEAREST;
        gl.SamplerParameteri(samplers[st], GL_TEXTURE_MAG_FILTER, mag);
        gl.SamplerParameteri(samplers[st], GL_TEXTURE_MIN_FILTER, min);
    }
    gl.ActiveTexture(GL_TEXTURE0);
    return rects;
}

bool Device::CheckDraw(UINT stride, const void* vertices) const {
    return in_scene && vertex_shader == kFvf && stride == kStride && vertices != nullptr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices,
                                       UINT primitives, const void* index_data, D3DFORMAT index_format,
                                       const void* vertex_data, UINT stride) {
    LogCall("DrawIndexedPrimitiveUP(%u, %u, %u, %u)", type, min_index, num_vertices, primitives);
    HRESULT hr;
    if (Inject(D3D8_DrawIndexedPrimitiveUP, &hr)) return hr;
    if (!CheckDraw(stride, vertex_data) || type != D3DPT_TRIANGLELIST || index_format != D3DFMT_INDEX16 ||
        !index_data)
        return D3DERR_INVALIDCALL;
    if (primitives == 0 || loss != Loss::Ok) return D3D_OK;
    const uint16_t* indices = static_cast<const uint16_t*>(index_data);
    const uint8_t* vertices = static_cast<const uint8_t*>(vertex_data);
    // The batcher's quads are recognised by their index pattern and taken with one copy.
    const size_t quads = primitives / 2;
    const bool batcher_quads = min_index == 0 && primitives % 2 == 0 && quads * 4 <= num_vertices &&
                               quads <= kPatternQuads &&
                               memcmp(indices, QuadPattern(), quads * 6 * sizeof(uint16_t)) == 0;
    const bool kept = batcher_quads ? AppendQuads(vertices, quads)
                                    : AppendTriangles(indices, primitives, min_index, num_vertices, vertices);
    if (!kept) return D3DERR_OUTOFVIDEOMEMORY;
    if (!G().merging) Flush();
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertex_data,
                                UINT stride) {
    LogCall("DrawPrimitiveUP(%u, %u)", type, primitives);
    HRESULT hr;
    if (Inject(D3D8_DrawPrimitiveUP, &hr)) return hr;
    if (!CheckDraw(stride, vertex_data) || (type != D3DPT_LINESTRIP && type != D3DPT_TRIANGLESTRIP))
        return D3DERR_INVALIDCALL;
    if (primitives == 0 || loss != Loss::Ok) return D3D_OK;
    MakeCurrent();
    Flush();
    size_t count = type == D3DPT_LINESTRIP ? primitives + 1u : primitives + 2u;
    uint8_t* out = Reserve(count);
    if (!out) return D3DERR_OUTOFVIDEOMEMORY;
    memcpy(out, vertex_data, count * kStride);
    G().counters.vertices_uploaded += static_cast<int64_t>(count);
    ApplyState(false);
    const GLint first = EndStream(count);
    gl.DrawArrays(type == D3DPT_LINESTRIP ? GL_LINE_STRIP : GL_TRIANGLE_STRIP, first,
                  static_cast<GLsizei>(count));
    ++G().counters.batches_drawn;
    return D3D_OK;
}

}  // namespace d3d8
