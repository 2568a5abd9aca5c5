// The ds_stack built-ins: the script interface to CDS_Stack. Main thread only, no lock.
#include "builtins/ds/ds_stack.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "builtins/ds_functions/ds_families.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

using Stacks = DsBuiltins<CDS_Stack, DS_StackTable>;

// ds_stack_push(stack, value, ...): the last value ends on top. The stack alone raises the id error.
void Push(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 2) {
        Code_RaiseErrorText("Data structure with index does not exist.");
        return;
    }
    CDS_Stack* stack = Stacks::Live(args);
    if (stack == nullptr) return;
    for (int32_t i = 1; i < argc; ++i)
        stack->Push(&args[i]);
}

// The top value moves into the result; undefined when empty.
void Pop(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CDS_Stack* stack = Stacks::Live(args);
    if (stack != nullptr && !stack->Pop(result)) DS_ReturnUndefined(result);
}

void Top(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Stack* stack = Stacks::Live(args)) DS_ReturnSlot(result, stack->Top());
}

} // namespace

void DS_AddStackFunctions() {
    Function_Add("ds_stack_create", Stacks::Create, 0);
    Function_Add("ds_stack_destroy", Stacks::Destroy, 1);
    Function_Add("ds_stack_clear", Stacks::Clear, 1);
    Function_Add("ds_stack_copy", Stacks::Copy, 2);
    Function_Add("ds_stack_size", Stacks::Size, 1);
    Function_Add("ds_stack_empty", Stacks::Empty, 1);
    Function_Add("ds_stack_push", Push, -1);
    Function_Add("ds_stack_pop", Pop, 1);
    Function_Add("ds_stack_top", Top, 1);
    Function_Add("ds_stack_write", Stacks::Write, 1);
    Function_Add("ds_stack_read", Stacks::Read, 2);
}
