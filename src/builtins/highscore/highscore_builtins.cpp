/*
 * Lets scripts change and read the high-score table: each handler converts its arguments, calls
 * the table and, for a read, writes the answer to result.
 */
#include "builtins/highscore/highscore_builtins.h"

#include "builtins/highscore/highscore.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/rvalue.h"

namespace {

void F_HighScoreAdd(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string name = RValue_ToStdString(&args[0]);
    HighScore_Add(name.c_str(), Arg_GetInt32(args, 1));
}

void F_HighScoreClear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    HighScore_Clear();
}

void F_HighScoreName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::optional<std::string> name = HighScore_GetName(Arg_GetInt32(args, 0));
    // A place without a name and one outside 1 to 10 both give empty text, as an empty name does.
    RValue_SetString(result, name ? name->c_str() : "");
}

void F_HighScoreValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, HighScore_GetValue(Arg_GetInt32(args, 0)));
}

} // namespace

void HighScore_InitFunctions() {
    // The handlers index args without checking a count, so the number given here must cover what
    // they read.
    Function_Add("highscore_clear", F_HighScoreClear, 0);
    Function_Add("highscore_add", F_HighScoreAdd, 2);
    Function_Add("highscore_value", F_HighScoreValue, 1);
    Function_Add("highscore_name", F_HighScoreName, 1);
}
