// The places where the script library's built-ins run script code while they hold something: a script
// callback (a struct's toString or valueOf, a getter or setter, a walk's function) destroys or grows the
// held thing from inside the site, and the site must neither touch freed or moved memory (the address
// sanitizer watches) nor hold DsMutex while the script runs.
//
// A row: the site, what it holds, a set-up that makes the held thing and the callback that destroys or
// grows it, the call that runs the site, and the check. Every callback is one byte-code script that
// calls the built-in "test_site_callback", which does what the row's set-up put in callback.
#include "builtins/arrays/array_support.h"
#include "builtins/assets/asset_tags.h"
#include "builtins/ds/ds_tables.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/net/http_headers.h"
#include "io/net/http_request.h"
#include "room/builtins/camera_builtins.h"
#include "runner/functions/kvl_functions.h"
#include "runner/run/runner_shutdown.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/calls/script_method_call.h"
#include "script/code/script_table.h"
#include "script/vm/compiled_calls.h"
#include "support/builtin_by_name.h"
#include "support/byte_code_scripts.h"
#include "support/save_area_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testvalues::Held;
using testvalues::Real;

// What one row made and saw.
struct SiteState {
    int32_t id = -1;    // the container, buffer or grid the row made
    int32_t other = -1; // a second one
    Held array;         // an array the row made
    Held value;         // a value the row passes to the site
    Held text;          // a string the row passes to the site
    Held result;        // the site's result
    std::string error;  // the script error the call raised, "" for none
    // The rows' lambdas capture the state by reference, so this must not be called after the state
    // is gone. The test clears g_site at the end of a row for that reason.
    std::function<void()> callback;
};

// The row now running, and the only way the built-in below can reach it, since script code cannot
// carry a C++ pointer. It is null between rows, and then the built-in does nothing.
SiteState* g_site = nullptr;

// The result argument is left untouched, because script 0 drops the answer with popz.v and returns
// its own 0. Nothing here limits the callback to one run: it runs again whenever the site calls
// the script again.
void TestSiteCallback(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (g_site != nullptr && g_site->callback) g_site->callback();
}

// Script 0 calls back into the row; script 1 assigns its first parameter.
const std::vector<std::string> kScripts = {
    "call test_site_callback 0\n popz.v\n push.i 0\n conv.i.v\n ret.v\n",
    "push.i 7\n conv.i.v\n pop.v.v arg.0\n push.i 0\n conv.i.v\n ret.v\n",
};

// A temporary Held written inside the argument list, such as *Held::Text(","), lives until the end
// of the full expression, so it outlasts the built-in's run.
Held Call(const char* name, std::vector<RValue> args = {}) {
    return CallBuiltin(name, std::move(args));
}

double Number(const char* name, std::vector<RValue> args = {}) {
    Held result = Call(name, std::move(args));
    // An answer of another kind, such as undefined or a bool, comes back as -1 instead of whatever
    // its val field happens to hold.
    return RValue_GetKind(result.get()) == RVK_NUMBER ? result.get()->val : -1;
}

// Only the kind and the pointer are filled in. The function itself takes no reference and
// registers nothing with the collector.
RValue ObjectValue(QXObjectBase* object) {
    RValue value = testvalues::Make(RVK_OBJECT);
    value.obj = object;
    return value;
}

// A method running script n.
RValue ScriptMethod(int32_t n) {
    // n indexes kScripts, so the byte code must be loaded before this runs. That is why rows build
    // their methods in setUp and not while the table itself is initialised.
    auto* method = new CScriptRef();
    method->script = Script_GetByIndex(n);
    return ObjectValue(method);
}

// A struct whose method of that name ("toString", "valueOf") runs the callback.
RValue Struct(const char* method) {
    RValue value;
    JS_NewObject(&value);
    // Script 0 returns the number 0 under either name. A valueOf struct therefore reads as 0,
    // which the rows use as a position, an index, an offset or a factor.
    value.obj->AddObject(method, ScriptMethod(0).obj, PROPERTY_ALL);
    return value;
}

// A struct whose member "m" is read through a getter (getter: true) or written through a setter that
// assigns its parameter.
RValue AccessorStruct(bool getter) {
    // Only one of the pair's two slots is filled. A getter pair runs script 0, so reading "m"
    // answers 0 and JSON shows it as 0.0; a setter pair runs script 1, which overwrites its
    // parameter with 7.
    QXObjectBase* pair = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_ACCESSOR_PAIR, false);
    *pair->GetOrCreateSlotById(getter ? kGetterSlot : kSetterSlot) = ScriptMethod(getter ? 0 : 1);
    RValue value;
    JS_NewObject(&value);
    RValue held = ObjectValue(pair);
    // The pair is stored as the member's value, and the engine runs its getter or setter when "m"
    // is read or written, as the expected JSON {"m":0.0} shows.
    value.obj->AddRValue("m", &held, PROPERTY_ALL);
    return value;
}

// Another thread takes DsMutex at once: this one does not hold it while the script runs.
void ExpectDsMutexFree() {
    // The attempt has to come from another thread: a mutex that its owner may lock again would let
    // this thread in and show nothing. If the site still held the lock, the other thread would
    // wait and join would not return.
    bool taken = false;
    std::thread other([&] {
        DsMutexLock lock;
        taken = true;
    });
    // The join must come before the check. It makes the other thread's write to the plain bool
    // visible here, and it keeps the captured local alive for as long as that thread runs.
    other.join();
    EXPECT_TRUE(taken);
}

// An array of the numbers, and one of fresh strings (each held by the array alone).
Held Numbers(std::initializer_list<double> numbers) {
    return testvalues::Numbers(numbers);
}
Held Texts(std::initializer_list<const char*> texts) {
    Held array = Call("array_create", {Real(0)});
    for (const char* text : texts) {
        // The Held ends with each pass, which leaves the array as the string's holder. A callback
        // that replaces or cuts off the element then drops the last reference, which is the case
        // the borrowed-string rows need.
        Held value = Held::Text(text);
        Call("array_push", {*array, *value});
    }
    return array;
}

// Keys run from 1000 upwards, and adding a key that is already there changes nothing. GrowMap(id,
// 8) followed by GrowMap(id, 600) therefore leaves 600 of these keys, 1000 to 1599, however often
// the second call is repeated.
void GrowMap(int32_t id, int32_t pairs) {
    for (int32_t i = 0; i < pairs; ++i)
        Call("ds_map_add", {Real(id), Real(1000 + i), Real(i)});
}

using Step = void (*)(SiteState&);

// The steps are plain function pointers, so a row's lambdas cannot capture anything. What setUp
// makes reaches run and check only through the SiteState, and the three run in that order on the
// same one.
struct LibrarySite {
    const char* site; // the engine function, and the built-in that reaches it
    // Used only in the trace text of a failing row; no check reads it.
    const char* held; // what it holds across the script call
    Step setUp;       // makes the held thing, and the callback that destroys or grows it
    Step run;         // the call that runs the site
    Step check;       // what holds afterwards
};

// The rows share one fixture set-up and run one after another in the same process. A row that
// changes global state has to put it back in its check, as the tag row and the http_request row
// do.
const LibrarySite kSites[] = {
    // JSON writing: a struct key's toString, a member's getter.
    {"JsonWriter::Map (json_encode), toString destroys", "the map's pairs, DsMutex",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         s.value = Held(Struct("toString"));
         Call("ds_map_add", {Real(s.id), *s.value, Real(1)});
         // Eight plain pairs beside the struct key give the writer more to read around the
         // toString call that destroys the map.
         GrowMap(s.id, 8);
         s.callback = [&s] {
             ExpectDsMutexFree();
             Call("ds_map_destroy", {Real(s.id)});
         };
     },
     [](SiteState& s) { s.result = Call("json_encode", {Real(s.id)}); },
     [](SiteState& s) {
         // Only the kind of the answer is checked, not its text, because the point is that the
         // writer finishes after its map is gone.
         EXPECT_EQ(RValue_GetKind(s.result.get()), RVK_STRING);
         EXPECT_FALSE(DS_MapTable.IsLive(s.id));
     }},
    {"JsonWriter::Map (json_encode), toString grows", "the map's pairs",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         s.value = Held(Struct("toString"));
         Call("ds_map_add", {Real(s.id), *s.value, Real(1)});
         GrowMap(s.id, 8);
         s.callback = [&s] { GrowMap(s.id, 600); };
     },
     [](SiteState& s) { s.result = Call("json_encode", {Real(s.id)}); },
     [](SiteState& s) {
         EXPECT_EQ(RValue_GetKind(s.result.get()), RVK_STRING);
         // The struct key is one pair and keys 1000 to 1599 are 600 more, so the size is 601. The
         // first 8 of those were there before the callback and are not counted twice.
         EXPECT_EQ(Number("ds_map_size", {Real(s.id)}), 601);
     }},
    {"JsonWriter::List (json_encode), getter destroys", "the list's items, DsMutex",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         s.other = static_cast<int32_t>(Number("ds_list_create"));
         s.value = Held(AccessorStruct(true));
         // The struct stands between two numbers, so the getter destroys the list while an item is
         // still left to write.
         Call("ds_list_add", {Real(s.other), Real(1), *s.value, Real(3)});
         // json_encode takes a map, so the list is hung under key 7 to be reached through it. The
         // callback destroys only this inner list and leaves the map alone.
         Call("ds_map_add_list", {Real(s.id), Real(7), Real(s.other)});
         s.callback = [&s] {
             ExpectDsMutexFree();
             Call("ds_list_destroy", {Real(s.other)});
         };
     },
     [](SiteState& s) { s.result = Call("json_encode", {Real(s.id)}); },
     [](SiteState& s) {
         EXPECT_EQ(RValue_GetKind(s.result.get()), RVK_STRING);
         EXPECT_FALSE(DS_ListTable.IsLive(s.other));
     }},
    {"JsonWriter::List (json_encode), getter grows", "the list's items",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         s.other = static_cast<int32_t>(Number("ds_list_create"));
         s.value = Held(AccessorStruct(true));
         // The struct comes first, so the item 2 has to be written after the getter has added 300
         // items and the list's storage may have moved.
         Call("ds_list_add", {Real(s.other), *s.value, Real(2)});
         Call("ds_map_add_list", {Real(s.id), Real(7), Real(s.other)});
         s.callback = [&s] {
             for (int32_t i = 0; i < 300; ++i)
                 Call("ds_list_add", {Real(s.other), Real(i)});
         };
     },
     [](SiteState& s) { s.result = Call("json_encode", {Real(s.id)}); },
     [](SiteState& s) {
         // Only the two items present before the getter ran appear, so the 300 added ones must not
         // leak into the text. The key 7 is written as "7" and the getter's answer as 0.0.
         EXPECT_STREQ(RValue_StringOrEmpty(s.result.get()), "{\"7\":[{\"m\":0.0},2.0]}");
     }},
    {"JsonWriter::Struct (json_stringify), getter grows the struct", "the struct's names",
     [](SiteState& s) {
         s.value = Held(AccessorStruct(true));
         s.callback = [&s] {
             // Adds g0 to g99 to the very struct being written. The check expects {"m":0.0} alone,
             // so the writer must work from the names it found before the getter ran.
             for (int32_t i = 0; i < 100; ++i)
                 s.value->obj->AddInt(("g" + std::to_string(i)).c_str(), i, PROPERTY_ALL);
         };
     },
     [](SiteState& s) { s.result = Call("json_stringify", {*s.value}); },
     [](SiteState& s) { EXPECT_STREQ(RValue_StringOrEmpty(s.result.get()), "{\"m\":0.0}"); }},
    {"DsMap_ToJsonText (ds_map_secure_save_buffer), toString destroys", "the map's pairs, DsMutex",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         // The buffer starts at 16 bytes and the check wants more than 80 used, so it has to be of
         // the growing kind.
         s.other = Buffer_Create(16, buffer_grow, 1);
         s.value = Held(Struct("toString"));
         Call("ds_map_add", {Real(s.id), *s.value, Real(1)});
         GrowMap(s.id, 8);
         s.callback = [&s] {
             ExpectDsMutexFree();
             Call("ds_map_destroy", {Real(s.id)});
         };
     },
     [](SiteState& s) { s.result = Call("ds_map_secure_save_buffer", {Real(s.id), Real(s.other)}); },
     [](SiteState& s) {
         EXPECT_FALSE(DS_MapTable.IsLive(s.id));
         EXPECT_GT(Buffer_GetFromIndex(s.other)->usedSize, 80);
         Buffer_DestroyIndex(s.other);
     }},

    // The locked ds built-ins: a struct argument's valueOf.
    {"ds_map_replace_list (DS_Locked), valueOf destroys", "the map, DsMutex",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         s.other = static_cast<int32_t>(Number("ds_list_create"));
         s.value = Held(Struct("valueOf"));
         s.callback = [&s] {
             ExpectDsMutexFree();
             Call("ds_map_destroy", {Real(s.id)});
         };
     },
     [](SiteState& s) {
         // The map is live when the call starts and gone once valueOf returns. Expecting the
         // missing-structure error shows that the map must be looked up after the argument is
         // converted, not before.
         s.error = testvalues::ErrorOf([&] { Call("ds_map_replace_list", {Real(s.id), Real(1), *s.value}); });
     },
     [](SiteState& s) { EXPECT_EQ(s.error, "Data structure with index does not exist."); }},
    {"ds_list_insert (DS_Locked), valueOf grows", "the list, DsMutex",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_list_create"));
         s.value = Held(Struct("valueOf"));
         s.callback = [&s] {
             ExpectDsMutexFree();
             for (int32_t i = 0; i < 100; ++i)
                 Call("ds_list_add", {Real(s.id), Real(i)});
         };
     },
     [](SiteState& s) { Call("ds_list_insert", {Real(s.id), *s.value, Real(-1)}); },
     [](SiteState& s) {
         // The list starts empty and valueOf adds 100 items before it answers 0 as the position.
         // The insert then puts -1 in front of them, which makes 101 items with -1 at index 0.
         EXPECT_EQ(Number("ds_list_size", {Real(s.id)}), 101);
         EXPECT_EQ(Number("ds_list_find_value", {Real(s.id), Real(0)}), -1);
     }},

    // Grids: a struct cell or value read as a number.
    {"CDS_Grid::GetSum (ds_grid_get_sum), valueOf destroys", "the grid's cells",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_grid_create", {Real(2), Real(2)}));
         s.value = Held(Struct("valueOf"));
         // The struct sits in the first cell of the summed area, so the grid can vanish while the
         // other three cells are still to be read.
         Call("ds_grid_set", {Real(s.id), Real(0), Real(0), *s.value});
         s.callback = [&s] { Call("ds_grid_destroy", {Real(s.id)}); };
     },
     [](SiteState& s) { s.result = Call("ds_grid_get_sum", {Real(s.id), Real(0), Real(0), Real(1), Real(1)}); },
     [](SiteState& s) {
         // The struct counts as 0 and nothing else was set in the grid, so the sum is 0 rather
         // than an error, even though the grid is gone.
         EXPECT_EQ(s.result.get()->val, 0);
         EXPECT_FALSE(DS_GridTable.IsLive(s.id));
     }},
    {"CDS_Grid::GetSum (ds_grid_get_sum), valueOf grows", "the grid's cells",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_grid_create", {Real(2), Real(2)}));
         s.value = Held(Struct("valueOf"));
         Call("ds_grid_set", {Real(s.id), Real(0), Real(0), *s.value});
         // The resize changes the width from 2 to 64, which would misplace a cell found by an old
         // offset or pointer. The sum must still be 0 from the struct plus 5 from this cell.
         Call("ds_grid_set", {Real(s.id), Real(1), Real(1), Real(5)});
         s.callback = [&s] { Call("ds_grid_resize", {Real(s.id), Real(64), Real(64)}); };
     },
     [](SiteState& s) { s.result = Call("ds_grid_get_sum", {Real(s.id), Real(0), Real(0), Real(1), Real(1)}); },
     [](SiteState& s) {
         EXPECT_EQ(s.result.get()->val, 5);
         EXPECT_EQ(Number("ds_grid_width", {Real(s.id)}), 64);
     }},
    {"CDS_Grid::ApplyArea (ds_grid_multiply_region), valueOf destroys", "the grid's cells",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_grid_create", {Real(2), Real(2)}));
         s.value = Held(Struct("valueOf"));
         Call("ds_grid_set", {Real(s.id), Real(0), Real(0), *s.value});
         s.callback = [&s] { Call("ds_grid_destroy", {Real(s.id)}); };
     },
     [](SiteState& s) {
         Call("ds_grid_multiply_region", {Real(s.id), Real(0), Real(0), Real(1), Real(1), Real(2)});
     },
     [](SiteState& s) { EXPECT_FALSE(DS_GridTable.IsLive(s.id)); }},
    {"CDS_Grid::ApplyCell (ds_grid_multiply), valueOf grows", "the cell",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_grid_create", {Real(2), Real(2)}));
         // The starting 3 is what makes the check tell something: 3 times valueOf's 0 is 0, so a
         // product lost in the resize would leave 3 in the cell.
         Call("ds_grid_set", {Real(s.id), Real(1), Real(1), Real(3)});
         s.value = Held(Struct("valueOf"));
         s.callback = [&s] { Call("ds_grid_resize", {Real(s.id), Real(64), Real(64)}); };
     },
     [](SiteState& s) { Call("ds_grid_multiply", {Real(s.id), Real(1), Real(1), *s.value}); },
     [](SiteState& s) {
         EXPECT_EQ(Number("ds_grid_width", {Real(s.id)}), 64);
         EXPECT_EQ(Number("ds_grid_get", {Real(s.id), Real(1), Real(1)}), 0) << "3 times what valueOf answers";
     }},
    {"CDS_Grid::ApplyGridRegion (ds_grid_multiply_grid_region), valueOf destroys the source",
     "the source's cells",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_grid_create", {Real(2), Real(2)}));
         s.other = static_cast<int32_t>(Number("ds_grid_create", {Real(2), Real(2)}));
         s.value = Held(Struct("valueOf"));
         // The struct is in the source grid, so the callback runs while the source is being read.
         // The check then wants the source gone and the target still live.
         Call("ds_grid_set", {Real(s.other), Real(0), Real(0), *s.value});
         s.callback = [&s] { Call("ds_grid_destroy", {Real(s.other)}); };
     },
     [](SiteState& s) {
         Call("ds_grid_multiply_grid_region",
              {Real(s.id), Real(s.other), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)});
     },
     [](SiteState& s) {
         EXPECT_FALSE(DS_GridTable.IsLive(s.other));
         EXPECT_TRUE(DS_GridTable.IsLive(s.id));
     }},

    // Buffers: the value written, read as a text or a number.
    {"IBuffer::Write (buffer_write), toString destroys", "the buffer",
     [](SiteState& s) {
         s.id = Buffer_Create(16, buffer_fixed, 1);
         s.value = Held(Struct("toString"));
         s.callback = [&s] { Call("buffer_delete", {Real(s.id)}); };
     },
     [](SiteState& s) {
         // The type buffer_string makes the site read the value as text, which is what runs
         // toString. The error names the id, so the buffer has to be looked up again after the
         // conversion.
         s.error = testvalues::ErrorOf([&] { Call("buffer_write", {Real(s.id), Real(buffer_string), *s.value}); });
     },
     [](SiteState& s) { EXPECT_EQ(s.error, "Illegal Buffer Index " + std::to_string(s.id)); }},
    {"IBuffer::Poke (buffer_poke), valueOf destroys", "the buffer",
     [](SiteState& s) {
         s.id = Buffer_Create(16, buffer_fixed, 1);
         s.value = Held(Struct("valueOf"));
         s.callback = [&s] { Call("buffer_delete", {Real(s.id)}); };
     },
     [](SiteState& s) {
         // With buffer_u8 the value is read as a number, so valueOf runs here instead of toString.
         // The destroyed buffer must again be reported by its id and not written to.
         s.error = testvalues::ErrorOf(
             [&] { Call("buffer_poke", {Real(s.id), Real(0), Real(buffer_u8), *s.value}); });
     },
     [](SiteState& s) { EXPECT_EQ(s.error, "Illegal Buffer Index " + std::to_string(s.id)); }},
    {"IBuffer::Fill (buffer_fill), valueOf destroys", "the buffer",
     [](SiteState& s) {
         s.id = Buffer_Create(16, buffer_grow, 1);
         s.value = Held(Struct("valueOf"));
         s.callback = [&s] { Call("buffer_delete", {Real(s.id)}); };
     },
     [](SiteState& s) {
         s.error = testvalues::ErrorOf(
             [&] { Call("buffer_fill", {Real(s.id), Real(0), Real(buffer_u8), *s.value, Real(16)}); });
     },
     [](SiteState& s) { EXPECT_EQ(s.error, "Illegal Buffer Index " + std::to_string(s.id)); }},

    // The current ini file: section and key texts.
    {"IniFile::SetKey (ini_write_string), toString closes the file", "the current ini file",
     [](SiteState& s) {
         Call("ini_open_from_string", {*Held::Text("")});
         s.value = Held(Struct("toString"));
         // Nothing is captured because ini_close takes no id: the ini built-ins work on one
         // current file, and closing it removes what the site is using.
         s.callback = [] { Call("ini_close"); };
     },
     [](SiteState& s) {
         s.text = Held::Text("v");
         // The struct is the key, while the same "v" serves as section and value, so toString runs
         // for one argument only.
         s.error = testvalues::ErrorOf([&] { Call("ini_write_string", {*s.text, *s.value, *s.text}); });
     },
     [](SiteState& s) { EXPECT_EQ(s.error, "Trying to write to undefined INI file"); }},
    {"IniFile::FindKey (ini_key_exists), toString closes the file", "the current ini file",
     [](SiteState& s) {
         s.text = Held::Text("[s]\nk=v\n");
         Call("ini_open_from_string", {*s.text});
         s.value = Held(Struct("toString"));
         s.callback = [] { Call("ini_close"); };
     },
     [](SiteState& s) {
         // The struct is both section and key, so its toString may run twice, and a second
         // ini_close then finds no open file.
         s.error = testvalues::ErrorOf([&] { Call("ini_key_exists", {*s.value, *s.value}); });
     },
     [](SiteState& s) { EXPECT_EQ(s.error, "Trying to read from undefined INI file"); }},

    // Arrays: range and index arguments, elements read as texts.
    {"arrays::ReadRange (array_reverse), valueOf shrinks", "the array's length and elements",
     [](SiteState& s) {
         s.array = Numbers({1, 2, 3, 4, 5, 6, 7, 8});
         s.value = Held(Struct("valueOf"));
         // valueOf empties the array and then answers 0 as the offset. The result must have length
         // 0, so the length has to be read after the argument and not kept at 8.
         s.callback = [&s] { Call("array_resize", {*s.array, Real(0)}); };
     },
     [](SiteState& s) { s.result = Call("array_reverse", {*s.array, *s.value}); },
     [](SiteState& s) { EXPECT_EQ(s.result.get()->arr->length, 0); }},
    {"array_set through a reference, valueOf grows the outer array", "the element the reference reaches",
     [](SiteState& s) {
         Held inner = Numbers({0});
         s.array = Call("array_create", {Real(1), *inner});
         // The third argument asks for a reference to element 0 instead of its value. In this row
         // the text field holds that reference and not a string.
         s.text = Call("array_get", {*s.array, Real(0), testvalues::Bool(1)});
         s.value = Held(Struct("valueOf"));
         // Growing from 1 to 1000 elements can move the outer array's storage, and with it the
         // element that the reference points to.
         s.callback = [&s] { Call("array_resize", {*s.array, Real(1000)}); };
     },
     [](SiteState& s) { Call("array_set", {*s.text, *s.value, Real(5)}); },
     [](SiteState& s) {
         // Reads the inner array back through the outer one, so the 5 counts only if it was
         // written where the grown array now keeps its element, at the index 0 that valueOf gave.
         Held row = Call("array_get", {*s.array, Real(0)});
         EXPECT_EQ(Number("array_get", {*row, Real(0)}), 5);
     }},
    {"F_ScriptExecuteExt (script_execute_ext), valueOf grows", "the array's elements",
     [](SiteState& s) {
         s.array = Numbers({1, 2, 3});
         s.value = Held(Struct("valueOf"));
         s.callback = [&s] { Call("array_resize", {*s.array, Real(1000)}); };
     },
     [](SiteState& s) {
         s.result = Call("script_execute_ext",
                         {Real(Function_FindBuiltin("string_concat")), *s.array, *s.value});
     },
     [](SiteState& s) {
         // The array held 1, 2, 3 and was grown to 1000 elements by the offset's valueOf. The
         // fourth character is a filler 0, so the elements passed on are those of the grown array.
         EXPECT_EQ(std::string(RValue_StringOrEmpty(s.result.get())).substr(0, 4), "1230");
     }},
    {"WeakRefAnyAlive (weak_ref_any_alive), valueOf shrinks", "the array's length",
     [](SiteState& s) {
         s.value = Held(Struct("valueOf"));
         // The same struct is the weak reference's target and the offset argument. s.value keeps
         // it alive, so the one element left after the shrink still refers to a live object.
         Held ref = Call("weak_ref_create", {*s.value});
         s.array = Call("array_create", {Real(4), *ref});
         s.callback = [&s] { Call("array_resize", {*s.array, Real(1)}); };
     },
     [](SiteState& s) { s.result = Call("weak_ref_any_alive", {*s.array, *s.value}); },
     [](SiteState& s) { EXPECT_EQ(RValue_GetKind(s.result.get()), RVK_BOOL) << "the one element left is alive"; }},
    {"ElementTexts (string_join_ext), toString replaces an element", "the element strings it borrows",
     [](SiteState& s) {
         s.array = Texts({"abc"});
         s.value = Held(Struct("toString"));
         Call("array_push", {*s.array, *s.value});
         // Element 0 has been read as "abc" by the time element 1's toString replaces it with 5.
         // The expected "abc," keeps the old text, and the struct adds nothing after the comma
         // because its toString answers a number.
         s.callback = [&s] { Call("array_set", {*s.array, Real(0), Real(5)}); };
     },
     [](SiteState& s) { s.result = Call("string_join_ext", {*Held::Text(","), *s.array}); },
     [](SiteState& s) { EXPECT_STREQ(RValue_StringOrEmpty(s.result.get()), "abc,"); }},
    {"ElementTexts (string_ext), toString shrinks", "the array's elements",
     [](SiteState& s) {
         s.array = Texts({"abc"});
         s.value = Held(Struct("toString"));
         Call("array_push", {*s.array, *s.value});
         // The second struct gives the site an element to read after the first toString has
         // emptied the array. Both placeholders must come out empty, leaving "abc".
         Call("array_push", {*s.array, *s.value});
         s.callback = [&s] { Call("array_resize", {*s.array, Real(0)}); };
     },
     [](SiteState& s) { s.result = Call("string_ext", {*Held::Text("{0}{1}{2}"), *s.array}); },
     [](SiteState& s) { EXPECT_STREQ(RValue_StringOrEmpty(s.result.get()), "abc"); }},
    {"tag_get_asset_ids, valueOf replaces the tags", "the tag strings it borrows",
     [](SiteState& s) {
         const char* tag = "one";
         // Tags one asset with "one", a tag the array also names. Without it the answer would be
         // empty whether the tags were read before or after valueOf emptied the array.
         TagManager_AddTags(0, 0, &tag, 1);
         s.array = Texts({"one", "two"});
         s.value = Held(Struct("valueOf"));
         s.callback = [&s] { Call("array_resize", {*s.array, Real(0)}); };
     },
     [](SiteState& s) { s.result = Call("tag_get_asset_ids", {*s.array, *s.value}); },
     [](SiteState& s) {
         EXPECT_EQ(s.result->arr->length, 0) << "the tags are read after the type";
         TagManager_Reset();
     }},
    {"arrays::Walk (array_map), the function shrinks", "the array and its range",
     [](SiteState& s) {
         s.array = Numbers({1, 2, 3, 4});
         s.value = Held(ScriptMethod(0));
         // The first call empties the array, yet the answer must have 4 elements, so its length
         // comes from the range taken before the walk and not from the array afterwards.
         s.callback = [&s] { Call("array_resize", {*s.array, Real(0)}); };
     },
     [](SiteState& s) { s.result = Call("array_map", {*s.array, *s.value}); },
     [](SiteState& s) { EXPECT_EQ(s.result.get()->arr->length, 4) << "one answer for the first element"; }},
    {"array_sort, the comparison grows", "copies of the elements",
     [](SiteState& s) {
         s.array = Numbers({3, 1, 2});
         s.value = Held(ScriptMethod(0));
         // Script 0 answers 0, so the elements compare as equal and their order is not checked.
         // What matters is that the sort, when it writes its copies back, leaves the length at
         // 300.
         s.callback = [&s] { Call("array_resize", {*s.array, Real(300)}); };
     },
     [](SiteState& s) { Call("array_sort", {*s.array, *s.value}); },
     [](SiteState& s) { EXPECT_EQ(Number("array_length", {*s.array}), 300); }},

    // Callbacks that replace their own arguments.
    {"string_foreach, the callback assigns its first parameter", "the character string it passes",
     [](SiteState& s) { s.value = Held(ScriptMethod(1)); },
     [](SiteState& s) { Call("string_foreach", {*Held::Text("ab"), *s.value}); }, [](SiteState&) {}},
    {"JS_CallSetter (JS_PutValue), the setter assigns its parameter", "the caller's value",
     [](SiteState& s) {
         // The setter is script 1, which stores 7 in its own parameter. If that parameter were the
         // caller's value itself, s.text would turn into 7 and its string would be released.
         s.value = Held(AccessorStruct(false));
         s.text = Held::Text("kept");
     },
     [](SiteState& s) { JS_PutValue(s.value->obj, s.text.get(), "m", false); },
     [](SiteState& s) {
         EXPECT_STREQ(RValue_StringOrEmpty(s.text.get()), "kept");
         // One reference means that s.text alone still holds the string: the setter's copy was
         // released once, neither leaked nor released twice.
         EXPECT_EQ(s.text->str->refCount, 1);
     }},

    {"VM_CallBuiltin (script_execute from compiled code), the script releases its arguments",
     "the caller's argument values",
     [](SiteState& s) { s.text = Held::Text("handed over"); },
     [](SiteState& s) {
         // Script 0 is named by its function id, the script base plus its index. This row sets no
         // callback, so the built-in does nothing and only the handling of the arguments is
         // tested.
         RValue script = Real(FUNCTION_ID_SCRIPT_BASE + 0);
         // Compiled code passes pointers to its own values, so what the callee does to an argument
         // is seen in s.text afterwards.
         RValue* args[] = {&script, s.text.get()};
         VM_CallBuiltin(nullptr, nullptr, s.result.get(), 2, Function_FindBuiltin("script_execute"), args);
     },
     [](SiteState& s) { EXPECT_EQ(RValue_GetKind(s.text.get()), RVK_UNDEFINED) << "the script's run released it"; }},

    // HTTP: the header map's texts and the body's bytes.
    {"HttpHeaders_ReadMap, toString destroys", "the header map's pairs, DsMutex",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         s.value = Held(Struct("toString"));
         Call("ds_map_add", {Real(s.id), *s.value, Real(1)});
         GrowMap(s.id, 8);
         // The check expects 9 headers, the struct pair plus the 8 from GrowMap, so the pairs must
         // be complete even though the map is destroyed while they are being turned into text.
         s.callback = [&s] {
             ExpectDsMutexFree();
             Call("ds_map_destroy", {Real(s.id)});
         };
     },
     [](SiteState& s) { s.result = Held(Real(static_cast<double>(HttpHeaders_ReadMap(s.id).size()))); },
     [](SiteState& s) { EXPECT_EQ(s.result.get()->val, 9); }},
    {"F_HttpRequest (http_request), toString destroys the body buffer", "the body buffer's bytes",
     [](SiteState& s) {
         s.id = static_cast<int32_t>(Number("ds_map_create"));
         s.value = Held(Struct("toString"));
         // The struct is a header key, so its toString runs while the headers are read, and that
         // is when the callback deletes the body buffer.
         Call("ds_map_add", {Real(s.id), *s.value, Real(1)});
         s.other = Buffer_Create(64, buffer_fixed, 1);
         Buffer_WriteBlockByIndex(s.other, "0123456789", 10);
         s.callback = [&s] { Call("buffer_delete", {Real(s.other)}); };
         // This starter refuses to start a thread, so the call goes through its argument handling
         // without a request being sent.
         HTTP_SetThreadStarter([](Thread*, ThreadFunction, void*) { return false; });
     },
     [](SiteState& s) {
         s.result = Call("http_request",
                         {*Held::Text("http://127.0.0.1:9/"), *Held::Text("PUT"), Real(s.id), Real(s.other)});
     },
     [](SiteState& s) {
         // Takes the refusing starter out again, since it is global and would otherwise stay in
         // place for later tests.
         HTTP_SetThreadStarter(nullptr);
         EXPECT_EQ(Buffer_GetFromIndex(s.other), nullptr);
     }},
};

class LibraryCallbackSites : public ::testing::Test, protected SaveArea {
  protected:
    void SetUp() override {
        SetUpSaveArea();
        // Empties the function table first, so the built-ins registered below do not join entries
        // left by an earlier test.
        Function_FreeTable();
        g_LoadedGame.newerLayout = true;
        Camera_InitFunctions();
        InitKVLFunctions();
        // This has to be registered before the test body loads the byte code, because script 0
        // calls the built-in by this name.
        Function_Add("test_site_callback", TestSiteCallback, 0);
        Script_SetRecordCall(Script_CallRecordMethod);
    }
    void TearDown() override {
        // Cleared before shutdown in case the row loop was left early: the SiteState would be gone
        // by now, and a script run during shutdown must not reach it.
        g_site = nullptr;
        Script_SetRecordCall(nullptr);
        // The runner is shut down while the function table still exists, and the table is freed
        // only afterwards.
        Runner_ShutDown();
        Function_FreeTable();
        TearDownSaveArea();
    }
};

TEST_F(LibraryCallbackSites, ScriptCallbacksThatDestroyOrGrowWhatASiteHoldsLeaveItSafe) {
    // Declared outside the loop so the scripts stay loaded for the whole table; the rows' methods
    // point at them.
    ByteCodeScripts scripts(kScripts);
    // An assertion and not an expectation, because without the scripts ScriptMethod would have
    // nothing to point at and the rows could not run.
    ASSERT_TRUE(scripts.Loaded());
    for (const LibrarySite& row : kSites) {
        SCOPED_TRACE(std::string(row.site) + " holding " + row.held);
        // A fresh state for each row, so ids, values and the callback do not carry over to the
        // next.
        SiteState state;
        // Set before setUp, because set-up calls built-ins too and the callback may be needed as
        // soon as it is assigned.
        g_site = &state;
        row.setUp(state);
        row.run(state);
        row.check(state);
        // Cleared while the state still exists, so a script run by the release of its values finds
        // no row to call into.
        g_site = nullptr;
    }
}

} // namespace
