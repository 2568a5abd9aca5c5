// The graphics id tables' families of the integrity check: textures, surfaces, vertex buffers and a
// device shader made on the device report nothing; each rule broken on them is reported.
#include "gfx/gfx_device.h"

#include "base/integrity/integrity_check.h"
#include "gfx/gfx_integrity.h"
#include "gfx/shader/device_shader.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/vertex/vertex_buffer.h"

#include <functional>
#include <string>

namespace {

// Only has to compile and link with the fragment shader; the test draws nothing with it.
const char* const kVertex = R"(#version 330 core
in vec3 in_Position;
void main() {
    gl_Position = vec4(in_Position, 1.0);
}
)";

// Uses the sampler and both elements of u_tint, because a GLSL compiler may drop uniforms that do
// not affect the output, and the test breaks rules on both.
const char* const kFragment = R"(#version 330 core
uniform sampler2D sampler__kv_BaseTexture;
uniform vec4 u_tint[2];
out vec4 fragColour;
void main() {
    fragColour = texture(sampler__kv_BaseTexture, vec2(0.5)) * u_tint[0] * u_tint[1];
}
)";

class GfxIntegrity : public GfxDeviceTest {
  protected:
    // The device comes up first, since the surfaces and the shader are made on it.
    void SetUp() override {
        GfxDeviceTest::SetUp();
        Gfx_AddIntegrityFamilies();
    }
    // Empties the tables while the device still exists, so the base TearDown comes last. The
    // application surface is reset too, or its id would name a freed surface in the next test.
    void TearDown() override {
        GR_Surface_FreeAll();
        GR_Surface_ResetStack();
        GR_AppSurface() = AppSurfaceState{};
        VertexBuffer_DeleteAll();
        DeviceShader_FreeAll();
        GfxDeviceTest::TearDown();
    }

    // Joins the faults of the four families into text, one line each in the form "family #id:
    // rule". An empty string means that the tables are whole.
    static std::string Rules() {
        std::string text;
        for (const char* family : {"textures", "surfaces", "vertex buffers", "shaders"})
            for (const IntegrityFault& fault : Integrity_Check(family))
                text += std::string(fault.family) + " #" + std::to_string(fault.id) + ": " + fault.rule + "\n";
        return text;
    }
};

TEST_F(GfxIntegrity, WholeTablesReportNothingAndEachBrokenRuleIsReported) {
    // Two surfaces, so that the second can be made to share the texture or device texture of the
    // first.
    const int first = GR_Surface_Create(8, 8, -1, 6), second = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    GR_AppSurface().id = first;
    const int32_t buffer = VertexBuffer_Create(64);
    ASSERT_GE(buffer, 0);
    std::string log;
    const int shader = DeviceShader_Create(kVertex, kFragment, &log);
    ASSERT_GE(shader, 0) << log;
    // The starting point: without it, a report further down could stem from the setup instead of
    // the broken rule.
    EXPECT_EQ(Rules(), "");

    CTexture* texture = GR_Texture_GetInfo(GR_Surface_GetTexture(first));
    CTexture* other = GR_Texture_GetInfo(GR_Surface_GetTexture(second));
    DeviceTexture* device = texture->texture;
    // This pointer, like surfaceTexture and tintOffset below, keeps the value a case overwrites,
    // so that its mend can put it back.
    DeviceTexture* otherDevice = other->texture;
    CSurface* surface = GR_Surface_Find(second);
    const int surfaceTexture = surface->texture;
    ScriptVertexBuffer* vertices = VertexBuffer_Get(buffer);
    DeviceShader* program = DeviceShader_Get(shader);
    ShaderUniform& tint = program->uniforms[static_cast<size_t>(DeviceShader_FindUniform(*program, "u_tint"))];
    const int tintOffset = tint.offset;
    // Lends its address as a device texture that no texture owns. It is no DeviceTexture, so the
    // check may compare the pointer but must not read through it.
    int elsewhere = 0;

    // One way to break the tables, the exact reverse of it, and a part of the text expected in the
    // report. The lambdas change the live objects through references to the test's locals.
    struct Case {
        const char* what;
        std::function<void()> breakRule, mend;
        const char* reported;
    };
    // The numbers are chosen to miss: 65 is one past the buffer's capacity of 64, 1 << 20 is the
    // 1048576 the report quotes, and the ids 4000 and 999 belong to nothing the test made.
    const Case cases[] = {
        {"a device texture naming another id", [&] { device->id += 1; }, [&] { device->id -= 1; },
         "texture's device texture names id"},
        {"two textures owning one device texture", [&] { other->texture = device; },
         [&] { other->texture = otherDevice; }, "owns the device texture of texture"},
        {"a slot out of use keeping its device texture", [&] { other->inUse = false; }, [&] { other->inUse = true; },
         "texture slot out of use keeps a device texture"},
        {"a borrowed device texture nobody owns",
         [&] { other->borrowed = true, other->texture = reinterpret_cast<DeviceTexture*>(&elsewhere); },
         [&] { other->borrowed = false, other->texture = otherDevice; },
         "texture borrows a device texture that no texture owns"},
        {"a surface on a texture that is not live", [&] { surface->texture = 4000; },
         [&] { surface->texture = surfaceTexture; }, "surface's texture 4000 is not a live texture of the table"},
        {"two surfaces on one texture", [&] { surface->texture = GR_Surface_GetTexture(first); },
         [&] { surface->texture = surfaceTexture; }, "surface draws into the texture of surface"},
        {"an application surface id naming no surface", [&] { GR_AppSurface().id = 999; },
         [&] { GR_AppSurface().id = first; }, "the application surface's id names no surface"},
        {"a buffer written past its capacity", [&] { vertices->writeOffset = 65; },
         [&] { vertices->writeOffset = 0; }, "write offset 65 passes the capacity 64"},
        {"a frozen buffer keeping its data", [&] { vertices->frozen = true; }, [&] { vertices->frozen = false; },
         "frozen buffer keeps its data"},
        {"a uniform reaching past its buffer", [&] { tint.offset = 1 << 20; }, [&] { tint.offset = tintOffset; },
         "(u_tint) at 1048576"},
        {"a sampler on another stage", [&] { program->samplers[0].slot = 3; },
         [&] { program->samplers[0].slot = 0; }, "sampler 0 (sampler__kv_BaseTexture) is on stage 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakRule();
        const std::string rules = Rules();
        // Searches for a part of the report and does not compare the whole, since one change can
        // break several rules at once. EXPECT lets the loop go on to the mend after a miss.
        EXPECT_NE(rules.find(c.reported), std::string::npos) << rules;
        // All cases share the same tables, so each must be undone before the next. TearDown also
        // frees through them, and a device texture left with two owners would be released twice.
        c.mend();
        // Shows that the mend was complete, so the next case's report is its own.
        EXPECT_EQ(Rules(), "");
    }
}

} // namespace
