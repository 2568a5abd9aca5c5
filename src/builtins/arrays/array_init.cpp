/*
 * Binds script function names to the bodies in arrayfn, each with the argument count it is
 * registered under. The eight get and set accessors are wrapped in Arg_Settled, which settles the
 * index arguments named by an ArgShape before the body runs; the other bodies are registered bare.
 */
#include "builtins/arrays/array_builtins.h"
#include "builtins/arrays/array_functions.h"
#include "builtins/arrays/array_references.h"
#include "runtime/conversions/arg_settle.h"

namespace {

// The accessors follow a reference argument to an element before they read the indices: the indices
// are settled first, since a struct's valueOf may resize the array that holds the element.
constexpr ArgShape kIndex{ArgBits(1)};
constexpr ArgShape kIndices{ArgBits(1, 2)};

} // namespace

void Array_AddFunctions() {
    using namespace arrayfn;
    arrays::References_Reset();
    // -1 marks a varying argument count: Create tests argc itself and accepts nothing, a size, or
    // a size and a fill value.
    Function_Add("array_create", Create, -1);
    Function_Add("array_create_ext", CreateExt, 2);
    Function_Add("array_copy", Copy, 5);
    Function_Add("array_length", Length, 1);
    Function_Add("array_length_1d", Length, 1);
    Function_Add("array_length_2d", Length2D, 2);
    Function_Add("array_height_2d", Height2D, 1);
    Function_Add("array_get", Arg_Settled<Get, kIndex>, 2);
    Function_Add("array_set", Arg_Settled<Set, kIndex>, 3);
    Function_Add("array_set_pre", Arg_Settled<SetPre, kIndex>, 3);
    Function_Add("array_set_post", Arg_Settled<SetPost, kIndex>, 3);
    Function_Add("array_get_2D", Arg_Settled<Get2D, kIndices>, 2);
    Function_Add("array_set_2D", Arg_Settled<Set2D, kIndices>, 3);
    Function_Add("array_set_2D_pre", Arg_Settled<Set2DPre, kIndices>, 3);
    Function_Add("array_set_2D_post", Arg_Settled<Set2DPost, kIndices>, 3);
    Function_Add("array_equals", Equals, 2);
    Function_Add("array_resize", Resize, 2);
    Function_Add("array_push", Push, -1);
    Function_Add("array_pop", Pop, 1);
    Function_Add("array_insert", Insert, -1);
    // Delete reads args[1] and args[2] without testing argc, so it relies on this count of 3. It
    // clamps the number to the tail: index 3, number 10 on 5 elements removes 2.
    Function_Add("array_delete", Delete, 3);
    Function_Add("array_first", First, 1);
    Function_Add("array_last", Last, 1);
    Function_Add("array_concat", Concat, -1);
    Function_Add("@@array_set_owner@@", SetOwner, 1);

    Function_Add("array_contains", Contains, -1);
    Function_Add("array_contains_ext", ContainsExt, -1);
    Function_Add("array_get_index", GetIndex, -1);
    Function_Add("array_all", All, -1);
    Function_Add("array_any", Any, -1);
    Function_Add("array_find_index", FindIndex, -1);
    Function_Add("array_foreach", Foreach, -1);
    Function_Add("array_map", Map, -1);
    Function_Add("array_map_ext", MapExt, -1);
    Function_Add("array_filter", Filter, -1);
    Function_Add("array_filter_ext", FilterExt, -1);
    Function_Add("array_copy_while", CopyWhile, -1);
    Function_Add("array_reduce", Reduce, -1);
    // Reverse, Shuffle and Unique fill a new array, while their Ext forms edit argument 0 in
    // place. UniqueExt keeps the length: [1, 1, 2] becomes [1, 2, 2] and the result is 2.
    Function_Add("array_reverse", Reverse, -1);
    Function_Add("array_reverse_ext", ReverseExt, -1);
    Function_Add("array_shuffle", Shuffle, -1);
    Function_Add("array_shuffle_ext", ShuffleExt, -1);
    Function_Add("array_unique", Unique, -1);
    Function_Add("array_unique_ext", UniqueExt, -1);
    Function_Add("array_union", Union, -1);
    Function_Add("array_intersection", Intersection, -1);
    // A boolean args[1] picks the direction, true ascending; a callable puts a before b when its
    // answer is below 0.
    Function_Add("array_sort", Sort, 2);
}
