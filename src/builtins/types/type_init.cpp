/*
 * Binds the script-visible names of the type, method and weak-reference built-ins to their bodies
 * in namespace typefn. Each registration passes a name, a body and an argument count, with -1 for
 * the bodies that take a varying number.
 */
#include "builtins/types/type_builtins.h"
#include "builtins/types/type_functions.h"
#include "runtime/conversions/arg_settle.h"

void Type_AddFunctions() {
    using namespace typefn;
    Function_Add("is_bool", IsBool, 1);
    Function_Add("is_real", IsReal, 1);
    Function_Add("is_string", IsString, 1);
    Function_Add("is_array", IsArray, 1);
    Function_Add("is_undefined", IsUndefined, 1);
    Function_Add("is_int32", IsInt32, 1);
    Function_Add("is_int64", IsInt64, 1);
    Function_Add("is_ptr", IsPtr, 1);
    Function_Add("is_numeric", IsNumeric, 1);
    Function_Add("is_struct", IsStruct, 1);
    Function_Add("is_callable", IsCallable, 1);
    Function_Add("is_method", IsMethod, 1);
    Function_Add("is_nan", IsNan, 1);
    Function_Add("is_infinity", IsInfinity, 1);
    Function_Add("typeof", TypeOf, 1);
    Function_Add("instanceof", InstanceOf, 1);
    Function_Add("is_instanceof", IsInstanceOf, 2);
    Function_Add("method", Method, 2);
    Function_Add("method_call", MethodCall, -1);
    Function_Add("method_get_index", MethodGetIndex, 1);
    Function_Add("method_get_self", MethodGetSelf, 1);
    Function_Add("qxAsm", QxAsm, 1);
}

void WeakRef_AddFunctions() {
    using namespace typefn;
    // The weak-reference bodies compare argc themselves and raise their own error text, so the
    // counts given here and the checks in those bodies have to change together.
    Function_Add("weak_ref_create", WeakRefCreate, 1);
    Function_Add("weak_ref_alive", WeakRefAlive, 1);
    // The range is read before the array's elements: a struct's valueOf may resize it.
    Function_Add("weak_ref_any_alive", Arg_Settled<WeakRefAnyAlive, ArgShape{ArgBits(1, 2)}>, -1);
}
