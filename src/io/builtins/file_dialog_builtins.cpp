#include "io/builtins/file_dialog_builtins.h"

#include "input/input_access.h"
#include "io/dialog/input_query.h"
#include "platform/window/dialog.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "storage/sandbox_path.h"

namespace {

// The chooser of the arguments (filter, default name, and for the long forms folder and title).
template <bool Save, bool Long>
void F_GetFileName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    FileDialogRequest request;
    request.save = Save;
    request.filter = Arg_GetString(args, 0);
    request.defaultName = Arg_GetString(args, 1);
    if (Long) {
        request.folder = Arg_GetString(args, 2);
        request.title = Arg_GetString(args, 3);
    }
    std::optional<std::string> path;
    const DialogOutcome outcome = PlatformDialog_BackEnd().ChooseFile(request, &path);
    if (outcome == DIALOG_UNAVAILABLE) Dialog_LogUnavailable("file");
    // An entry that memory refuses leaves the chosen file refused, as any file outside the lists.
    if (path) (void)SandboxPath_AddEntry(Save ? &g_SandboxWriteList : &g_SandboxReadList, path->c_str(), false);
    RValue_SetString(result, path ? path->c_str() : "");
    IO_Clear();
}

} // namespace

void FileDialog_InitFunctions() {
    Function_Add("get_open_filename", F_GetFileName<false, false>, 2);
    Function_Add("get_save_filename", F_GetFileName<true, false>, 2);
    Function_Add("get_open_filename_ext", F_GetFileName<false, true>, 4);
    Function_Add("get_save_filename_ext", F_GetFileName<true, true>, 4);
}
