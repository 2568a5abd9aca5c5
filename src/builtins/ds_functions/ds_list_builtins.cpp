// The ds_list built-ins: the script interface to CDS_List. Main thread; each runs under DsMutex
// (DS_Locked), since extension threads create, fill and clear lists (growing the list table) through the
// locked entries.
#include "base/console/console.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_value.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "builtins/ds_functions/ds_families.h"
#include "runtime/registries/code_function.h"

namespace {

using Lists = DsBuiltins<CDS_List, DS_ListTable>;

void Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    DS_ReturnNumber(result, DS_AddList(new CDS_List()));
}

// The number of items; 0 also when the id is not live.
void Size(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_ReturnNumber(result, 0);
    if (const CDS_List* list = Lists::Live(args)) result->val = list->Size();
}

// ds_list_add(list, value, ...): appended in argument order, all or (room refused) none. The list alone
// raises the id error.
void Add(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 2) {
        Code_RaiseErrorText("Data structure with index does not exist.");
        return;
    }
    CDS_List* list = Lists::Live(args);
    if (list != nullptr) (void)list->AddAll(&args[1], argc - 1);
}

void Insert(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t position = Arg_GetInt32(args, 1);
    if (CDS_List* list = Lists::Live(args)) list->Insert(position, &args[2]);
}

void Replace(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t position = Arg_GetInt32(args, 1);
    if (CDS_List* list = Lists::Live(args)) list->Replace(position, &args[2]);
}

void Delete(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t position = Arg_GetInt32(args, 1);
    if (CDS_List* list = Lists::Live(args)) list->Delete(position);
}

void FindIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_List* list = Lists::Live(args)) DS_ReturnNumber(result, list->FindIndex(&args[1]));
}

// The item (marks removed), undefined for a position outside the list.
void FindValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t position = Arg_GetInt32(args, 1);
    const CDS_List* list = Lists::Live(args);
    if (list == nullptr) return;
    if (const RValue* item = list->GetItem(position))
        DS_ReturnUnmarked(result, item);
    else
        DS_ReturnUndefined(result);
}

// A bool: whether the item carries the mark; undefined for a position outside the list.
void IsMarked(RValue* result, RValue* args, uint32_t mark) {
    const int32_t position = Arg_GetInt32(args, 1);
    const CDS_List* list = Lists::Live(args);
    if (list == nullptr) return;
    const RValue* item = list->GetItem(position);
    DS_ReturnUndefined(result);
    if (item == nullptr) return;
    result->val = (item->kind & mark) != 0 ? 1 : 0;
    result->kind = RVK_BOOL;
}

void IsMap(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    IsMarked(result, args, DS_MARK_MAP);
}

void IsList(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    IsMarked(result, args, DS_MARK_LIST);
}

// Sets the mark on the item, which the list then owns, and answers the item; -1 for a position outside
// the list.
void MarkAs(RValue* result, RValue* args, uint32_t mark) {
    DS_ReturnNumber(result, -1);
    const int32_t position = Arg_GetInt32(args, 1);
    CDS_List* list = Lists::Live(args);
    if (list == nullptr) return;
    RValue* item = list->GetItem(position);
    if (item == nullptr) return;
    DS_MarkNested(item, mark, list);
    DS_ReturnUnmarked(result, item);
}

void MarkAsList(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    MarkAs(result, args, DS_MARK_LIST);
}

void MarkAsMap(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    MarkAs(result, args, DS_MARK_MAP);
}

void Sort(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const bool ascending = Arg_GetBool(args, 1);
    if (CDS_List* list = Lists::Live(args)) list->Sort(ascending);
}

void Shuffle(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_List* list = Lists::Live(args)) list->Shuffle();
}

// ds_list_set(list, pos, value): a negative position only logs a line on the release console.
void Set(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t position = Arg_GetInt32(args, 1);
    CDS_List* list = DS_Live(DS_ListTable, id);
    if (list == nullptr) return;
    if (position < 0) {
        ReleaseConsole().Output("LIST %d index is negative (%d)\n", id, position);
        return;
    }
    list->Set(position, &args[2]);
}

// The item that was at the position before (marks removed); a negative position raises.
void SetPost(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t position = Arg_GetInt32(args, 1);
    CDS_List* list = Lists::Live(args);
    if (list == nullptr) return;
    RValue previous{};
    RValue_SetUndefined(&previous);
    list->Set(position, &args[2], &previous);
    if (position >= 0) DS_ReturnUnmarked(result, &previous);
    DS_RemoveValue(&previous);
}

// The value stored; a negative position raises; nothing is answered when the room was refused.
void SetPre(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t position = Arg_GetInt32(args, 1);
    CDS_List* list = Lists::Live(args);
    if (list == nullptr) return;
    if (list->Set(position, &args[2])) DS_ReturnCopy(result, &args[2]);
}

} // namespace

CDS_List* DS_GetList(int32_t id) {
    return DS_Live(DS_ListTable, id);
}

void DS_AddListFunctions() {
    Function_Add("ds_list_create", DS_Locked<Create, ArgShape{}>, 0);
    Function_Add("ds_list_destroy", DS_Locked<Lists::DestroyInTable<DS_DestroyList>, kDsId>, 1);
    Function_Add("ds_list_clear", DS_Locked<Lists::Clear, kDsId>, 1);
    Function_Add("ds_list_copy", DS_Locked<Lists::Copy, kDsIdAndNumber>, 2);
    Function_Add("ds_list_size", DS_Locked<Size, kDsId>, 1);
    Function_Add("ds_list_empty", DS_Locked<Lists::Empty, kDsId>, 1);
    Function_Add("ds_list_add", DS_Locked<Add, kDsId>, -1);
    Function_Add("ds_list_insert", DS_Locked<Insert, kDsIdAndNumber>, 3);
    Function_Add("ds_list_replace", DS_Locked<Replace, kDsIdAndNumber>, 3);
    Function_Add("ds_list_delete", DS_Locked<Delete, kDsIdAndNumber>, 2);
    Function_Add("ds_list_find_index", DS_Locked<FindIndex, kDsId>, 2);
    Function_Add("ds_list_find_value", DS_Locked<FindValue, kDsIdAndNumber>, 2);
    Function_Add("ds_list_is_map", DS_Locked<IsMap, kDsIdAndNumber>, 2);
    Function_Add("ds_list_is_list", DS_Locked<IsList, kDsIdAndNumber>, 2);
    Function_Add("ds_list_mark_as_list", DS_Locked<MarkAsList, kDsIdAndNumber>, 2);
    Function_Add("ds_list_mark_as_map", DS_Locked<MarkAsMap, kDsIdAndNumber>, 2);
    Function_Add("ds_list_sort", DS_Locked<Sort, kDsId>, 2);
    Function_Add("ds_list_shuffle", DS_Locked<Shuffle, kDsId>, 1);
    Function_Add("ds_list_write", DS_Locked<Lists::Write, kDsId>, 1);
    Function_Add("ds_list_read", DS_Locked<Lists::Read, kDsRead>, 2);
    Function_Add("ds_list_set", DS_Locked<Set, kDsIdAndNumber>, 3);
    Function_Add("ds_list_set_post", DS_Locked<SetPost, kDsIdAndNumber>, 3);
    Function_Add("ds_list_set_pre", DS_Locked<SetPre, kDsIdAndNumber>, 3);
}
