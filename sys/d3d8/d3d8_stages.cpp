// The fixed-function texture stages as GLSL: one fragment program per stage configuration,
// written out as straight-line code for exactly that configuration. A stage that reads no
// texture samples nothing (an unbound stage reads white, a constant), and stages from the first
// disabled one on are not written at all, so untextured drawing costs no texture fetch.
#include <string>

#include "sys/d3d8/d3d8_internal.h"

namespace d3d8 {

namespace {

enum Field { kColorOp, kColorArg1, kColorArg2, kAlphaOp, kAlphaArg1, kAlphaArg2, kTextured };

// GLSL for one argument: its source, then the alpha replicated when asked.
std::string Arg(GLint a) {
    static const char* const sources[] = {"v_color", "current", "texel", "u_tfactor"};
    const std::string v = sources[a & 3];
    return (a & D3DTA_ALPHAREPLICATE) ? v + ".aaaa" : v;
}

bool ReadsTexture(const GLint* s) {
    auto reads = [](GLint a) { return (a & 15) == static_cast<GLint>(D3DTA_TEXTURE); };
    if (reads(s[kColorArg1])) return true;
    if (s[kColorOp] != D3DTOP_SELECTARG1 && reads(s[kColorArg2])) return true;
    if (s[kAlphaOp] == D3DTOP_DISABLE) return false;
    return reads(s[kAlphaArg1]) || (s[kAlphaOp] != D3DTOP_SELECTARG1 && reads(s[kAlphaArg2]));
}

std::string Dot3(const std::string& a, const std::string& b) {
    return "clamp(4.0 * dot(" + a + ".rgb - 0.5, " + b + ".rgb - 0.5), 0.0, 1.0)";
}

std::string Stage(int index, const GLint* s) {
    std::string out = "    {\n";
    if (ReadsTexture(s)) {
        const std::string tex = "u_tex[" + std::to_string(index) + "]";
        if (!s[kTextured])
            out += "        vec4 texel = vec4(1.0);\n";
        else if (s[kTextured] == Device::kTexelForPixelStage)
            out += "        vec4 texel = texture(" + tex + ", v_uv);\n";
        else
            out += "        vec4 texel = textureLod(" + tex + ", v_uv, 0.0);\n";
    }
    const std::string c1 = Arg(s[kColorArg1]), c2 = Arg(s[kColorArg2]);
    if (s[kColorOp] == D3DTOP_DOTPRODUCT3)
        return out + "        current = vec4(" + Dot3(c1, c2) + ");\n    }\n";
    const std::string rgb = s[kColorOp] == D3DTOP_SELECTARG1 ? c1 + ".rgb" : c1 + ".rgb * " + c2 + ".rgb";
    const std::string a1 = Arg(s[kAlphaArg1]), a2 = Arg(s[kAlphaArg2]);
    std::string alpha = "current.a";
    if (s[kAlphaOp] == D3DTOP_SELECTARG1)
        alpha = a1 + ".a";
    else if (s[kAlphaOp] == D3DTOP_MODULATE)
        alpha = a1 + ".a * " + a2 + ".a";
    else if (s[kAlphaOp] == D3DTOP_DOTPRODUCT3)
        alpha = Dot3(a1, a2);
    return out + "        current = vec4(" + rgb + ", " + alpha + ");\n    }\n";
}

}  // namespace

std::string StageProgramSource(const GLint key[Device::kStageKeySize], bool flat_colour) {
    std::string source =
        flat_colour ? "#version 330 core\nflat in vec4 v_color;\n" : "#version 330 core\nin vec4 v_color;\n";
    source +=
        "in vec2 v_uv;\n"
        "out vec4 o_color;\n"
        "uniform sampler2D u_tex[3];\n"
        "uniform vec4 u_tfactor;\n"
        "void main() {\n"
        "    vec4 current = v_color;\n";
    for (int st = 0; st < kCombinerStages; ++st) {
        const GLint* s = key + st * Device::kStageFields;
        if (s[kColorOp] == D3DTOP_DISABLE) break;
        source += Stage(st, s);
    }
    return source + "    o_color = current;\n}\n";
}

bool StageReadsTexture(const GLint* stage_key) {
    return stage_key[kColorOp] != D3DTOP_DISABLE && ReadsTexture(stage_key);
}

}  // namespace d3d8
