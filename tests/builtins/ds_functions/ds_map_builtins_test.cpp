// The ds_map built-ins: their answers, the nested entries they mark, the arrays of keys and values, and
// the walks through a map.
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_value.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "support/converting_struct.h"
#include "support/ds_world.h"
#include "support/script_error.h"

#include <cmath>
#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;
using testvalues::TextOf;

namespace {

constexpr const char kDsMapBuiltinsNoStructure[] = "Data structure with index does not exist.";

class DsMapBuiltins : public DsWorld {
  protected:
    // With no arguments the map gets the default table; a single argument is passed on as the
    // bucket count.
    static int32_t NewMap(std::vector<RValue> args = {}) {
        return static_cast<int32_t>(CallBuiltinNumber("ds_map_create", std::move(args)));
    }
    static int32_t NewList() { return static_cast<int32_t>(CallBuiltinNumber("ds_list_create")); }
};

} // namespace

TEST_F(DsMapBuiltins, AddSetAndReplaceAnswers) {
    const int32_t map = NewMap();
    EXPECT_EQ(CallBuiltinNumber("ds_map_add", {Real(map), Text("k"), Real(1)}), 1);
    // Add never overwrites: a key that is present answers 0 and keeps its value.
    EXPECT_EQ(CallBuiltinNumber("ds_map_add", {Real(map), Text("k"), Real(2)}), 0);
    EXPECT_EQ(CallBuiltinNumber("ds_map_find_value", {Real(map), Text("k")}), 1) << "the first value stays";
    // Replace stores the entry even when the key is new. Its answer tells whether there was
    // something to replace, so the first call gives 0 and the second gives 1.
    EXPECT_EQ(CallBuiltinNumber("ds_map_replace", {Real(map), Text("r"), Real(1)}), 0);
    EXPECT_EQ(CallBuiltinNumber("ds_map_replace", {Real(map), Text("r"), Real(2)}), 1);
    EXPECT_EQ(CallBuiltinNumber("ds_map_find_value", {Real(map), Text("r")}), 2);

    EXPECT_EQ(CallBuiltinNumber("ds_map_set_post", {Real(map), Text("s"), Real(3)}), 3)
        << "new key: the new value";
    EXPECT_EQ(CallBuiltinNumber("ds_map_set_post", {Real(map), Text("s"), Real(4)}), 3)
        << "present: the old one";
    EXPECT_EQ(CallBuiltinNumber("ds_map_set_pre", {Real(map), Text("s"), Real(5)}), 5);
    CallBuiltin("ds_map_set", {Real(map), Text("s"), Real(6)});
    EXPECT_EQ(CallBuiltinNumber("ds_map_find_value", {Real(map), Text("s")}), 6);
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {Real(map), Text("none")})->kind, RVK_UNDEFINED);
    EXPECT_EQ(CallBuiltinNumber("ds_map_exists", {Real(map), Text("r")}), 1);
    CallBuiltin("ds_map_delete", {Real(map), Text("r")});
    EXPECT_EQ(CallBuiltinNumber("ds_map_exists", {Real(map), Text("r")}), 0);
    // Of the keys k, r and s only r was deleted, which leaves two.
    EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(map)}), 2);
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("ds_map_set", {Real(map), testvalues::Make(RVK_NULL), Real(1)});
              }),
              "Illegal key type for ds_map");

    // A dead id: set_pre still answers its value, then raises; with errors muted the answers stay.
    CallBuiltin("ds_map_destroy", {Real(map)});
    // The body is called directly with a result cell owned by the test, so the cell can still be
    // read after the error has cut the call short.
    Held result;
    const std::string error = testvalues::ErrorOf([&] {
        RValue args[] = {Real(map), Text("s"), Real(7)};
        BuiltinByName("ds_map_set_pre")(result.get(), nullptr, nullptr, 3, args);
    });
    EXPECT_EQ(error, kDsMapBuiltinsNoStructure);
    EXPECT_EQ(result->val, 7);
    // An id that once named a map is passed over in silence, but -1 raises the id error.
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_map_destroy", {Real(map)}); }), "")
        << "a destroyed map's id destroys nothing and raises nothing";
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_map_destroy", {Real(-1)}); }), kDsMapBuiltinsNoStructure);
    testvalues::MutedErrors muted;
    EXPECT_EQ(CallBuiltinNumber("ds_map_add", {Real(map), Text("k"), Real(1)}), 0);
}

TEST_F(DsMapBuiltins, NestedEntriesAreMarkedAndOwned) {
    const int32_t map = NewMap();
    const int32_t list = NewList();
    const int32_t inner = NewMap();
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  // The text "0" would name the live list, yet add_list refuses it because the
                  // value is not a number. The replace_list call below accepts the very same text.
                  CallBuiltin("ds_map_add_list", {Real(map), Text("l"), Text("0")});
              }),
              "Invalid list index for value");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("ds_map_add_map", {Real(map), Text("m"), Real(9)});
              }),
              "Invalid map index for value");
    // The text "0" used below names this list only if its id is 0.
    ASSERT_EQ(list, 0);
    EXPECT_EQ(CallBuiltinNumber("ds_map_replace_list", {Real(map), Text("l"), Text("0")}), 0)
        << "replace takes any kind that names a live list";
    // The pair is read from the table itself, since ds_map_find_value strips the marks from what
    // it answers.
    const DsPair* pair = DS_MapTable.Get(map)->Find(Held::Text("l").get());
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->value.kind, RVK_STRING | DS_MARK_LIST) << "the string keeps its kind and gains the mark";
    Held isList = CallBuiltin("ds_map_is_list", {Real(map), Text("l")});
    EXPECT_EQ(isList->kind, RVK_BOOL);
    EXPECT_EQ(isList->val, 1);
    EXPECT_EQ(CallBuiltin("ds_map_is_map", {Real(map), Text("l")})->val, 0);
    // A missing key answers undefined, not 0, so a script can tell it from an entry that carries
    // no mark.
    EXPECT_EQ(CallBuiltin("ds_map_is_map", {Real(map), Text("none")})->kind, RVK_UNDEFINED);
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {Real(map), Text("l")})->kind, RVK_STRING) << "marks removed";

    EXPECT_EQ(CallBuiltinNumber("ds_map_add_map", {Real(map), Text("m"), Real(inner)}), 1);
    // A map may be added as an entry of itself, but replace_map refuses the same map. The clear
    // below therefore meets an entry that names the map being cleared.
    EXPECT_EQ(CallBuiltinNumber("ds_map_add_map", {Real(map), Text("self"), Real(map)}), 1)
        << "itself is accepted";
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("ds_map_replace_map", {Real(map), Text("m"), Real(map)});
              }),
              "Unable to use same map for replace");
    CallBuiltin("ds_map_clear", {Real(map)});
    EXPECT_FALSE(DS_Exists(list, DS_KIND_LIST)) << "clearing destroys what the map owns";
    EXPECT_FALSE(DS_Exists(inner, DS_KIND_MAP));
    // The map survives its own clear although the "self" entry carried a map mark with its id.
    EXPECT_TRUE(DS_Exists(map, DS_KIND_MAP));
}

TEST_F(DsMapBuiltins, KeysAndValuesToArrays) {
    const int32_t map = NewMap();
    // An empty map given no array to fill answers undefined, not an array of length 0.
    EXPECT_EQ(CallBuiltin("ds_map_keys_to_array", {Real(map)})->kind, RVK_UNDEFINED);
    CallBuiltin("ds_map_add", {Real(map), Text("a"), Real(1)});
    CallBuiltin("ds_map_add", {Real(map), Text("b"), Real(2)});
    // Builds an array of three zeros. The keys are placed after what is already there, so two keys
    // bring the length to 3 + 2 = 5.
    RValue array = testvalues::Make(RVK_UNDEFINED);
    for (int32_t i = 0; i < 3; ++i) {
        const RValue zero = Real(0);
        EXPECT_TRUE(RValue_ArraySetValue(&array, &zero, nullptr, i));
    }
    Held keys = CallBuiltin("ds_map_keys_to_array", {Real(map), array});
    ASSERT_EQ(keys->kind, RVK_ARRAY);
    EXPECT_EQ(keys->arr->length, 5);
    Held values = CallBuiltin("ds_map_values_to_array", {Real(map)});
    // The order follows the table and not the order of adding, so either arrangement is accepted.
    EXPECT_EQ(TextOf(*values) == "[ 1,2 ]" || TextOf(*values) == "[ 2,1 ]", true) << TextOf(*values);
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("ds_map_keys_to_array", {Real(map), Real(3)});
              }),
              "expected array got number\n");
    // This array is a plain RValue and not a Held, so the test has to release it by hand.
    RValue_FreeAndSetUndefined(&array);
}

TEST_F(DsMapBuiltins, WalksAndSizes) {
    const int32_t map = NewMap({Real(16)});
    // The mask is the bucket count less one: 16 buckets give 15.
    EXPECT_EQ(DS_MapTable.Get(map)->table->mask, 15) << "one argument is the bucket count";
    // Forty entries are more than the 16 buckets asked for, so the count is a starting size and
    // not a limit.
    for (int i = 0; i < 40; ++i)
        CallBuiltin("ds_map_add", {Real(map), Real(i), Real(i * 10)});
    EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(map)}), 40);
    std::vector<double> walked;
    // Each step hands the last key back to find_next, and undefined marks the end. The keys are
    // all numbers, so undefined cannot be mistaken for one of them.
    for (Held key = CallBuiltin("ds_map_find_first", {Real(map)}); key->kind != RVK_UNDEFINED;
         key = CallBuiltin("ds_map_find_next", {Real(map), *key}))
        walked.push_back(key->val);
    EXPECT_EQ(walked.size(), 40u);
    EXPECT_EQ(CallBuiltinNumber("ds_map_find_last", {Real(map)}), walked.back());
    // find_previous must undo find_next, and the first key of the walk has nothing before it.
    EXPECT_EQ(CallBuiltinNumber("ds_map_find_previous", {Real(map), Real(walked[1])}), walked[0]);
    EXPECT_EQ(CallBuiltin("ds_map_find_previous", {Real(map), Real(walked[0])})->kind, RVK_UNDEFINED);

    const int32_t copy = NewMap();
    CallBuiltin("ds_map_copy", {Real(copy), Real(map)});
    EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(copy)}), 40);
    EXPECT_EQ(CallBuiltinNumber("ds_map_empty", {Real(copy)}), 0);
    const std::string text = TextResult("ds_map_write", {Real(map)});
    // The copy is emptied first, so the 390 found for key 39 can only have come from the written
    // text.
    CallBuiltin("ds_map_clear", {Real(copy)});
    EXPECT_EQ(CallBuiltinNumber("ds_map_empty", {Real(copy)}), 1);
    CallBuiltin("ds_map_read", {Real(copy), Text(text.c_str())});
    EXPECT_EQ(CallBuiltinNumber("ds_map_find_value", {Real(copy), Real(39)}), 390);
}

// Set and replace over a marked value leave the old nested list alive and no longer owned; a bucket
// count below 1 falls back to the default table.
TEST_F(DsMapBuiltins, OverwrittenNestedEntriesAreLeftUnowned) {
    const int32_t map = NewMap();
    const int32_t list = NewList();
    for (const char* overwrite : {"ds_map_replace", "ds_map_set"}) {
        // The fraction is dropped, so list + 0.7 still names the list. Rounding up would name a
        // list that was never made. The second pass can add the same key again because the clear
        // has emptied the map.
        EXPECT_EQ(CallBuiltinNumber("ds_map_add_list", {Real(map), Text("l"), Real(list + 0.7)}), 1) << overwrite;
        // The plain 5 replaces the marked value together with its mark, so the following clear
        // finds nothing to destroy and the list lives on for the next pass.
        CallBuiltin(overwrite, {Real(map), Text("l"), Real(5)});
        CallBuiltin("ds_map_clear", {Real(map)});
        EXPECT_TRUE(DS_Exists(list, DS_KIND_LIST)) << overwrite;
    }

    // Neither 0 nor -5 can serve as a bucket count, yet the map must still take twenty entries and
    // find them again.
    for (double buckets : {0.0, -5.0}) {
        const int32_t small = NewMap({Real(buckets)});
        for (int i = 0; i < 20; ++i)
            CallBuiltin("ds_map_add", {Real(small), Real(i), Real(i)});
        EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(small)}), 20) << buckets;
        EXPECT_EQ(CallBuiltinNumber("ds_map_find_value", {Real(small), Real(13)}), 13) << buckets;
    }
}

// A struct key is a key by its reference: no ds_map built-in converts it, so code its valueOf or toString
// would run (here: destroying the map) never runs while a built-in holds the map.
TEST_F(DsMapBuiltins, AStructKeyIsNeverConvertedWhileTheMapIsHeld) {
    const int32_t map = NewMap();
    const int32_t list = NewList();
    const int32_t inner = NewMap();
    int32_t conversions = 0;
    // Any conversion of this struct is counted and also destroys the map, so a built-in that
    // converted its key would lose the map in the middle of its work.
    const RValue key = testvalues::ConvertingStruct([&] {
        ++conversions;
        CallBuiltin("ds_map_destroy", {Real(map)});
    });
    struct Call {
        const char* name;
        std::vector<RValue> args;
        double answer; // NaN: the answer is not checked
    };
    const double any = std::nan("");
    // The rows run in order on one key, and each answer builds on the rows before it. For example,
    // set_pre stores 4, so set_post with 5 answers the old 4. add_list then gives 0 because the
    // key is taken, while replace_list gives 1, and after the delete the last row finds nothing.
    const Call calls[] = {
        {"ds_map_add", {Real(map), key, Real(1)}, 1},
        {"ds_map_exists", {Real(map), key}, 1},
        {"ds_map_find_value", {Real(map), key}, 1},
        {"ds_map_replace", {Real(map), key, Real(2)}, 1},
        {"ds_map_set", {Real(map), key, Real(3)}, any},
        {"ds_map_set_pre", {Real(map), key, Real(4)}, 4},
        {"ds_map_set_post", {Real(map), key, Real(5)}, 4},
        {"ds_map_add_list", {Real(map), key, Real(list)}, 0},
        {"ds_map_replace_list", {Real(map), key, Real(list)}, 1},
        {"ds_map_is_list", {Real(map), key}, 1},
        {"ds_map_add_map", {Real(map), key, Real(inner)}, 0},
        {"ds_map_replace_map", {Real(map), key, Real(inner)}, 1},
        {"ds_map_is_map", {Real(map), key}, 1},
        {"ds_map_find_next", {Real(map), key}, any},
        {"ds_map_find_previous", {Real(map), key}, any},
        {"ds_map_delete", {Real(map), key}, any},
        {"ds_map_exists", {Real(map), key}, 0},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        Held result = CallBuiltin(call.name, call.args);
        if (!std::isnan(call.answer)) {
            EXPECT_EQ(RValue_ToReal(result.get()), call.answer);
        }
        EXPECT_EQ(conversions, 0);
        // Without the map each later row would only raise the id error, so the walk stops at the
        // first call that lost it.
        if (!DS_Exists(map, DS_KIND_MAP)) {
            ADD_FAILURE() << "the map is gone";
            break;
        }
    }
    // Converted, the struct does run its code.
    RValue_ToReal(&key);
    // The stored code captures locals of this test by reference, so it is removed before they go
    // out of scope.
    testvalues::ConvertingStructCode() = nullptr;
    // One conversion and a dead map prove that the struct really was able to do harm, so the zero
    // counts in the loop mean something.
    EXPECT_EQ(conversions, 1);
    EXPECT_FALSE(DS_Exists(map, DS_KIND_MAP));
}

// A bucket count of any size makes a map that holds any number of entries: the largest a script can ask
// gets the most a map is given, and its bucket array is had once it spreads past its first eight pairs.
TEST_F(DsMapBuiltins, AnyBucketCountHoldsEveryEntry) {
    // The counts cover the largest 32-bit integer, one more than 2^20, a number that is no power
    // of two, zero and a negative number.
    for (const double buckets : {2147483647.0, 1048577.0, 3.0, 0.0, -5.0}) {
        const int32_t map = NewMap({Real(buckets)});
        for (int i = 0; i < 40; ++i)
            CallBuiltin("ds_map_add", {Real(map), Real(i), Real(i * 2)});
        EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(map)}), 40) << buckets;
        EXPECT_EQ(CallBuiltinNumber("ds_map_find_value", {Real(map), Real(39)}), 78) << buckets;
        const int32_t mask = DS_MapTable.Get(map)->table->mask;
        // The mask is one less than the bucket count, so a cap of 2^20 buckets allows at most
        // 1048575. A request for 2147483647 must be cut down to that.
        EXPECT_LE(mask, (1 << 20) - 1) << buckets;
        CallBuiltin("ds_map_destroy", {Real(map)});
    }
}
