/*
 * Lets scripts declare a vertex format element by element and receive an id for it, which
 * vertex_begin and the from-buffer built-ins take. The format under construction is held by the
 * table's functions, so the calls must run begin, adds, end. The fixed add built-ins share one
 * checked path and differ only in their type and usage numbers, while the custom one takes both
 * from the script.
 */
#include "gfx/builtins/vertex_format_builtins.h"

#include "gfx/vertex/vertex_format_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// The checked add of every add built-in but the custom one.
void AddChecked(const char* name, int type, int usage) {
    if (!VertexFormat_Building()) {
        Code_RaiseError("%s(): haven't started a new format.", name);
        return;
    }
    // The validating vertex writers mark an element as written by its bit, so an element needs a
    // bit of its own to be tracked.
    if (!VertexFormat_HasElementBit()) {
        Code_RaiseError("%s(): Too many elements", name);
        return;
    }
    VertexFormat_AddElement(type, usage);
}

void SetNumber(RValue* result, double number) {
    RValue_SetReal(result, number);
}

void F_Begin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue*) {
    // The answer is set before the checks, so each error path below can simply return.
    SetNumber(result, -1);
    if (argc != 0) {
        Code_RaiseErrorText("vertex_format_begin(): Illegal argument count");
        return;
    }
    // Only one format can be under construction at a time.
    if (!VertexFormat_Begin())
        Code_RaiseErrorText("vertex_format_begin(): Can't start a new format, still creating another one.");
}

// Type 2 (two floats) with usage 1 is the pair that vertex_position fills.
void F_AddPosition(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_position", 2, 1);
}

void F_AddPosition3d(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_position_3d", 3, 1);
}

// Type 5 with usage 2 is the pair that vertex_colour and vertex_argb both fill.
void F_AddColour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_colour", 5, 2);
}

void F_AddNormal(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_normal", 3, 3);
}

// Serves both registered spellings; errors name the textcoord one.
void F_AddTexcoord(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_textcoord", 2, 4);
}

void F_AddCustom(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetNumber(result, -1);
    const int type = Arg_GetInt32(args, 0);
    int usage = Arg_GetInt32(args, 1);
    // The same six types the vertex writers know, from one float (1) to four bytes (6).
    if (type < 1 || type > 6) {
        Code_RaiseErrorText("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        Code_RaiseErrorText("vertex_format_add_custom(): illegal usage");
        return;
    }
    if (!VertexFormat_Building()) {
        Code_RaiseErrorText("vertex_format_add_custom(): haven't started a new format.");
        return;
    }
    // Usages 5 and 6 are stored as texture coordinates, so type 2 with usage 5 becomes an element
    // that vertex_texcoord can fill.
    if (usage == 5 || usage == 6) usage = 4;
    VertexFormat_AddElement(type, usage);
}

void F_End(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    // Two special values stand for failure and are sorted out before the id replaces the -1 set
    // above.
    const int32_t id = VertexFormat_End();
    if (id == -1) {
        Code_RaiseErrorText("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    if (id == kVertexFormatIdsUsedUp) {
        Code_RaiseErrorText("vertex_format_end(): Can't end format, every vertex format id has been used.");
        return;
    }
    SetNumber(result, id);
}

void F_Delete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetNumber(result, -1);
    // Vertex buffers hold the id and not the format, which is why their built-ins look it up again
    // and test for null.
    VertexFormat_Delete(static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

} // namespace

void VertexFormat_InitFunctions() {
    VertexFormat_InstallTable();
    Function_Add("vertex_format_begin", F_Begin, 0);
    Function_Add("vertex_format_add_position", F_AddPosition, 0);
    Function_Add("vertex_format_add_position_3d", F_AddPosition3d, 0);
    Function_Add("vertex_format_add_colour", F_AddColour, 0);
    // Both spellings share one function, so its errors name vertex_format_add_colour for either.
    Function_Add("vertex_format_add_color", F_AddColour, 0);
    Function_Add("vertex_format_add_normal", F_AddNormal, 0);
    Function_Add("vertex_format_add_textcoord", F_AddTexcoord, 0);
    Function_Add("vertex_format_add_texcoord", F_AddTexcoord, 0);
    Function_Add("vertex_format_add_custom", F_AddCustom, 2);
    Function_Add("vertex_format_end", F_End, 0);
    Function_Add("vertex_format_delete", F_Delete, 1);
}
