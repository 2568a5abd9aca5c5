// The lit pair with lighting off reads no normal and computes what the textured pair does.
//
// Matrices arrive row by row for row vectors (v x M); std140 reads them column by column, so in GLSL the
// same product is written M * v.
#include "gfx/builtin_shaders.h"

#include "base/console/console.h"
#include "gfx/display/device_frame.h"
#include "gfx/device/state_objects.h"
#include "platform/gpu/gpu_shader.h"

#include <string>

namespace {

// Every vertex shader starts with the version line and the colour output (flat or interpolated), then this.
const char* const kVertexCommon = R"(
layout(std140) uniform ModelViewProjectionConstantBuffer {
    mat4 worldmat;
    mat4 worldviewmat;
    mat4 worldviewprojmat;
} matrices;
layout(std140) uniform VertexMaterialConstantBuffer {
    int lightingenable;
    int fogenable;
    float fogstart;
    float rcpfogrange;
} vertexMaterial;
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
out vec3 v_TexCoordFog; // uv, then fog
float Fog(vec4 position) {
    if (vertexMaterial.fogenable == 0) return 0.0;
    return ((matrices.worldviewmat * position).z - vertexMaterial.fogstart) * vertexMaterial.rcpfogrange;
}
)";

// There is no texture coordinate to pass on, so uv is zero. The output is still needed, because
// the full pixel shader reads the fog share from its z.
const char* const kUntexturedVertex = R"(
void main() {
    vec4 position = vec4(in_Position, 1.0);
    gl_Position = matrices.worldviewprojmat * position;
    v_Colour = in_Colour;
    v_TexCoordFog = vec3(0.0, 0.0, Fog(position));
}
)";

const char* const kTexturedVertex = R"(
layout(location = 2) in vec2 in_TexCoord;
void main() {
    vec4 position = vec4(in_Position, 1.0);
    gl_Position = matrices.worldviewprojmat * position;
    v_Colour = in_Colour;
    v_TexCoordFog = vec3(in_TexCoord, Fog(position));
}
)";

// Sums eight directional and eight point lights in world space for each vertex. Direction w is 0,
// so the world matrix's translation does not touch the normal. The dot product is negated because
// light directions point away from the light, and max drops faces turned away. A point light does
// not weaken with distance inside its range. One white light head on, a channel of 0.5 and an
// ambient of 0.2 give 1 x 0.5 + 0.2 = 0.7; sums above 1 are capped, and alpha passes through.
const char* const kLitVertex = R"(
layout(location = 2) in vec2 in_TexCoord;
layout(location = 3) in vec3 in_Normal;
struct Light {
    vec3 posdir;
    float range;
    vec4 diffusecol;
};
layout(std140) uniform LightingConstantBuffer {
    vec4 ambientcol;
    Light m_dirlights[8];
    Light m_pointlights[8];
} lights;
vec4 Lit(vec4 colour, vec4 position) {
    if (vertexMaterial.lightingenable == 0) return colour;
    vec3 n = normalize((matrices.worldmat * vec4(in_Normal, 0.0)).xyz);
    vec3 p = (matrices.worldmat * position).xyz;
    vec3 total = vec3(0.0);
    for (int i = 0; i < 8; ++i)
        total += max(0.0, -dot(n, lights.m_dirlights[i].posdir)) * lights.m_dirlights[i].diffusecol.rgb;
    for (int i = 0; i < 8; ++i) {
        vec3 offset = p - lights.m_pointlights[i].posdir;
        float d = length(offset);
        if (d < lights.m_pointlights[i].range)
            total += max(0.0, -dot(n, offset / d)) * lights.m_pointlights[i].diffusecol.rgb;
    }
    return vec4(min(vec3(1.0), total * colour.rgb + lights.ambientcol.rgb), colour.a);
}
void main() {
    vec4 position = vec4(in_Position, 1.0);
    gl_Position = matrices.worldviewprojmat * position;
    v_Colour = Lit(in_Colour, position);
    v_TexCoordFog = vec3(in_TexCoord, Fog(position));
}
)";

// Finish runs the alpha test before the fog; a pixel whose alpha equals alpharef is dropped too.
// Fog is clamped here and not per vertex, so the unclamped value is what gets interpolated:
// between vertices at -1 and 3 the middle is 1, full fog, where ends clamped to 0 and 1 would give
// 0.5. Fog leaves alpha alone.
const char* const kPixelCommon = R"(
layout(std140) uniform PixelMaterialConstantBuffer {
    int fogenable;
    float fogcol_r;
    float fogcol_g;
    float fogcol_b;
    int alphatestenable;
    float alpharef;
    vec2 pad;
} pixelMaterial;
in vec3 v_TexCoordFog;
out vec4 out_Colour;
vec4 Finish(vec4 c) {
    if (pixelMaterial.alphatestenable != 0 && pixelMaterial.alpharef >= c.a) discard;
    if (pixelMaterial.fogenable != 0) {
        vec3 fogColour = vec3(pixelMaterial.fogcol_r, pixelMaterial.fogcol_g, pixelMaterial.fogcol_b);
        c.rgb = c.rgb + clamp(v_TexCoordFog.z, 0.0, 1.0) * (fogColour - c.rgb);
    }
    return c;
}
)";

const char* const kUntexturedPixel = R"(
void main() { out_Colour = Finish(v_Colour); }
)";

const char* const kTexturedPixel = R"(
uniform sampler2D simpleTexture;
void main() { out_Colour = Finish(v_Colour * texture(simpleTexture, v_TexCoordFog.xy)); }
)";

// The same pixel shaders while fog and the alpha test are off: nothing but the colour (times the texture),
// which a software rasteriser runs on its fastest path. They follow the colour input's declaration.
const char* const kPlainUntexturedPixel = R"(
out vec4 out_Colour;
void main() { out_Colour = v_Colour; }
)";

const char* const kPlainTexturedPixel = R"(
in vec3 v_TexCoordFog;
uniform sampler2D simpleTexture;
out vec4 out_Colour;
void main() { out_Colour = v_Colour * texture(simpleTexture, v_TexCoordFog.xy); }
)";

// GLSL wants the version line ahead of all other code, so this is the first piece of every source
// that Create joins.
const char* const kVersion = "#version 330 core\n";
// The colour declarations are kept out of the shader bodies so that one body serves both the
// smooth and the flat form. Both stages of a program must take the same form, or GLSL 3.30 refuses
// to link them.
const char* const kColourOut = "out vec4 v_Colour;\n";
const char* const kColourIn = "in vec4 v_Colour;\n";
// The flat forms take each primitive's colour from its first vertex and leave the rasteriser nothing to
// interpolate for it.
const char* const kFlatColourOut = "flat out vec4 v_Colour;\n";
const char* const kFlatColourIn = "flat in vec4 v_Colour;\n";

// The parts of one pair that differ; Create adds the version line, the colour declarations and the
// common blocks.
struct PairSource {
    const char* vertex;
    const char* pixel;
    // Serves two programs, plain and flat, which differ only in the colour declaration put before
    // it.
    const char* plainPixel;
    const char* name;
    bool colourPassed; // the vertex colour reaches the pixel shader as it is (so a flat form draws the same)
};

// Indexed by BuiltinPair, so the rows must keep the order of the enum. The last row is false
// because lighting can give vertices of equal input colour different results, which a flat form
// would lose.
const PairSource kSources[kBuiltinPairCount] = {
    {kUntexturedVertex, kUntexturedPixel, kPlainUntexturedPixel, "untextured", true},
    {kTexturedVertex, kTexturedPixel, kPlainTexturedPixel, "textured", true},
    {kTexturedVertex, kTexturedPixel, kPlainTexturedPixel, "lit", true},
    {kLitVertex, kTexturedPixel, kPlainTexturedPixel, "lit with lighting", false},
};

BuiltinShader g_pairs[kBuiltinPairCount];
GpuVertexLayout g_layouts[3]; // sizes 16, 24, 36

// The usage numbers do not follow the input locations: the texture coordinate is usage 4 at
// location 2, the normal usage 3 at location 3.
constexpr int kUsagePosition = 1, kUsageColour = 2, kUsageNormal = 3, kUsageTexCoord = 4;

// Ties a uniform block to its slot by name, since the linker chooses the block's index and GLSL
// 3.30 cannot state the slot in the source. A name the program lacks matches nothing, so Build can
// ask for all four blocks: the plain programs, for instance, have no pixel material.
void BindBlock(GpuShader* shader, const char* name, int slot) {
    const GpuShaderInfo& info = Gpu_GetShaderInfo(shader);
    for (size_t i = 0; i < info.blocks.size(); ++i)
        if (info.blocks[i].name == name) Gpu_SetShaderBlockSlot(shader, static_cast<int>(i), slot);
}

// The inputs the linked program kept (the compiler drops those it does not read).
void Reflect(BuiltinShader* pair) {
    pair->semanticCount = 0;
    for (const GpuShaderInput& input : Gpu_GetShaderInfo(pair->shader).inputs) {
        // Relies on the fixed locations in the sources above. Whatever is not 0, 1 or 2 counts as
        // the normal, so a new input needs its own case here.
        const int usage = input.location == 0   ? kUsagePosition
                          : input.location == 1 ? kUsageColour
                          : input.location == 2 ? kUsageTexCoord
                                                : kUsageNormal;
        // The bound is the size of semantics; the sources declare four inputs at most.
        if (pair->semanticCount < 4) pair->semantics[pair->semanticCount++] = {usage, 0, input.location};
    }
}

// Returns a linked program with its blocks on their slots, or null after writing the error to the
// release console. The caller owns the program and ends it through Destroy.
GpuShader* Build(const std::string& vertex, const std::string& pixel, const char* name) {
    GpuShaderStage stage = GpuShaderStage::Link;
    std::string error;
    GpuShader* shader = Gpu_CreateShader(vertex.c_str(), pixel.c_str(), &stage, &error);
    if (shader == nullptr) {
        ReleaseConsole().Output("Built-in %s shader failed: %s\n", name, error.c_str());
        GR_D3D_CheckResult(kDeviceFailed, "", __FILE__, __LINE__);
        return nullptr;
    }
    BindBlock(shader, "ModelViewProjectionConstantBuffer", 0);
    BindBlock(shader, "VertexMaterialConstantBuffer", 1);
    BindBlock(shader, "LightingConstantBuffer", 2);
    // OpenGL has one set of uniform slots for both stages, so the pixel block's slot must stay
    // clear of 0 to 2.
    BindBlock(shader, "PixelMaterialConstantBuffer", kPixelBufferSlotBase);
    return shader;
}

// Also runs on pairs whose programs are null or only partly built. Clearing the pointers keeps a
// second call from destroying the same program again.
void Destroy(BuiltinShader* pair) {
    Gpu_DestroyShader(pair->shader);
    Gpu_DestroyShader(pair->plain);
    Gpu_DestroyShader(pair->flat);
    pair->shader = pair->plain = pair->flat = nullptr;
}

void Create(BuiltinPair index) {
    const PairSource& source = kSources[index];
    // The common text goes before the body, because GLSL needs Fog and the blocks declared before
    // main uses them.
    const std::string vertex = std::string(kVersion) + kColourOut + kVertexCommon + source.vertex;
    BuiltinShader& pair = g_pairs[index];
    pair.shader = Build(vertex, std::string(kVersion) + kColourIn + kPixelCommon + source.pixel, source.name);
    pair.plain = Build(vertex, std::string(kVersion) + kColourIn + source.plainPixel, source.name);
    if (source.colourPassed)
        pair.flat = Build(std::string(kVersion) + kFlatColourOut + kVertexCommon + source.vertex,
                          std::string(kVersion) + kFlatColourIn + source.plainPixel, source.name);
    // A pair is kept whole or not at all. That lets callers test shader alone to know that plain
    // is there too, and flat where the pair has one.
    if (pair.shader == nullptr || pair.plain == nullptr || (source.colourPassed && pair.flat == nullptr)) {
        Destroy(&pair);
        return;
    }
    // One list serves all the programs of the pair: they share the vertex body, and its input
    // locations are fixed.
    Reflect(&pair);
}

// Each element is an input location, a format and a byte offset. Nothing here checks that the
// offsets fit the stride.
GpuVertexLayout Layout(int stride, std::initializer_list<GpuVertexElement> elements) {
    GpuVertexLayout layout;
    layout.stride = stride;
    for (const GpuVertexElement& element : elements)
        layout.elements[layout.count++] = element;
    return layout;
}

} // namespace

void GR_D3D_ReleaseBuiltinShaders() {
    for (BuiltinShader& pair : g_pairs) {
        Destroy(&pair);
        pair.semanticCount = 0;
        // The cached layouts belong to this pair's inputs, so they go together with the programs.
        InputLayoutCache_Clear(&pair.formatLayouts);
    }
}

void GR_D3D_CreateBuiltinShaders() {
    // Create overwrites the pointers in g_pairs, so programs from an earlier call would leak
    // without this.
    GR_D3D_ReleaseBuiltinShaders();
    for (int pair = 0; pair < kBuiltinPairCount; ++pair)
        Create(static_cast<BuiltinPair>(pair));
    constexpr GpuVertexFormat kFloat2 = GpuVertexFormat::Float2, kFloat3 = GpuVertexFormat::Float3,
                              kColour = GpuVertexFormat::UByte4Norm;
    // Position takes 12 bytes and colour 4, which makes 16.
    g_layouts[0] = Layout(16, {{0, kFloat3, 0}, {1, kColour, 12}});
    // The texture coordinate comes first here and the position last: 8 + 4 + 12 = 24.
    g_layouts[1] = Layout(24, {{2, kFloat2, 0}, {1, kColour, 8}, {0, kFloat3, 12}});
    // Position 12, normal 12, colour 4 and texture coordinate 8 make 36.
    g_layouts[2] = Layout(36, {{0, kFloat3, 0}, {3, kFloat3, 12}, {1, kColour, 24}, {2, kFloat2, 28}});
}

// The index is not checked, so it must be below kBuiltinPairCount. The reference outlives a
// re-creation, but the program pointers copied from it do not.
BuiltinShader& GR_D3D_BuiltinShader(BuiltinPair pair) {
    return g_pairs[pair];
}

const GpuVertexLayout* GR_D3D_BuiltinLayout(BuiltinPair pair, int size) {
    // The pair matters only for this test: the input locations are the same in every pair, so the
    // three layouts are shared.
    if (g_pairs[pair].shader == nullptr) return nullptr;
    switch (size) {
    case 16:
        return &g_layouts[0];
    case 24:
        return &g_layouts[1];
    case 36:
        return &g_layouts[2];
    default:
        return nullptr;
    }
}
