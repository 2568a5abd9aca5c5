// Shaders from writer-made shader chunks: the records read back, compiled on the device, their uniform
// tables and writes, drawing with them, and shaders that cannot be made.
#include "gfx/gfx_device.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/shader_chunk.h"
#include "gfx/builtins/shader_builtins.h"
#include "gfx/device/device.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader/shader_table.h"
#include "gfx/shader_link.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/device/texture_stages.h"
#include "io/buffer/buffer_table.h"
#include "loader/game_data.h"
#include "runtime/values/ref_array.h"
#include "builtins/arrays/array_functions.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <cstring>
#include <string>

namespace {

using testvalues::ErrorOf;

// The std140 block spaces array elements sixteen bytes apart, so weights sits at bytes 0, 16 and
// 32 even though each element is a single float. The drawing tests never write tint and expect
// v_Colour to add nothing, so they depend on an unwritten uniform reading as zero.
const char* const kVertex = R"(#version 330 core
layout(std140) uniform Values {
    float weights[3];
    vec2 offsets[1];
    vec4 tint;
};
uniform mat4 kv_Matrices[5];
in vec3 in_Position;
in vec4 in_Colour;
out vec4 v_Colour;
void main() {
    gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0);
    v_Colour = (in_Colour + vec4(weights[0] + weights[1] + weights[2] + offsets[0].x)) * tint;
}
)";

// The sampler carries the sampler__ prefix, which the lookups are expected to see through. The
// fixed coordinate means a rectangle needs no texture coordinates: over a white texel and a zero
// v_Colour the output is exactly u_colour, which the picture checks compare.
const char* const kFragment = R"(#version 330 core
uniform sampler2D sampler__kv_BaseTexture;
uniform vec4 u_colour;
in vec4 v_Colour;
out vec4 fragColour;
void main() {
    fragColour = u_colour * texture(sampler__kv_BaseTexture, vec2(0.5)) + v_Colour;
}
)";

// Gives each test a live device, an empty loader and the SHDR chunk routed to the shader table.
// Tests then go through Load, address shaders by their table index, and reach the device's copy
// through Device.
class ShaderTest : public GfxDeviceTest {
  protected:
    // The base fixture comes first because shaders are compiled on its device while the chunk is
    // being read.
    void SetUp() override {
        GfxDeviceTest::SetUp();
        DataWin_ResetLoader();
        // Registration is skipped when an earlier test in the same process has already added the
        // shader builtins.
        if (Function_FindBuiltin("shader_set") < 0) Shader_InitFunctions();
        Shader_InstallLink();
        GameData_SetChunkReader("SHDR", [](CDataReader& body) { Shader_LoadChunk(body); });
    }
    // Undoes SetUp in reverse: the shaders and their device halves are freed while the base
    // fixture's device is still up. The console switches are put back here because several tests
    // turn them on to capture warnings.
    void TearDown() override {
        Shader_FreeAll();
        DeviceShader_FreeAll();
        GameData_SetChunkReader("SHDR", nullptr);
        DataWin_ResetLoader();
        DebugConsole().SetAvailable(false);
        ReleaseConsole().SetAvailable(true);
        GfxDeviceTest::TearDown();
    }

    // A complete record that compiles as it stands: source 0 is the vertex text, source 1 the
    // fragment text, and the attribute names match the inputs declared in kVertex. Tests change
    // single fields of the result to get their special cases.
    static ShaderInfo Program(const char* name, const char* vertex = kVertex,
                              const char* fragment = kFragment) {
        ShaderInfo info;
        info.name = name;
        info.type = 4;
        info.sources[0] = vertex;
        info.sources[1] = fragment;
        info.attributes = {"in_Position", "in_Colour"};
        return info;
    }

    // Writes a minimal data file, general header first and then the shader chunk, and runs the
    // real loader over it, so a test covers writer and reader together. The bytes are gone on
    // return, while the tests go on reading names and sources from the table.
    static bool Load(const std::vector<ShaderInfo>& shaders) {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        DataWin_WriteShaders(w, shaders);
        const std::vector<uint8_t> bytes = w.Finish();
        return DataWin_RunLoader(bytes.data(), bytes.size());
    }

    // Goes from the table index to the separate device shader index. Neither step is checked, so
    // use it only on a shader that loaded and was made on the device.
    static DeviceShader& Device(int index) { return *DeviceShader_Get(Shader_Get(index)->deviceShader); }
};

TEST_F(ShaderTest, RecordsRoundTripThroughTheChunk) {
    ShaderInfo plain = Program("plain");
    // Source 4 lies beyond the vertex and fragment pair, and source 5 stays unset, so the test can
    // tell a further text that is kept from a missing one that reads back as null.
    plain.sources[4] = "a fifth source text";
    ShaderInfo extended = Program("extended");
    extended.extended = true;
    extended.version = 2;
    extended.blobs[1][0] = 40, extended.blobs[1][1] = 8;
    extended.further[1] = 77;
    ShaderInfo absent;
    absent.absent = true;
    // The absent record is put in the middle on purpose: it takes no slot, so three written
    // records give a count of two and "extended" moves up to index 1.
    ASSERT_TRUE(Load({plain, absent, extended}));
    ASSERT_EQ(Shader_Count(), 2);
    const CShader* first = Shader_Get(0);
    EXPECT_STREQ(first->name, "plain");
    EXPECT_EQ(first->type, 4u);
    EXPECT_STREQ(first->sources[4], "a fifth source text");
    EXPECT_EQ(first->sources[5], nullptr);
    ASSERT_EQ(first->attributes.size(), 2u);
    EXPECT_STREQ(first->attributes[1], "in_Colour");
    const CShader* second = Shader_Get(1);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(second->type, 4u) << "the extended bit is not part of the type";
    EXPECT_EQ(second->extendedVersion, 2u);
    EXPECT_EQ(second->blobs[1][0], 40u);
    EXPECT_EQ(second->blobs[1][1], 8u);
    EXPECT_EQ(second->further[1], 77u);
    EXPECT_EQ(Shader_FindByName("extended"), 1);
    EXPECT_EQ(Shader_FindByName("none"), -1);
    // An index past the end yields a placeholder name here, whereas the shader_get_name builtin
    // raises a script error for one.
    EXPECT_STREQ(Shader_GetName(5), "<undefined>");
}

// Checks what is gathered from the compiled program rather than from the record: sampler stages,
// engine uniforms, vertex inputs and the uniform table.
TEST_F(ShaderTest, CompiledShadersReflectTheirTables) {
    ASSERT_TRUE(Load({Program("a")}));
    const CShader* shader = Shader_Get(0);
    EXPECT_FALSE(shader->hasError);
    EXPECT_EQ(CallBuiltinNumber("shader_is_compiled", Reals({0})), 1);
    EXPECT_EQ(shader->baseTextureStage, 0) << "found through the sampler__ prefix";
    EXPECT_GE(shader->engineUniforms[kUniformMatrices], 0);
    // kFragment and kVertex declare no lighting uniform, and -1 is how the table marks an engine
    // uniform the program lacks.
    EXPECT_EQ(shader->engineUniforms[kUniformLightsColour], -1);
    // The script asks by the plain name although the source declares sampler__kv_BaseTexture.
    testvalues::Held name = testvalues::Held::Text("kv_BaseTexture");
    EXPECT_EQ(CallBuiltinNumber("shader_get_sampler_index", {testvalues::Real(0), *name}), 0);
    const DeviceShader& device = Device(0);
    ASSERT_EQ(device.semantics.size(), 2u);
    for (const VertexSemantic& semantic : device.semantics)
        EXPECT_TRUE(semantic.usage == 1 || semantic.usage == 2);
    const int weights = DeviceShader_FindUniform(device, "weights");
    ASSERT_GE(weights, 0);
    EXPECT_EQ(device.uniforms[weights].elements, 3);
    // The size runs to the end of the last element without its padding: two strides of 16 plus one
    // float of 4 make 36, not 48.
    EXPECT_EQ(device.uniforms[weights].size, 36);
}

TEST_F(ShaderTest, ArrayUniformsTakePackedElementsSixteenBytesApart) {
    ASSERT_TRUE(Load({Program("a")}));
    CallBuiltin("shader_set", Reals({0}));
    DeviceShader& device = Device(0);
    const int weights = DeviceShader_FindUniform(device, "weights");
    const float values[3] = {1, 2, 3};
    // The caller's three floats are packed into twelve bytes; the write has to spread them out to
    // the block's spacing.
    ASSERT_TRUE(Shader_SetUniformFloats(weights, 3, values));
    const ShaderUniform& u = device.uniforms[weights];
    // Reads the processor-side copy of the uniform buffer, so the layout can be checked without
    // drawing.
    const uint8_t* bytes = device.buffers[u.buffer].cpu.data() + u.offset;
    for (int i = 0; i < 3; ++i) {
        float stored = 0;
        std::memcpy(&stored, bytes + 16 * i, 4);
        EXPECT_EQ(stored, values[i]) << "element " << i;
    }
    const int offsets = DeviceShader_FindUniform(device, "offsets");
    DebugConsole().SetAvailable(true);
    ReleaseConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    // One float is 4 bytes, short of the 8 that a vec2 element needs. The next call offers four
    // floats to an array of three. Both are judged by the printed warning, not by the return
    // value.
    Shader_SetUniformFloats(offsets, 1, values);
    Shader_SetUniformFloats(weights, 4, values);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Trying to set too little data for shader uniform offsets...\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Trying to set too much data for shader uniform weights...\n"), std::string::npos)
        << out;
    // Two floats fill the single vec2 exactly. The handles tried after it, -1 and the table's
    // size, are the nearest ones outside the valid range on either side.
    EXPECT_TRUE(Shader_SetUniformFloats(offsets, 2, values));
    EXPECT_FALSE(Shader_SetUniformFloats(-1, 1, values));
    EXPECT_FALSE(Shader_SetUniformFloats(int(device.uniforms.size()), 1, values));
    CallBuiltin("shader_reset");
}

// An array declared with one element is an array: a write of less than an element is too little. A count
// of elements whose bytes pass the int range is too much, not a bound that wraps.
TEST_F(ShaderTest, SingleElementArraysAndHugeCountsAreChecked) {
    // These arrays are plain uniforms outside a block, so the size checks are exercised on another
    // kind of declaration than the one in kVertex.
    const char* const fragment = R"(#version 330 core
uniform sampler2D sampler__kv_BaseTexture;
uniform vec2 u_pair[1];
uniform float u_many[2];
in vec4 v_Colour;
out vec4 fragColour;
void main() {
    fragColour = texture(sampler__kv_BaseTexture, u_pair[0]) + v_Colour + vec4(u_many[0] + u_many[1]);
}
)";
    ASSERT_TRUE(Load({Program("a", kVertex, fragment)}));
    ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->errorText;
    DeviceShader& device = Device(0);
    const int pair = DeviceShader_FindUniform(device, "u_pair");
    const int many = DeviceShader_FindUniform(device, "u_many");
    ASSERT_GE(pair, 0);
    ASSERT_GE(many, 0);
    EXPECT_EQ(device.uniforms[pair].elements, 1);
    const float values[2] = {1, 2};
    ReleaseConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    // Half of one vec2. The call still returns true, so success does not mean that the data had
    // the right size; only the warning tells.
    EXPECT_TRUE(DeviceShader_SetUniformData(&device, pair, values, 4));
    // 2^29 elements claimed: 2^33 bytes apart, far past the int range; none of them is read.
    EXPECT_TRUE(DeviceShader_SetUniformData(&device, many, values, 0x7FFFFFFC));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Trying to set too little data for shader uniform u_pair...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Trying to set too much data for shader uniform u_many...\n"), std::string::npos) << out;
    // Eight bytes are one whole element. Checking the second component afterwards shows that the
    // write did not stop after the first float.
    EXPECT_TRUE(DeviceShader_SetUniformData(&device, pair, values, 8));
    float stored[2] = {};
    std::memcpy(stored, device.buffers[device.uniforms[pair].buffer].cpu.data() + device.uniforms[pair].offset, 8);
    EXPECT_EQ(stored[1], 2.0f);
}

TEST_F(ShaderTest, DrawsWithItsUniformsAndCountsValuesSafely) {
    ASSERT_TRUE(Load({Program("a")}));
    CallBuiltin("shader_set", Reals({0}));
    EXPECT_EQ(CallBuiltinNumber("shader_current"), 0);
    testvalues::Held name = testvalues::Held::Text("u_colour");
    const double colour = CallBuiltinNumber("shader_get_uniform", {testvalues::Real(0), *name});
    ASSERT_GE(colour, 0);
    // More than four values: only four are read and written.
    CallBuiltin("shader_set_uniform_f", Reals({colour, 0, 1, 0, 1, 9, 9}));
    // Opaque black is the background, so the pixel at (20, 20), outside the rectangle from 4 to
    // 12, shows that only the rectangle was coloured. Inside, (0, 1, 0, 1) over white gives pure
    // green.
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    ColourRect(4, 4, 12, 12, 0xffffffff);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(8, 8), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(picture.At(20, 20), (Rgba{0, 0, 0, 255}));
    CallBuiltin("shader_reset");
    EXPECT_EQ(CallBuiltinNumber("shader_current"), -1);
    // Selecting through the engine function must leave the same state as shader_set, including
    // what shader_current reports and what shader_reset clears.
    Shader_Select(0);
    EXPECT_EQ(CallBuiltinNumber("shader_current"), 0);
    CallBuiltin("shader_reset");
    EXPECT_EQ(UserShader_Current(), UserShaderState::None);
}

// Three ways to fail: sources that do not compile, no sources but a message in place of the pixel
// blob, and nothing at all. Each keeps its table slot with its own error text, and setting such a
// shader raises that text as a script error.
TEST_F(ShaderTest, ShadersThatCannotBeMadeReportWithoutCrashing) {
    ShaderInfo broken = Program("broken", "#version 330 core\nvoid main() { this is not glsl }\n");
    ShaderInfo message;
    message.name = "message";
    message.pixelBlob = "the tool could not compile this";
    ShaderInfo empty;
    empty.name = "empty";
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    // Loading still succeeds: a shader that cannot be made is reported and marked, and does not
    // stop the file.
    ASSERT_TRUE(Load({broken, message, empty}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Shader \"broken\" could not be made"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid shader (is it marked as incompatible type for this target?) \"empty\""),
              std::string::npos);
    EXPECT_EQ(Shader_Get(0)->errorText, "Vertex shader not compatible with this device");
    EXPECT_EQ(Shader_Get(1)->errorText, "the tool could not compile this");
    // Stage 1 is the pixel stage, since the message came from the pixel blob; g_ErrorShaderIsPixel
    // repeats it once shader_set has failed.
    EXPECT_EQ(Shader_Get(1)->errorStage, 1);
    EXPECT_EQ(Shader_Get(2)->errorText, "Invalid shader");
    EXPECT_EQ(CallBuiltinNumber("shader_is_compiled", Reals({0})), 0);
    EXPECT_EQ(ErrorOf([] { CallBuiltin("shader_set", Reals({0})); }),
              "Vertex shader not compatible with this device");
    EXPECT_STREQ(g_ErrorShaderName, "broken"); // the error report names the shader and its stage
    EXPECT_FALSE(g_ErrorShaderIsPixel);
    EXPECT_EQ(ErrorOf([] { CallBuiltin("shader_set", Reals({1})); }), "the tool could not compile this");
    EXPECT_STREQ(g_ErrorShaderName, "message");
    EXPECT_TRUE(g_ErrorShaderIsPixel);
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    // Captured only to keep what the failed draw prints out of the test log. The first capture has
    // to be finished by now, because the test library allows one at a time.
    testing::internal::CaptureStdout();
    // The failed shader_set calls still leave a shader selected. Without one, this white rectangle
    // would show; the pixel stays at the black of the clear instead.
    ColourRect(4, 4, 12, 12, 0xffffffff);
    EXPECT_EQ(ReadFrame().At(8, 8), (Rgba{0, 0, 0, 255})) << "the broken shader draws nothing";
    testing::internal::GetCapturedStdout();
    CallBuiltin("shader_reset");
}

// Without a device the records are read but not compiled, which is a waiting state and not an
// error: the index is -1 and hasError stays false. Once a device exists,
// Shader_CreateDeviceShaders makes them from the kept sources.
TEST_F(ShaderTest, ShadersReadBeforeTheDeviceAreMadeWithIt) {
    GR_D3D_DeviceReleased();
    ASSERT_TRUE(Load({Program("early")}));
    EXPECT_EQ(Shader_Get(0)->deviceShader, -1);
    EXPECT_FALSE(Shader_Get(0)->hasError);
    GR_D3D_DeviceCreated(kWidth, kHeight);
    Shader_CreateDeviceShaders();
    EXPECT_GE(Shader_Get(0)->deviceShader, 0);
    EXPECT_EQ(CallBuiltinNumber("shader_is_compiled", Reals({0})), 1);
}

TEST_F(ShaderTest, ScriptErrors) {
    ASSERT_TRUE(Load({Program("a")}));
    // One shader is loaded, so 0 is the only valid index and 3 is out of range.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("shader_set", Reals({3})); }), "Illegal shader handle");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("shader_get_name", Reals({3})); }), "Illegal shader index 3");
    EXPECT_EQ(ErrorOf([] {
                  // The second argument is a plain number where an array is required.
                  CallBuiltin("shader_set_uniform_f_array", Reals({0, 1}));
              }),
              "Illegal argument type");
    EXPECT_EQ(CallBuiltinNumber("texture_get_texel_width", Reals({-1})), 1);
}

// A script array of the numbers 1 to length.
testvalues::Held Counting(int32_t length) {
    // Value n sits at index n - 1, so a test can tell from a stored number which entry it came
    // from. A length of 0 skips the loop and gives the empty array that the count checks need.
    RefDynamicArrayOfRValue* array = RefArray_New();
    array->items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * length, __FILE__, __LINE__, true));
    array->length = length;
    for (int32_t i = 0; i < length; ++i)
        RValue_SetReal(&array->items[i], i + 1);
    RValue value{};
    value.arr = array;
    value.kind = RVK_ARRAY;
    return testvalues::Held(value);
}

TEST_F(ShaderTest, ArrayBuiltinsTakeWholeMatricesAndRefuseShortArrays) {
    ASSERT_TRUE(Load({Program("a")}));
    CallBuiltin("shader_set", Reals({0}));
    const int matrices = Shader_Get(0)->engineUniforms[kUniformMatrices];
    ASSERT_GE(matrices, 0);
    const ShaderUniform& u = Device(0).uniforms[matrices];
    // Entry i lies 4 * i bytes in, with no gaps: a matrix column is four floats, which already
    // fills sixteen bytes. Entries 0 to 31 are therefore the first two matrices.
    const auto stored = [this, &u](int i) {
        float value = 0;
        std::memcpy(&value, Device(0).buffers[u.buffer].cpu.data() + u.offset + 4 * i, 4);
        return value;
    };
    // Taken before the write, because the check is that the third matrix keeps whatever it held.
    const float before = stored(32);
    testvalues::Held handle(testvalues::Real(matrices));
    // 33 is two matrices of 16 and one value over. A partial matrix after whole ones is dropped
    // quietly, while fewer than 16 values in total, as with the 15 below, are an error.
    testvalues::Held thirtyThree = Counting(33);
    CallBuiltin("shader_set_uniform_matrix_array", {*handle, *thirtyThree});
    EXPECT_EQ(stored(0), 1.0f);
    EXPECT_EQ(stored(31), 32.0f) << "two whole matrices";
    EXPECT_EQ(stored(32), before) << "the 33rd value is dropped";

    testvalues::Held fifteen = Counting(15), empty = Counting(0);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("shader_set_uniform_matrix_array", {*handle, *fifteen}); }),
              "Illegal array count");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("shader_set_uniform_i_array", {*handle, *empty}); }),
              "Illegal array count");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("shader_set_uniform_matrix_array", Reals({0, 1})); }),
              "Illegal argument type");
    CallBuiltin("shader_reset");
}

// An entry whose conversion empties the array: the entries are read while the array holds them, and
// what is gone counts no more.
TEST_F(ShaderTest, ArrayEntriesAreReadOnlyWhileTheArrayHoldsThem) {
    ASSERT_TRUE(Load({Program("a")}));
    CallBuiltin("shader_set", Reals({0}));
    testvalues::Held handle(testvalues::Real(Shader_Get(0)->engineUniforms[kUniformMatrices]));
    for (const char* name : {"shader_set_uniform_i_array", "shader_set_uniform_f_array",
                             "shader_set_uniform_matrix_array"}) {
        SCOPED_TRACE(name);
        // A fresh array each round, since the builtin call leaves the previous one empty. Its 32
        // entries are enough for two whole matrices, so the call passes the count check before any
        // conversion runs.
        testvalues::Held array = Counting(32);
        // Converting this struct to a number runs the code, which resizes the very array being
        // read to length 0.
        const RValue emptying = testvalues::ConvertingStruct([&array] {
            testvalues::Held ignored;
            RValue args[2] = {*array, testvalues::Real(0)};
            arrayfn::Resize(ignored.get(), nullptr, nullptr, 2, args);
        });
        // Replaces the second entry, so one value is read normally before the array shrinks under
        // the loop.
        RValue_Copy(RefArray_GetItem(array->arr, 1), &emptying);
        CallBuiltin(name, {*handle, *array});
        // Shows that the conversion really ran; otherwise the test would pass without meeting the
        // case.
        EXPECT_EQ(RefArray_GetLength(array->arr), 0);
    }
    // The stored code refers to an array that went out of scope with the loop, so it must not stay
    // behind for a later conversion.
    testvalues::ConvertingStructCode() = nullptr;
    CallBuiltin("shader_reset");
}

TEST_F(ShaderTest, StagesBindWhatTextureHandlesResolveTo) {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    const int id = GR_Texture_CreateFromRGBA(4, 4, pixels.data(), int(pixels.size()));
    DeviceTexture* device = GR_Texture_GetInfo(id)->texture;
    // The entry covers 2 by 2 texels of a 4 by 4 page. The different sizes matter below: a texel
    // height of 0.25 is one over the page's 4, where the entry's own height would give 0.5.
    TexturePageEntry entry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(id)};
    const int64_t handle = TexturePageEntry_Register(&entry);
    CallBuiltin("texture_set_stage", {testvalues::Real(1), testvalues::Int64(handle)});
    EXPECT_EQ(GR_D3D_StageTexture(1), device) << "an entry binds its page";
    CallBuiltin("texture_set_stage", Reals({1, -1}));
    EXPECT_EQ(GR_D3D_StageTexture(1), nullptr) << "-1 unbinds";
    CallBuiltin("texture_set_stage", Reals({1, double(id)}));
    EXPECT_EQ(GR_D3D_StageTexture(1), device);
    EXPECT_EQ(CallBuiltinNumber("texture_get_texel_height", {testvalues::Int64(handle)}), 0.25);
    // The entry is a local variable, so its handle is withdrawn before it goes. The stages are
    // then cleared ahead of the textures, so that none is left bound to a freed one.
    TexturePageEntry_Unregister(handle);
    GR_D3D_ResetTextureStages();
    GR_Texture_FreeAll();
}

TEST_F(ShaderTest, BufferValuesAreReadOnlyFromInsideTheBuffer) {
    ASSERT_TRUE(Load({Program("a")}));
    CallBuiltin("shader_set", Reals({0}));
    DeviceShader& device = Device(0);
    const int weights = DeviceShader_FindUniform(device, "weights");
    static float kBuffer[3] = {1.5f, 2.5f, 3.5f}; // twelve bytes
    const int32_t buffer = Buffer_CreateFromMemory(kBuffer, sizeof kBuffer, false, 0, 1);
    ASSERT_GE(buffer, 0);
    // The next index is confirmed to be unused, which gives the first refusal a buffer that surely
    // does not exist.
    const int32_t missing = buffer + 1;
    ASSERT_EQ(Buffer_GetFromIndex(missing), nullptr);
    const auto stored = [&device, weights](int element) {
        float value = 0;
        const ShaderUniform& u = device.uniforms[weights];
        std::memcpy(&value, device.buffers[u.buffer].cpu.data() + u.offset + 16 * element, 4);
        return value;
    };
    const double id = buffer;
    // The arguments are uniform, buffer, byte offset and number of values: three floats from byte
    // 0 use all twelve bytes.
    CallBuiltin("shader_set_uniform_f_buffer", Reals({double(weights), id, 0, 3}));
    EXPECT_EQ(stored(0), 1.5f);
    EXPECT_EQ(stored(2), 3.5f);
    // Byte 4 plus two floats is 12, the last range that still fits. The values land from element 0
    // on, so the offset moves the reading place and not the writing place.
    CallBuiltin("shader_set_uniform_f_buffer", Reals({double(weights), id, 4, 2})); // ends at the end
    EXPECT_EQ(stored(0), 2.5f);
    EXPECT_EQ(stored(1), 3.5f);
    struct Refusal {
        std::vector<double> args;
        std::string message;
    };
    // The cases are a missing buffer, a negative offset, a range one byte too long (5 + 8 = 13 of
    // 12) and a count of zero, which is refused just like one that is too large.
    for (const Refusal& r :
         {Refusal{{0, double(missing), 0, 1}, "Illegal Buffer Index " + std::to_string(missing)},
          Refusal{{0, id, -1, 1}, "Illegal Buffer Offset -1"},
          Refusal{{0, id, 5, 2}, "Illegal Buffer Count 2. Trying to read outside of the buffer."},
          Refusal{{0, id, 0, 0}, "Illegal Buffer Count 0. Trying to read outside of the buffer."}}) {
        EXPECT_EQ(ErrorOf([&r] { CallBuiltin("shader_set_uniform_f_buffer", Reals(r.args)); }), r.message);
    }
    // Still the value from the second write, after four refused calls.
    EXPECT_EQ(stored(0), 2.5f);
    Buffer_DestroyIndex(buffer);
    CallBuiltin("shader_reset");
}

TEST_F(ShaderTest, UniformValuesSurviveADeviceReset) {
    ASSERT_TRUE(Load({Program("a")}));
    CallBuiltin("shader_set", Reals({0}));
    testvalues::Held name = testvalues::Held::Text("u_colour");
    const double colour = CallBuiltinNumber("shader_get_uniform", {testvalues::Real(0), *name});
    CallBuiltin("shader_set_uniform_f", Reals({colour, 1, 0, 0, 1}));
    // The uniform is not set again after this, and the handle found earlier is not used again
    // either. The red pixel can only come from values kept outside the device objects and handed
    // to the remade ones.
    DeviceShader_ReleaseAll();
    DeviceShader_RecreateAll();
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    ColourRect(4, 4, 12, 12, 0xffffffff);
    EXPECT_EQ(ReadFrame().At(8, 8), (Rgba{255, 0, 0, 255}));
    CallBuiltin("shader_reset");
}

} // namespace
