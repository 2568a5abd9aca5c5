/*
 * Turns the game data's shader records into CShader entries, makes their device shaders and tracks
 * which one the drawing code uses. Loading reads the records and, when a device exists, passes
 * them to Shader_Create; shaders read before that wait for Shader_CreateDeviceShaders. Selection
 * takes two steps: Shader_SetPending records a choice, and Shader_Commit makes it current and
 * fills its engine uniforms. The uniform writers act on the current shader, so a shader has to be
 * committed before its uniforms are set.
 */
#include "gfx/shader/shader_table.h"

#include "base/console/console.h"
#include "base/data/data_image.h"
#include "gfx/device/device.h"
#include "gfx/lights.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader_link.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/values/code_error.h"

#include <algorithm>
#include <cstring>
#include <memory>

const char* g_ErrorShaderName = nullptr;
bool g_ErrorShaderIsPixel = false;

namespace {

// Allocated once and never deleted, so the table is still there for code that runs during static
// destruction. Holding the shaders by unique_ptr keeps their addresses fixed while the vector
// grows, which g_pending and g_current depend on.
std::vector<std::unique_ptr<CShader>>& Table() {
    static auto* table = new std::vector<std::unique_ptr<CShader>>;
    return *table;
}

// Both point into the table without owning anything, and null stands for the built-in shaders.
// Shader_FreeAll has to clear them together with the table.
CShader* g_pending = nullptr;
CShader* g_current = nullptr;
bool g_dirty = false;
int g_baseStage = 0;

// The order must match EngineUniform: Shader_Create stores the handle of name i at
// engineUniforms[i], and Shader_Commit reads it back by the enum.
const char* const kEngineUniformNames[kEngineUniformCount] = {"kv_Matrices",        "kv_Lights_Direction",
                                                              "kv_Lights_PosRange", "kv_Lights_Colour",
                                                              "kv_AmbientColour",   "kv_LightingEnabled"};

// Shader_Create, and the invalid-shader report when it fails without a reason of its own.
void MakeDeviceShader(CShader* shader) {
    // A failed compile or a lone blob has already set its own error text. Shader_Create returns
    // false without one when a source is absent and the blobs are both present or both absent;
    // only then does the generic text apply.
    if (Shader_Create(shader) || shader->hasError) return;
    DebugConsole().Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                          shader->name);
    shader->errorText = "Invalid shader";
    shader->hasError = true;
}

const char* TextOrNull(CDataImage& image, uint32_t offset) {
    return offset != 0 ? image.TextAt(offset, "a shader text") : nullptr;
}

// The words are read strictly in file order, so a field cannot be skipped or moved. The shader
// joins the table only once its whole record has been read, so a broken record leaves no
// half-filled entry.
void ReadRecord(CDataImage& image, uint32_t offset, int index) {
    CDataReader record = image.At(offset);
    auto shader = std::make_unique<CShader>();
    shader->index = index;
    const char* name = TextOrNull(image, record.U32());
    shader->name = name != nullptr ? name : "";
    // The top bit is a flag, not part of the type: 0x80000001 is type 1 with the extended part
    // present.
    const uint32_t type = record.U32();
    shader->type = type & 0x7fffffffu;
    for (const char*& source : shader->sources)
        source = TextOrNull(image, record.U32());
    shader->vertexBlob = TextOrNull(image, record.U32());
    shader->pixelBlob = TextOrNull(image, record.U32());
    const uint32_t attributes = record.Count(4);
    for (uint32_t i = 0; i < attributes && !image.Failed(); ++i)
        shader->attributes.push_back(TextOrNull(image, record.U32()));
    if ((type & 0x80000000u) != 0) {
        shader->extendedVersion = record.U32();
        if (shader->extendedVersion > 0)
            for (auto& blob : shader->blobs) {
                blob[0] = record.U32();
                blob[1] = record.U32();
            }
        if (shader->extendedVersion >= 2)
            for (uint32_t& further : shader->further) {
                further = record.U32();
                record.U32();
            }
    }
    if (image.Failed()) return;
    // Taken before the move empties the unique_ptr; the object itself stays at the same address.
    CShader* made = shader.get();
    Table().push_back(std::move(shader));
    if (GR_D3D_HasDevice()) MakeDeviceShader(made);
}

void SetError(CShader* shader, const char* text, int stage) {
    shader->errorText = text;
    shader->hasError = true;
    shader->errorStage = stage;
}

DeviceShader* CurrentDevice() {
    return g_current != nullptr ? DeviceShader_Get(g_current->deviceShader) : nullptr;
}

// A uniform the shader lacks has the handle -1 and ends here with false, so Shader_Commit can
// write every engine uniform without asking which ones exist.
bool WriteUniform(int handle, const void* data, int bytes) {
    DeviceShader* device = CurrentDevice();
    if (handle < 0 || device == nullptr || static_cast<size_t>(handle) >= device->uniforms.size())
        return false;
    return DeviceShader_SetUniformData(device, handle, data, bytes);
}

// A current shader without a device shader answers Failed, not None, so callers can tell it from
// the built-in shaders.
UserShaderState LinkCurrent() {
    if (g_current == nullptr) return UserShaderState::None;
    return CurrentDevice() != nullptr ? UserShaderState::Ready : UserShaderState::Failed;
}

const GpuVertexLayout* LinkPrepareDraw(uint32_t formatOrStride) {
    DeviceShader* device = CurrentDevice();
    return device != nullptr ? DeviceShader_PrepareDraw(device, formatOrStride) : nullptr;
}

void LinkSetMatrices(const Matrix4* block, int count) {
    if (g_current != nullptr)
        Shader_SetUniformMatrices(g_current->engineUniforms[kUniformMatrices], count, block[0].m);
}

void* LinkGet() {
    return g_current;
}

// Commits even when the shader is already current, unlike Shader_Select, so its matrices and
// lights are written again.
void LinkSelect(void* shader) {
    Shader_SetPending(static_cast<CShader*>(shader));
    Shader_Commit();
}

} // namespace

// Sources take precedence: the blobs matter only when the vertex or fragment source is absent. A
// lone blob yields no program, so its text becomes the error message.
bool Shader_Create(CShader* shader) {
    shader->deviceShader = -1;
    const char* vertex = shader->sources[0];
    const char* fragment = shader->sources[1];
    if (vertex != nullptr && fragment != nullptr) {
        std::string log;
        const int index = DeviceShader_Create(vertex, fragment, &log);
        if (index < 0) {
            DebugConsole().Output("Shader \"%s\" could not be made:\n%s\n", shader->name, log.c_str());
            // -1 blames the vertex stage; any other negative result, link failures included, is
            // put down to the fragment stage.
            if (index == -1)
                SetError(shader, "Vertex shader not compatible with this device", 0);
            else
                SetError(shader, "Pixel shader not compatible with this device", 1);
            return false;
        }
        // Must be stored before the sampler and uniform lookups below, which reach the device
        // shader through this index.
        shader->deviceShader = index;
    } else if (shader->vertexBlob != nullptr && shader->pixelBlob == nullptr) {
        SetError(shader, shader->vertexBlob, 0);
        return false;
    } else if (shader->pixelBlob != nullptr && shader->vertexBlob == nullptr) {
        SetError(shader, shader->pixelBlob, 1);
        return false;
    } else {
        return false;
    }
    shader->baseTextureStage = Shader_GetSamplerSlot(shader, "kv_BaseTexture");
    for (int i = 0; i < kEngineUniformCount; ++i)
        shader->engineUniforms[i] = Shader_GetUniformHandle(shader, kEngineUniformNames[i]);
    return true;
}

int Shader_GetSamplerSlot(const CShader* shader, const char* name) {
    const DeviceShader* device = shader != nullptr ? DeviceShader_Get(shader->deviceShader) : nullptr;
    return device != nullptr ? DeviceShader_FindSampler(*device, name) : -1;
}

int Shader_GetUniformHandle(const CShader* shader, const char* name) {
    const DeviceShader* device = shader != nullptr ? DeviceShader_Get(shader->deviceShader) : nullptr;
    return device != nullptr ? DeviceShader_FindUniform(*device, name) : -1;
}

// The name is kept as a pointer, not copied, and Shader_FreeAll resets it. Raising the text
// through "%s" keeps a percent sign in a blob's text from being read as a format.
void Shader_ReportError(CShader* shader) {
    if (!shader->hasError) return;
    g_ErrorShaderName = shader->name;
    g_ErrorShaderIsPixel = shader->errorStage == 1;
    Code_RaiseError("%s", shader->errorText.c_str());
}

// The old table is emptied before the chunk is checked, so it is gone even when the result is
// false. Shaders read before a broken record stay in the table.
bool Shader_LoadChunk(CDataReader& body) {
    Shader_FreeAll();
    CDataImage& image = body.Image();
    const uint32_t count = body.U32();
    // Checked before the vector is sized by count: with 12 bytes left at most 3 offsets are
    // accepted, so a corrupt count cannot cause a huge allocation.
    if (image.Failed() || count > body.Remaining() / 4) {
        image.SetFaultText("The shader chunk's list is longer than the chunk");
        return false;
    }
    std::vector<uint32_t> offsets(count);
    for (uint32_t& offset : offsets)
        offset = body.U32();
    int index = 0;
    for (uint32_t offset : offsets) {
        // An empty slot uses up no index: offsets 64, 0, 128 give shaders 0 and 1. This keeps a
        // shader's index equal to its place in the table, which Shader_CheckIntegrity verifies.
        if (offset == 0) continue;
        ReadRecord(image, offset, index++);
        if (image.Failed()) return false;
    }
    return true;
}

// Shaders with an error are passed over, so a failed compile is neither repeated nor printed
// again.
void Shader_CreateDeviceShaders() {
    for (const std::unique_ptr<CShader>& shader : Table())
        if (shader->deviceShader < 0 && !shader->hasError) MakeDeviceShader(shader.get());
}

void Shader_FreeAll() {
    Table().clear();
    g_pending = g_current = nullptr;
    g_dirty = false;
    g_baseStage = 0;
    g_ErrorShaderName = nullptr;
    g_ErrorShaderIsPixel = false;
}

int Shader_Count() {
    return static_cast<int>(Table().size());
}

CShader* Shader_Get(int index) {
    return index >= 0 && index < Shader_Count() ? Table()[index].get() : nullptr;
}

bool Shader_Exists(int index) {
    return Shader_Get(index) != nullptr;
}

// The first match wins when names repeat. A null name finds nothing; the stored names are not
// null, since ReadRecord puts an empty string for an absent one.
int Shader_FindByName(const char* name) {
    for (const std::unique_ptr<CShader>& shader : Table())
        if (name != nullptr && std::strcmp(shader->name, name) == 0) return shader->index;
    return -1;
}

const char* Shader_GetName(int index) {
    const CShader* shader = Shader_Get(index);
    return shader != nullptr ? shader->name : "<undefined>";
}

// Returning to the current shader before a commit clears the mark: with A current, choosing B sets
// it and choosing A again unsets it.
void Shader_SetPending(CShader* shader) {
    if (shader == g_pending) return;
    g_pending = shader;
    g_dirty = shader != g_current;
}

CShader* Shader_Pending() {
    return g_pending;
}

CShader* Shader_Current() {
    return g_current;
}

bool Shader_Dirty() {
    return g_dirty;
}

int Shader_BaseTextureStage() {
    return g_baseStage;
}

void Shader_Commit() {
    // The flush must come while g_current is still the old shader, because LinkPrepareDraw reads
    // g_current; later, the queued vertices would be drawn with the new one.
    GR_Batch_Flush();
    g_current = g_pending;
    g_dirty = false;
    if (g_current == nullptr) {
        g_baseStage = 0;
        return;
    }
    // The failed shader is already current at this point, so choosing it again through
    // Shader_Select makes no commit and raises no second error.
    if (g_current->hasError) {
        g_baseStage = 0;
        Shader_ReportError(g_current);
        return;
    }
    g_baseStage = g_current->baseTextureStage;
    const int* handles = g_current->engineUniforms;
    Shader_SetUniformMatrices(handles[kUniformMatrices], kMatrixBlockSize, GR_Matrix_Block()[0].m);
    const LightTable& lights = GR_Light_Table();
    float ambient[4], colours[32];
    GR_Light_AmbientUniform(ambient);
    GR_Light_ColourUniform(colours);
    // The counts are in floats, not vectors: 4 writes 16 bytes and 32 writes 128.
    Shader_SetUniformFloats(handles[kUniformAmbientColour], 4, ambient);
    Shader_SetUniformFloats(handles[kUniformLightsDirection], 32, &lights.direction[0][0]);
    Shader_SetUniformFloats(handles[kUniformLightsColour], 32, colours);
    Shader_SetUniformFloats(handles[kUniformLightsPosRange], 32, &lights.posRange[0][0]);
    // Copied into an int32_t so that the writer reads exactly one four-byte integer.
    const int32_t lighting = lights.lightingOn;
    Shader_SetUniformInts(handles[kUniformLightingEnabled], 1, &lighting);
}

void Shader_Select(int index) {
    if (index == -1) {
        Shader_SetPending(nullptr);
    } else {
        CShader* shader = Shader_Get(index);
        if (shader == nullptr) {
            Code_RaiseErrorText("Illegal shader handle");
            return;
        }
        Shader_SetPending(shader);
    }
    // An unchanged shader costs neither a flush nor a rewrite of the engine uniforms.
    if (Shader_Pending() != Shader_Current()) Shader_Commit();
}

void Shader_Reset() {
    // Flushes even when the built-in shaders are already current and no commit follows.
    GR_Batch_Flush();
    Shader_SetPending(nullptr);
    if (Shader_Pending() != Shader_Current()) Shader_Commit();
}

// The upper bound keeps the copy within the caller's four values: a count of 9 writes 4 of them,
// 16 bytes.
bool Shader_SetUniformI(int handle, int count, const int32_t values[4]) {
    return Shader_SetUniformInts(handle, std::clamp(count, 0, 4), values);
}

bool Shader_SetUniformF(int handle, int count, const float values[4]) {
    return Shader_SetUniformFloats(handle, std::clamp(count, 0, 4), values);
}

bool Shader_SetUniformFloats(int handle, int count, const float* values) {
    return WriteUniform(handle, values, count * 4);
}

bool Shader_SetUniformInts(int handle, int count, const int32_t* values) {
    return WriteUniform(handle, values, count * 4);
}

// One matrix is sixteen 4-byte floats, hence 64 bytes; two matrices write 128.
bool Shader_SetUniformMatrices(int handle, int count, const float* matrices) {
    return WriteUniform(handle, matrices, count * 64);
}

void Shader_InstallLink() {
    UserShaderLink link;
    link.current = LinkCurrent;
    link.baseTextureStage = Shader_BaseTextureStage;
    link.prepareDraw = LinkPrepareDraw;
    link.setMatrices = LinkSetMatrices;
    link.get = LinkGet;
    link.select = LinkSelect;
    GR_SetUserShaderLink(link);
}
