#include "datawin/sdf_shader.h"

namespace {

const char* const kVertex = R"(#version 330 core
uniform mat4 kv_Matrices[5];
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
out vec4 v_Colour;
out vec2 v_TexCoord;
void main() {
    gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0);
    v_Colour = in_Colour;
    v_TexCoord = in_TextureCoord;
}
)";

const char* const kFragment = R"(#version 330 core
uniform sampler2D sampler__kv_BaseTexture;
in vec4 v_Colour;
in vec2 v_TexCoord;
out vec4 fragColour;
void main() {
    float distance = texture(sampler__kv_BaseTexture, v_TexCoord).a;
    float smoothing = max(fwidth(distance) * 0.5, 0.001);
    float coverage = smoothstep(0.5 - smoothing, 0.5 + smoothing, distance);
    fragColour = vec4(v_Colour.rgb, v_Colour.a * coverage);
}
)";

} // namespace

ShaderInfo DataWin_SdfShader() {
    ShaderInfo info;
    info.name = "__qx_sdf_shader";
    info.type = 4;
    info.sources[0] = kVertex;
    info.sources[1] = kFragment;
    info.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return info;
}
