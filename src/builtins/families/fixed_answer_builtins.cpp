/*
 * Registers a small table of names with one shared body that writes 0 whatever it is given. A
 * second body does the same with -1 and is not bound by the table's loop. Neither keeps state, so
 * calls do not affect one another.
 */
#include "builtins/families/fixed_answer_builtins.h"

#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

struct FixedAnswerName {
    const char* name;
    int32_t argumentCount;
};

// The count goes only to Function_Add, since the body never looks at its arguments; another name
// that answers 0 needs just a row here.
constexpr FixedAnswerName kNames[] = {
    {"display_set_windows_alternate_sync", 1},
    {"display_set_ui_visibility", 1},
    {"window_get_showborder", 0},
    {"window_get_showicons", 0},
    {"window_get_stayontop", 0},
    {"window_get_sizeable", 0},
};

} // namespace

void F_FixedAnswer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
}

void F_FixedAnswerMinusOne(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
}

void FixedAnswer_InitFunctions() {
    for (const FixedAnswerName& entry : kNames)
        Function_Add(entry.name, F_FixedAnswer, entry.argumentCount);
}
