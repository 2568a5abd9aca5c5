/*
 * Builds gpu programs from kept source text, holds a CPU copy of their uniform values and sends
 * the changed copies just before a draw. Creating a shader yields an index, the find functions
 * turn names into handles or sampler slots, and setting a uniform only writes the CPU copy and
 * marks it dirty. Preparing a draw selects the program, uploads what is dirty and returns the
 * vertex layout. Releasing drops the gpu objects but keeps sources and CPU copies, so that
 * recreating restores each shader under its old index with its values.
 */
#include "gfx/shader/device_shader.h"

#include "base/console/console.h"
#include "gfx/display/device_frame.h"
#include "gfx/vertex/vertex_format.h"
#include "platform/gpu/gpu_buffer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

// Allocated on first use and never deleted, so no record is destroyed during static destruction at
// exit. The unique_ptr keeps a record's address fixed while the table grows.
std::vector<std::unique_ptr<DeviceShader>>& Table() {
    static auto* table = new std::vector<std::unique_ptr<DeviceShader>>;
    return *table;
}

// The usage and semantic index a vertex input's name stands for.
VertexSemantic SemanticOf(const GpuShaderInput& input) {
    // Traced for in_TextureCoord1: upper case gives IN_TEXTURECOORD1, dropping the prefix and the
    // digits leaves TEXTURECOORD with index 1, and the alias makes it TEXCOORD. A name without
    // digits has index 0.
    std::string name = input.name;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.rfind("IN_", 0) == 0) name.erase(0, 3);
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const int index = digits < name.size() ? std::atoi(name.c_str() + digits) : 0;
    name.resize(digits);
    if (name == "COLOUR") name = "COLOR";
    if (name == "TEXTURECOORD") name = "TEXCOORD";
    // Stays 4 when the name matches none of the usages 1 to 12.
    int usage = 4;
    for (int u = 1; u <= 12; ++u)
        if (name == VertexFormat_UsageName(u)) usage = u;
    return {usage, index, input.location};
}

// Bytes of one column (a matrix) or of the whole value (anything else), and how many of those there are.
int PieceBytes(const GpuShaderUniform& u) {
    // A 3x3 matrix is 3 pieces of 12 bytes; a three-component vector is 1 piece of 12.
    return (u.rows > 1 ? u.rows : u.columns) * 4;
}
int Pieces(const GpuShaderUniform& u) {
    return u.rows > 1 ? u.columns : 1;
}

// Builds the gpu objects and the tables over the kept CPU copies (made zeroed when missing or of another
// size). False when the program cannot be made.
int Build(DeviceShader* record, std::string* log) {
    GpuShaderStage failed = GpuShaderStage::Vertex;
    record->shader =
        Gpu_CreateShader(record->vertexSource.c_str(), record->fragmentSource.c_str(), &failed, log);
    // -1 reports the vertex stage and -2 the other; the tables have not been touched yet.
    if (record->shader == nullptr) return failed == GpuShaderStage::Vertex ? -1 : -2;
    const GpuShaderInfo& info = Gpu_GetShaderInfo(record->shader);
    const size_t blockCount = info.blocks.size();
    // One buffer for each block plus a last one for uniforms outside any block. On a rebuild,
    // resize keeps the existing entries and with them their CPU bytes.
    record->buffers.resize(blockCount + 1);
    for (size_t b = 0; b < blockCount; ++b) {
        ShaderConstantBuffer& buffer = record->buffers[b];
        buffer.slot = static_cast<int>(b);
        buffer.size = info.blocks[b].size;
        Gpu_SetShaderBlockSlot(record->shader, static_cast<int>(b), buffer.slot);
    }
    ShaderConstantBuffer& defaults = record->buffers[blockCount];
    // Slot -1 marks the buffer that has no gpu buffer behind it; its uniforms are set one by one.
    // Its size restarts at 0 because the offsets are laid out again below.
    defaults.slot = -1;
    defaults.size = 0;
    record->samplers.clear();
    record->uniforms.clear();
    for (size_t i = 0; i < info.uniforms.size(); ++i) {
        const GpuShaderUniform& u = info.uniforms[i];
        if (u.type == GpuValueType::Sampler) {
            // Samplers take slots 0, 1, 2 in the order the program lists them, and each is told
            // its slot once, here.
            const int stage = static_cast<int>(record->samplers.size());
            Gpu_SetShaderUniform(record->shader, static_cast<int>(i), &stage, 4);
            record->samplers.push_back({u.name, stage});
            continue;
        }
        if (u.type == GpuValueType::Other) continue;
        ShaderUniform uniform;
        uniform.name = u.name;
        uniform.kind = u.type;
        uniform.columns = u.columns;
        uniform.rows = u.rows;
        const int count = u.arraySize > 0 ? u.arraySize : 1;
        if (u.block >= 0) {
            uniform.buffer = u.block;
            uniform.offset = u.offset;
            // elements is 0 for a uniform that is not an array, which DeviceShader_SetUniformData
            // relies on.
            uniform.elements = u.arrayStride > 0 ? count : 0;
            uniform.elementStride = u.arrayStride > 0 ? u.arrayStride : 16 * Pieces(u);
            uniform.pieceStride = u.matrixStride > 0 ? u.matrixStride : 16;
        } else {
            uniform.buffer = static_cast<int>(blockCount);
            // Rounds up to the next multiple of 16: after a lone float the size is 4, so the next
            // uniform starts at 16.
            uniform.offset = (defaults.size + 15) & ~15;
            uniform.elements = count > 1 || u.array ? count : 0;
            uniform.elementStride = 16 * Pieces(u);
            uniform.gpuUniform = static_cast<int>(i);
        }
        // Ends at the last byte used, without trailing padding: three 3-component vectors 16 bytes
        // apart take 2 * 16 + 12 = 44.
        uniform.size =
            (count - 1) * uniform.elementStride + (Pieces(u) - 1) * uniform.pieceStride + PieceBytes(u);
        if (u.block < 0) defaults.size = uniform.offset + uniform.size;
        record->uniforms.push_back(uniform);
    }
    for (ShaderConstantBuffer& buffer : record->buffers) {
        // A copy of the right size is kept, which is how uniform values survive a release and
        // rebuild. All are marked dirty since the new gpu objects have not received them.
        if (buffer.cpu.size() != static_cast<size_t>(buffer.size)) buffer.cpu.assign(buffer.size, 0);
        buffer.dirty = true;
        if (buffer.slot >= 0 && buffer.size > 0) {
            buffer.buffer =
                Gpu_CreateBuffer(static_cast<size_t>(buffer.size), GpuBufferUsage::Static, nullptr);
            if (buffer.buffer == nullptr)
                GR_D3D_CheckResult(kDeviceFailed, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        }
    }
    record->semantics.clear();
    for (const GpuShaderInput& input : info.inputs)
        record->semantics.push_back(SemanticOf(input));
    return 0;
}

// Leaves the sources and CPU copies alone. With the uniform list empty, every handle is out of
// range until the next Build, and the null shader is what DeviceShader_RecreateAll looks for.
void Release(DeviceShader* record) {
    for (ShaderConstantBuffer& buffer : record->buffers) {
        Gpu_DestroyBuffer(buffer.buffer);
        buffer.buffer = nullptr;
    }
    Gpu_DestroyShader(record->shader);
    record->shader = nullptr;
    record->samplers.clear();
    record->uniforms.clear();
    record->semantics.clear();
    InputLayoutCache_Clear(&record->layouts);
}

// A default-block uniform's values from its CPU copy, packed as the gpu layer takes them.
void CommitDefaultUniform(DeviceShader* record, const ShaderUniform& u) {
    // Drops the padding of the CPU copy: two 3-component vectors stored at 0 and 16 go out as 24
    // contiguous bytes.
    const uint8_t* base = record->buffers[u.buffer].cpu.data() + u.offset;
    const int pieces = u.rows > 1 ? u.columns : 1;
    const int pieceBytes = (u.rows > 1 ? u.rows : u.columns) * 4;
    const int count = u.elements > 0 ? u.elements : 1;
    std::vector<uint8_t> packed;
    packed.reserve(static_cast<size_t>(count * pieces * pieceBytes));
    for (int e = 0; e < count; ++e)
        for (int p = 0; p < pieces; ++p) {
            const uint8_t* piece = base + e * u.elementStride + p * u.pieceStride;
            packed.insert(packed.end(), piece, piece + pieceBytes);
        }
    Gpu_SetShaderUniform(record->shader, u.gpuUniform, packed.data(), static_cast<int>(packed.size()));
}

// Accepts the plain name or prefix plus name. The prefix test must come first: it proves the name
// is at least that long, and compare throws when its start lies past the end.
bool Matches(const std::string& name, const char* prefix, const char* wanted) {
    const size_t length = std::strlen(prefix);
    return name == wanted ||
           (name.compare(0, length, prefix) == 0 && name.compare(length, std::string::npos, wanted) == 0);
}

} // namespace

int DeviceShader_Create(const char* vertexSource, const char* fragmentSource, std::string* log) {
    auto record = std::make_unique<DeviceShader>();
    record->vertexSource = vertexSource;
    record->fragmentSource = fragmentSource;
    const int result = Build(record.get(), log);
    // A failed record is discarded before it reaches the table, so it uses up no index.
    if (result < 0) return result;
    Table().push_back(std::move(record));
    return static_cast<int>(Table().size()) - 1;
}

DeviceShader* DeviceShader_Get(int index) {
    return index >= 0 && static_cast<size_t>(index) < Table().size() ? Table()[index].get() : nullptr;
}

int DeviceShader_FindSampler(const DeviceShader& shader, const char* name) {
    for (const ShaderSampler& sampler : shader.samplers)
        if (Matches(sampler.name, "sampler__", name)) return sampler.slot;
    return -1;
}

// The handle is a position in the uniform list, as DeviceShader_SetUniformData takes it.
int DeviceShader_FindUniform(const DeviceShader& shader, const char* name) {
    for (size_t i = 0; i < shader.uniforms.size(); ++i)
        if (Matches(shader.uniforms[i].name, "_", name)) return static_cast<int>(i);
    return -1;
}

// False means a bad handle or a negative count. Array data of an unfitting size is reported on the
// console, writes nothing and still returns true.
bool DeviceShader_SetUniformData(DeviceShader* shader, int handle, const void* data, int byteCount) {
    if (handle < 0 || static_cast<size_t>(handle) >= shader->uniforms.size() || byteCount < 0) return false;
    const ShaderUniform& u = shader->uniforms[handle];
    ShaderConstantBuffer& buffer = shader->buffers[u.buffer];
    uint8_t* target = buffer.cpu.data() + u.offset;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        // Arrays of one to three components arrive tightly packed but are stored 16 bytes apart.
        // For three 3-component vectors b is 12 and the size 44: 36 bytes give c = 3, needing 48 +
        // 12 - 16 = 44, which fits; four elements would need 60.
        const int b = u.columns * 4;
        const int c = byteCount / b;
        if (c == 0) {
            ReleaseConsole().Output("Trying to set too little data for shader uniform %s...\n",
                                    u.name.c_str());
            return true;
        }
        // In 64 bits: a count from a large script buffer passes the int range when multiplied.
        if (int64_t{c} * 16 + b - 16 > u.size) {
            ReleaseConsole().Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return true;
        }
        for (int e = 0; e < c; ++e)
            std::memcpy(target + e * 16, bytes + e * b, static_cast<size_t>(b));
        // Trailing bytes of a partial element, as far as they stay inside the uniform.
        const int rest = std::min(byteCount - c * b, u.size - c * 16);
        // With 28 bytes for that array, c is 2 and the last 4 bytes land at offset 32. When the
        // array is full, rest is negative because the size lacks the final padding.
        if (rest > 0) std::memcpy(target + c * 16, bytes + c * b, static_cast<size_t>(rest));
    } else {
        // Copied as it comes, so matrix data must already have the buffer's column spacing. Extra
        // bytes are cut off, and a short write leaves the remainder as it was.
        std::memcpy(target, bytes, static_cast<size_t>(std::min(byteCount, u.size)));
    }
    buffer.dirty = true;
    return true;
}

const GpuVertexLayout* DeviceShader_PrepareDraw(DeviceShader* shader, uint32_t formatOrStride) {
    Gpu_SetShader(shader->shader);
    for (ShaderConstantBuffer& buffer : shader->buffers) {
        if (buffer.slot < 0) {
            // One flag covers the whole buffer, so a single change sends all of its uniforms
            // again.
            if (buffer.dirty)
                for (const ShaderUniform& u : shader->uniforms)
                    if (&shader->buffers[u.buffer] == &buffer) CommitDefaultUniform(shader, u);
        } else {
            if (buffer.dirty && buffer.buffer != nullptr)
                Gpu_UpdateBuffer(buffer.buffer, 0, buffer.cpu.size(), buffer.cpu.data());
            // Bound on every draw, even when clean: each shader numbers its blocks from slot 0, so
            // another shader may have put its own buffers there.
            Gpu_SetUniformBuffer(buffer.slot, buffer.buffer);
        }
        buffer.dirty = false;
    }
    return Shader_CreateInputLayout(formatOrStride, &shader->layouts, shader->semantics.data(),
                                    static_cast<int>(shader->semantics.size()));
}

void DeviceShader_ReleaseAll() {
    for (const std::unique_ptr<DeviceShader>& record : Table())
        Release(record.get());
}

void DeviceShader_RecreateAll() {
    for (const std::unique_ptr<DeviceShader>& record : Table()) {
        // Skips shaders that are still built, so their gpu objects are not overwritten.
        if (record->shader != nullptr) continue;
        std::string log;
        // A failed rebuild keeps its place in the table with a null shader, so a later call tries
        // it again.
        if (Build(record.get(), &log) < 0) Release(record.get());
    }
}

// After this the old indices name nothing, and the next shader made gets index 0.
void DeviceShader_FreeAll() {
    DeviceShader_ReleaseAll();
    Table().clear();
}
