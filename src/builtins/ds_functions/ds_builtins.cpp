#include "builtins/ds_functions/ds_builtins.h"

#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "builtins/ds_functions/ds_families.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

// ds_set_precision(number): the absolute value becomes the ds precision; the result is left alone.
void F_DsSetPrecision(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_SetPrecision(Arg_GetReal(args, 0));
}

// ds_exists(id, kind): 1 when id is live in the table of kind (1 map .. 6 priority), else 0.
void F_DsExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t kind = Arg_GetInt32(args, 1);
    RValue_SetReal(result, DS_Exists(id, kind) ? 1 : 0);
}

} // namespace

void Function_Data_Structures_Init(const std::vector<BuiltinFunction>& bodies) {
    Function_Add("ds_set_precision", F_DsSetPrecision, 1);
    Function_Add("ds_exists", F_DsExists, 2);
    DS_AddStackFunctions();
    DS_AddQueueFunctions();
    DS_AddListFunctions();
    DS_AddMapFunctions(bodies);
    DS_AddPriorityFunctions();
    DS_AddGridFunctions();
}
