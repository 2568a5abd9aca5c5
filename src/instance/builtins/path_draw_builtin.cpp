#include "instance/builtins/path_draw_builtin.h"

#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

namespace {

void F_DrawPath(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CPath* path = Path_Find(Arg_GetInt32(args, 0));
    if (!path) {
        Code_RaiseError("Trying to drawn non-existing path.");
        return;
    }
    const bool absolute = Arg_GetBool(args, 3);
    if (absolute)
        path->Draw(0, 0, true);
    else
        path->Draw(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), false);
}

} // namespace

void PathDraw_InitFunctions() {
    Function_Add("draw_path", F_DrawPath, 4);
}
