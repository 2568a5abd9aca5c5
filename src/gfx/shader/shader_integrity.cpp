/*
 * Compares the shader tables with themselves and reports each mismatch it finds, changing nothing.
 * Shader_CheckIntegrity first holds each shader's stored index against its place in the table and
 * looks up its device shader. It then walks the device shader table and hands each entry to
 * CheckDeviceShader, which goes through buffers, uniforms and samplers in turn.
 */
#include "base/integrity/integrity_check.h"
#include "gfx/gfx_integrity.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader/shader_table.h"

namespace {

// A device shader's tables: every buffer's CPU copy of its size, every uniform inside its buffer's copy
// (the uniform writers copy into it by these numbers), every sampler on its own stage.
void CheckDeviceShader(IntegrityReport& report, int index, const DeviceShader& shader) {
    for (size_t b = 0; b < shader.buffers.size(); ++b) {
        const ShaderConstantBuffer& buffer = shader.buffers[b];
        if (buffer.size < 0 || buffer.cpu.size() != static_cast<size_t>(buffer.size))
            report.Broken(index, "constant buffer %zu holds %zu bytes for its size %d", b, buffer.cpu.size(),
                          buffer.size);
    }
    for (size_t u = 0; u < shader.uniforms.size(); ++u) {
        const ShaderUniform& uniform = shader.uniforms[u];
        if (uniform.buffer < 0 || static_cast<size_t>(uniform.buffer) >= shader.buffers.size()) {
            report.Broken(index, "uniform %zu (%s) names constant buffer %d of %zu", u, uniform.name.c_str(),
                          uniform.buffer, shader.buffers.size());
            // Without a valid buffer there is no copy to measure against, and the indexing below
            // would run past the vector.
            continue;
        }
        const size_t bytes = shader.buffers[static_cast<size_t>(uniform.buffer)].cpu.size();
        // The sign tests come first, so the casts in the sum cannot turn a negative number into a
        // huge one. In a 112-byte copy a 64-byte uniform fits at offset 48 (ends at 112) but not
        // at 64 (ends at 128).
        if (uniform.offset < 0 || uniform.size < 0 || uniform.elements < 0 ||
            static_cast<size_t>(uniform.offset) + static_cast<size_t>(uniform.size) > bytes)
            report.Broken(index, "uniform %zu (%s) at %d of %d bytes passes its buffer's %zu", u, uniform.name.c_str(),
                          uniform.offset, uniform.size, bytes);
    }
    for (size_t s = 0; s < shader.samplers.size(); ++s)
        if (shader.samplers[s].slot != static_cast<int>(s))
            report.Broken(index, "sampler %zu (%s) is on stage %d", s, shader.samplers[s].name.c_str(),
                          shader.samplers[s].slot);
}

} // namespace

void Shader_CheckIntegrity(IntegrityReport& report) {
    for (int i = 0; i < Shader_Count(); ++i) {
        const CShader* shader = Shader_Get(i);
        if (shader == nullptr) continue;
        if (shader->index != i) report.Broken(i, "shader has the index %d", shader->index);
        // -1 means no device shader was made, which is allowed.
        if (shader->deviceShader != -1 && DeviceShader_Get(shader->deviceShader) == nullptr)
            report.Broken(i, "shader's device shader %d is not in the device shader table", shader->deviceShader);
    }
    // The walk ends at the first index that gives null.
    for (int d = 0; const DeviceShader* shader = DeviceShader_Get(d); ++d)
        CheckDeviceShader(report, d, *shader);
}
