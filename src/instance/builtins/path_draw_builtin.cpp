#include "instance/builtins/path_draw_builtin.h"

#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

namespace {

// The arguments are read first to last, then the path is found: a conversion that runs script code may
// delete paths.
void F_DrawPath(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const bool absolute = Arg_GetBool(args, 3);
    const CPath* path = Path_Find(index);
    if (!path) {
        Code_RaiseError("Trying to drawn non-existing path.");
        return;
    }
    if (absolute)
        path->Draw(0, 0, true);
    else
        path->Draw(x, y, false);
}

} // namespace

void PathDraw_InitFunctions() {
    Function_Add("draw_path", F_DrawPath, 4);
}
