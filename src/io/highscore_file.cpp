#include "io/highscore_file.h"

#include "base/memory_manager.h"
#include "builtins/highscore.h"
#include "runtime/arg_access.h"
#include "runtime/code_function.h"
#include "sprite/font/text.h"
#include "storage/load_save.h"

namespace {

constexpr char kFileName[] = "hiscore.dat";

void DrawText(float x, float y, const char* text) {
    GR_Text_Draw(x, y, text, -1, -1);
}

int32_t TextWidth(const char* text) {
    return GR_Text_StringWidth(text, -1, -1);
}

void F_DrawHighScore(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    HighScore_Draw(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                   {DrawText, TextWidth});
}

} // namespace

void HighScore_Load() {
    uint32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size);
    HighScore_Decode(data, data != nullptr ? size : 0);
    MemoryManager_Free(data);
}

void HighScore_Save() {
    if (!HighScore_Changed()) return;
    const std::vector<uint8_t> bytes = HighScore_Encode();
    LoadSave_WriteSaveFile(kFileName, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void HighScoreDraw_InitFunctions() {
    Function_Add("draw_highscore", F_DrawHighScore, 4);
}
