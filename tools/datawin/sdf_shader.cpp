/*
 * Fills a shader record with the engine's vertex and fragment programs and attribute names; the
 * other sources stay empty.
 */
#include "datawin/sdf_shader.h"

#include "sprite/font/font_sdf_program.h"

#include <iterator>

ShaderInfo DataWin_SdfShader() {
    ShaderInfo info;
    info.name = "__qx_sdf_shader";
    info.type = 4;
    info.sources[0] = kFontSDFVertexProgram;
    info.sources[1] = kFontSDFFragmentProgram;
    info.attributes.assign(std::begin(kFontSDFAttributes), std::end(kFontSDFAttributes));
    return info;
}
