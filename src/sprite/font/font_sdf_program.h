// The engine's signed-distance-field text shader, GLSL for the 24-byte textured layout: the vertex stage
// passes position, colour and texture coordinate through; the fragment stage turns the distance in the
// texture's alpha (0.5 at the glyph's edge) into coverage, smoothed over one screen pixel. The game data
// file brings it as the shader record "__qx_sdf_shader" (the data file tools write it from here); the
// drawing code recognises it by this text.
#pragma once

inline constexpr char kFontSDFVertexProgram[] = R"(#version 330 core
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

inline constexpr char kFontSDFFragmentProgram[] = R"(#version 330 core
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

// The attribute names of its record, in order.
inline constexpr const char* kFontSDFAttributes[] = {"in_Position", "in_Colour", "in_TextureCoord"};
