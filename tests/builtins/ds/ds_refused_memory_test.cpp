// Memory refused at each allocation in turn: copies, text reads and sorts of the containers either
// give the container its whole new content or leave it as it was, and lose nothing.
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/root_set_edge.h"
#include "support/test_values.h"

#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;

namespace {

// The collector's world, so that the arrays the containers held are freed once the containers are: each
// run then ends holding the blocks it began with.
class DsRefusedMemory : public gctest::World {
  protected:
    void SetUp() override {
        gctest::World::SetUp();
        if (Function_FindBuiltin("ds_grid_sort") < 0) Function_Data_Structures_Init();
    }
    void TearDown() override {
        DS_FreeAll();
        gctest::World::TearDown();
    }
    // The containers destroyed, then what they held collected: a proxy is swept a pass after its
    // container lets it go, so two passes.
    static void FreeContainers() {
        DS_FreeAll();
        GC_FullCollect();
        GC_FullCollect();
    }
    // A container of the kind holding a number, a text and an array (its proxy's reason to be), or, for
    // a grid, a 2 x 2 grid of such cells; answers its id.
    double Filled(const std::string& kind, double first) {
        const double id = kind == "grid" ? CallBuiltinNumber("ds_grid_create", Reals({2, 2}))
                                         : CallBuiltinNumber(("ds_" + kind + "_create").c_str());
        Held text = Held::Text(kind == "grid" ? "cell" : "some text");
        Held array = testvalues::Numbers({first, 7});
        const RValue values[] = {Real(first), *text, *array};
        for (int i = 0; i < 3; ++i) {
            if (kind == "stack")
                CallBuiltin("ds_stack_push", {Real(id), values[i]});
            else if (kind == "queue")
                CallBuiltin("ds_queue_enqueue", {Real(id), values[i]});
            else if (kind == "list")
                CallBuiltin("ds_list_add", {Real(id), values[i]});
            else if (kind == "priority")
                CallBuiltin("ds_priority_add", {Real(id), values[i], Real(first - i)});
            else
                CallBuiltin("ds_grid_set", {Real(id), Real(i % 2), Real(i / 2), values[i]});
        }
        return id;
    }
    static std::string Written(const std::string& kind, double id) {
        const Held text = CallBuiltin(("ds_" + kind + "_write").c_str(), {Real(id)});
        return RValue_StringOrEmpty(text.get());
    }
};

TEST_F(DsRefusedMemory, CopiesReadsAndSortsAreWholeOrNothing) {
    struct Case {
        const char* kind;
        const char* operation; // copy, read or sort
    };
    const Case cases[] = {{"stack", "copy"},    {"queue", "copy"}, {"list", "copy"}, {"priority", "copy"},
                          {"grid", "copy"},     {"stack", "read"}, {"queue", "read"}, {"list", "read"},
                          {"priority", "read"}, {"grid", "read"},  {"list", "sort"}};
    for (const Case& c : cases) {
        const std::string kind = c.kind, operation = c.operation;
        const std::string name = "ds_" + kind + "_" + operation;
        const BuiltinFunctionPtr function = BuiltinByName(name.c_str());
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            double target = 0;
            std::string before, expected;
            Held sourceText;
            std::vector<RValue> args;
            RValue result = Real(0);
            const auto prepare = [&] {
                if (operation == "sort") {
                    target = CallBuiltinNumber("ds_list_create");
                    const double sorted = CallBuiltinNumber("ds_list_create");
                    for (double number : {5, 1, 4, 2, 3, 1, 6, 0, 2})
                        CallBuiltin("ds_list_add", {Real(target), Real(number)});
                    for (double number : {0, 1, 1, 2, 2, 3, 4, 5, 6})
                        CallBuiltin("ds_list_add", {Real(sorted), Real(number)});
                    before = Written(kind, target);
                    expected = Written(kind, sorted);
                    args = {Real(target), Real(1)};
                    return;
                }
                target = Filled(kind, 5);
                const double source = Filled(kind, 3);
                before = Written(kind, target);
                expected = Written(kind, source);
                if (operation == "read") {
                    sourceText = Held::Text(expected.c_str());
                    args = {Real(target), *sourceText};
                } else {
                    args = {Real(target), Real(source)};
                }
            };
            FreeContainers();
            prepare(); // the tables, the texts, the arguments and the call have their storage
            function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
            RValue_FreeAndSetUndefined(&result);
            sourceText = Held();
            FreeContainers();
            heapcountdown::EachRefusalFrom(
                prepare,
                [&] { function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()); },
                [&](const heapcountdown::Run& run) {
                    // A sort has a way that needs no scratch memory: it keeps the list only when it
                    // raised.
                    const bool kept = operation == "sort" ? run.ending != heapcountdown::Ending::Completed
                                                          : run.refused;
                    const std::string after = Written(kind, target);
                    EXPECT_TRUE(after == expected || (kept && after == before))
                        << name << " at request " << run.allowed << ": " << after;
                    RValue_FreeAndSetUndefined(&result);
                    sourceText = Held();
                    FreeContainers();
                },
                answer);
        }
    }
}

// A list's room refused on the way: an add of many values past two growths adds all or none, and a set
// past the end that stored nothing answers nothing.
TEST_F(DsRefusedMemory, ListAddsAndSetsPastTheEndAreWholeOrNone) {
    struct Case {
        const char* name;
        std::vector<double> values; // after the list's id
        const char* expected;       // the list's items after a whole call
    };
    std::vector<double> many(21, 7);
    many[0] = 16; // the position of ds_list_set_pre is one of the values too
    const Case cases[] = {{"ds_list_add", many, "0 1 2 3 4 5 6 7 8 9 16 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7"},
                          {"ds_list_set_pre", {16, 7}, "0 1 2 3 4 5 6 7 8 9 0 0 0 0 0 0 7"}};
    for (const Case& c : cases) {
        const BuiltinFunctionPtr function = BuiltinByName(c.name);
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            double list = 0;
            std::vector<RValue> args;
            RValue result = Real(0);
            const auto prepare = [&] {
                list = CallBuiltinNumber("ds_list_create");
                for (int32_t i = 0; i < 10; ++i)
                    CallBuiltin("ds_list_add", Reals({list, double(i)}));
                args = Reals({list});
                for (double value : c.values)
                    args.push_back(Real(value));
                RValue_SetUndefined(&result);
            };
            const auto items = [&] {
                std::string text;
                const int32_t count = static_cast<int32_t>(CallBuiltinNumber("ds_list_size", Reals({list})));
                for (int32_t i = 0; i < count; ++i)
                    text += (i > 0 ? " " : "") +
                            testvalues::TextOf(*CallBuiltin("ds_list_find_value", Reals({list, double(i)})));
                return text;
            };
            prepare();
            FreeContainers();
            heapcountdown::EachRefusalFrom(
                prepare,
                [&] { function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()); },
                [&](const heapcountdown::Run& run) {
                    const std::string after = items();
                    EXPECT_TRUE(after == c.expected || (run.refused && after == "0 1 2 3 4 5 6 7 8 9"))
                        << c.name << " at request " << run.allowed << ": " << after;
                    if (std::string(c.name) == "ds_list_set_pre" && after != c.expected) {
                        EXPECT_EQ(RValue_GetKind(&result), RVK_UNDEFINED)
                            << "a set that stored nothing answers nothing, at request " << run.allowed;
                    }
                    RValue_FreeAndSetUndefined(&result);
                    FreeContainers();
                },
                answer);
        }
    }
}

// Memory refused at each request of a store into a map, answered with null or raised: the map (or the
// array a listing fills) takes its whole new content, or stays as it was and the call raises; no call
// answers success for a pair it dropped.
TEST_F(DsRefusedMemory, MapStoresAreWholeOrRaised) {
    const char* const names[] = {"ds_map_add",          "ds_map_set",          "ds_map_set_pre",
                                 "ds_map_set_post",     "ds_map_replace",      "ds_map_add_list",
                                 "ds_map_add_map",      "ds_map_replace_list", "ds_map_replace_map",
                                 "ds_map_keys_to_array", "ds_map_values_to_array"};
    for (const char* name : names) {
        const std::string operation = name;
        const bool listing = operation.find("_to_array") != std::string::npos;
        const BuiltinFunctionPtr function = BuiltinByName(name);
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            double map = 0;
            Held key, array;
            std::vector<RValue> args;
            RValue result = Real(0);
            const auto contents = [&] {
                return listing ? testvalues::TextOf(*array) : Written("map", map);
            };
            const auto prepare = [&] {
                result = Real(0);
                map = CallBuiltinNumber("ds_map_create");
                CallBuiltin("ds_map_add", {Real(map), *Held::Text("a").get(), Real(1)});
                key = Held::Text("key");
                array = testvalues::Numbers({9});
                double value = 7;
                if (operation.ends_with("_list")) value = CallBuiltinNumber("ds_list_create");
                if (operation.ends_with("_map")) value = CallBuiltinNumber("ds_map_create");
                args = listing ? std::vector<RValue>{Real(map), *array} : std::vector<RValue>{Real(map), *key, Real(value)};
            };
            FreeContainers();
            prepare();
            const std::string before = contents();
            function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
            const std::string expected = contents();
            const std::string answered = testvalues::TextOf(result);
            RValue_FreeAndSetUndefined(&result);
            key = Held();
            array = Held();
            FreeContainers();
            heapcountdown::EachRefusalFrom(
                prepare,
                [&] { function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()); },
                [&](const heapcountdown::Run& run) {
                    const std::string after = contents();
                    if (run.ending == heapcountdown::Ending::Completed) {
                        EXPECT_EQ(after, expected) << name << " at request " << run.allowed;
                        EXPECT_EQ(testvalues::TextOf(result), answered) << name << " at request " << run.allowed;
                    } else {
                        EXPECT_TRUE(after == before || after == expected)
                            << name << " at request " << run.allowed << ": " << after;
                    }
                    RValue_FreeAndSetUndefined(&result);
                    key = Held();
                    array = Held();
                    FreeContainers();
                },
                answer);
        }
    }
}

// The text form of a container written while memory is refused at each request, raising: the text the
// container wrote is freed whether or not the answer's copy of it is made.
TEST_F(DsRefusedMemory, AWrittenTextIsFreedWhenItsAnswerIsRefused) {
    for (const char* kind : {"list", "map"}) {
        const BuiltinFunctionPtr write = BuiltinByName(("ds_" + std::string(kind) + "_write").c_str());
        double id = 0;
        RValue result = Real(0);
        const auto prepare = [&] {
            id = CallBuiltinNumber(("ds_" + std::string(kind) + "_create").c_str());
            Held text = Held::Text(std::string(4000, 'w').c_str());
            if (std::string(kind) == "list")
                CallBuiltin("ds_list_add", {Real(id), *text});
            else
                CallBuiltin("ds_map_add", {Real(id), *text, *text});
        };
        const auto call = [&] {
            RValue args[] = {Real(id)};
            write(&result, nullptr, nullptr, 1, args);
        };
        // What the first write makes once and keeps (the tables' room) is made first.
        FreeContainers();
        prepare();
        call();
        RValue_FreeAndSetUndefined(&result);
        FreeContainers();
        heapcountdown::EachRefusalFrom(
            prepare, call,
            [&](const heapcountdown::Run&) {
                RValue_FreeAndSetUndefined(&result);
                FreeContainers();
            },
            heapcountdown::Answer::ScriptError);
    }
}

// Memory refused at each request of ds_map_read (of a current text with nested arrays, and of a legacy
// text) and of ds_map_copy, answered with null or raised: the map takes its whole new content, or stays
// as it was, nested map included, and the call raises; no call answers success for a content it dropped.
TEST_F(DsRefusedMemory, MapReadsAndCopiesAreWholeOrRaised) {
    struct Case {
        const char* name;
        const char* text; // the legacy text read, or null for the source map's own text (or the map copied)
    };
    const Case cases[] = {{"ds_map_read", nullptr}, {"ds_map_read", "1:6162:3FF8000000000000,3:6364:6566"},
                          {"ds_map_copy", nullptr}};
    // A map of a number, a text, an array holding an array and a text, and (when nested is given) a
    // marked nested map; answers its id.
    const auto filled = [](double first, const char* text, double* nested) {
        const double map = CallBuiltinNumber("ds_map_create");
        Held inner = testvalues::Numbers({first + 1, first + 2});
        Held array = testvalues::Numbers({first, 0});
        EXPECT_TRUE(RValue_ArraySetValue(array.get(), inner.get(), nullptr, 1));
        EXPECT_TRUE(RValue_ArraySetValue(array.get(), Held::Text(text).get(), nullptr, 2));
        CallBuiltin("ds_map_add", {Real(map), *Held::Text("n"), Real(first)});
        CallBuiltin("ds_map_add", {Real(map), *Held::Text("t"), *Held::Text(text)});
        CallBuiltin("ds_map_add", {Real(map), *Held::Text("a"), *array});
        if (nested != nullptr) {
            *nested = CallBuiltinNumber("ds_map_create");
            CallBuiltin("ds_map_add_map", {Real(map), *Held::Text("m"), Real(*nested)});
        }
        return map;
    };
    for (const Case& c : cases) {
        const bool copy = std::string(c.name) == "ds_map_copy";
        const BuiltinFunctionPtr function = BuiltinByName(c.name);
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            double target = 0, nested = 0;
            std::string before, expected;
            Held sourceText;
            std::vector<RValue> args;
            RValue result{};
            const auto prepare = [&] {
                target = filled(5, "some text", &nested);
                const double source = filled(3, "other text", nullptr);
                before = Written("map", target);
                sourceText = Held::Text(c.text != nullptr ? c.text : Written("map", source).c_str());
                args = {Real(target), copy ? Real(source) : *sourceText};
            };
            const auto call = [&] {
                function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
            };
            const auto release = [&] {
                RValue_FreeAndSetUndefined(&result);
                sourceText = Held();
                FreeContainers();
            };
            FreeContainers();
            prepare(); // the tables, the texts, the arguments and the call have their storage
            call();
            expected = Written("map", target);
            ASSERT_NE(expected, before) << c.name;
            release();
            heapcountdown::EachRefusalFrom(
                prepare, call,
                [&](const heapcountdown::Run& run) {
                    const std::string after = Written("map", target);
                    const bool asBefore = after == before;
                    EXPECT_TRUE(asBefore || after == expected)
                        << c.name << " at request " << run.allowed << ": " << after;
                    if (asBefore) {
                        EXPECT_NE(run.ending, heapcountdown::Ending::Completed)
                            << c.name << " at request " << run.allowed << ": a refusal not reported";
                    }
                    // A read that fills the map lets its old nested map go; one that does not keeps it.
                    EXPECT_EQ(DS_GetMap(static_cast<int32_t>(nested)) != nullptr, copy || asBefore)
                        << c.name << " at request " << run.allowed;
                    release();
                },
                answer);
        }
    }
}

// Memory refused at each request of a map made from pairs (the answer of the built-ins that describe a
// listener, a recorder, a keyframe or a slot), answered with null or raised: the call answers a map
// holding every pair or no map at all, and keeps no map that nothing names.
TEST_F(DsRefusedMemory, AMapFromPairsIsWholeOrNone) {
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t id = -1;
        const auto call = [&] {
            id = -1;
            id = DsMap_CreateFromPairs(3, "name", 0.0, "a name long enough to be copied", "index", 2.0, nullptr,
                                       "channels", 0.0, nullptr);
        };
        // Once in full first: the tables' first growth stays.
        call();
        FreeContainers();
        heapcountdown::EachRefusal(
            call,
            [&](const heapcountdown::Run& run) {
                // Muted, the refusal is answered with -1, never with std::bad_alloc.
                if (answer == heapcountdown::Answer::Null) {
                    EXPECT_NE(run.ending, heapcountdown::Ending::BadAlloc) << "at request " << run.allowed;
                }
                if (id >= 0) {
                    EXPECT_EQ(CallBuiltinNumber("ds_map_size", Reals({double(id)})), 3)
                        << "at request " << run.allowed;
                } else {
                    EXPECT_TRUE(run.refused) << "no map without a refusal";
                }
                FreeContainers();
            },
            answer);
    }
}

} // namespace

namespace {

// An insert, or a set past the end, of a value the list needs its proxy for: a refusal of the proxy
// leaves the items where they were, none moved over and none counted past the end.
TEST_F(DsRefusedMemory, AListInsertOrSetThatNeedsItsProxyIsWholeOrNone) {
    for (const char* name : {"ds_list_insert", "ds_list_set"}) {
        SCOPED_TRACE(name);
        const double list = CallBuiltinNumber("ds_list_create");
        for (int32_t i = 0; i < 3; ++i)
            CallBuiltin("ds_list_add", Reals({list, double(i)}));
        QXObjectBase* stored = gctest::NewStruct();
        gctest::Store(global, 1, stored);
        const RValue value = gctest::ObjectValue(stored);
        const bool finished = heapcountdown::EachSingleRefusal(
            [&] {
                // A store refused raises where the list says so: a refusal all the same.
                try {
                    CallBuiltin(name, {Real(list), Real(std::string(name) == "ds_list_set" ? 5 : 1), value});
                } catch (const QXKVLException&) {
                    throw std::bad_alloc();
                }
            },
            [&](bool threw) {
                if (!threw) return;
                std::string items;
                const auto count = static_cast<int32_t>(CallBuiltinNumber("ds_list_size", Reals({list})));
                for (int32_t i = 0; i < count; ++i)
                    items += (i > 0 ? " " : "") +
                             testvalues::TextOf(*CallBuiltin("ds_list_find_value", Reals({list, double(i)})));
                EXPECT_EQ(items, "0 1 2") << "a refused store changed the list";
            });
        EXPECT_TRUE(finished);
        EXPECT_EQ(CallBuiltinNumber("ds_list_size", Reals({list})), std::string(name) == "ds_list_set" ? 6 : 4);
        CallBuiltin("ds_list_destroy", Reals({list}));
        gctest::Store(global, 1, nullptr);
    }
}

// A container's proxy the root set cannot keep is not made, and with it the value that needed it is not
// stored, nor a place for it (a map's key): a proxy a container has is kept, and whatever the container
// holds survives a collection.
TEST_F(DsRefusedMemory, AValueWhoseProxyTheRootSetCannotKeepIsNotStored) {
    struct Case {
        const char* kind;
        const char* store;
    };
    for (const Case& c : {Case{"list", "ds_list_add"}, Case{"stack", "ds_stack_push"},
                          Case{"queue", "ds_queue_enqueue"}, Case{"map", "ds_map_add"}}) {
        SCOPED_TRACE(c.kind);
        const std::string kind = c.kind;
        const double id = CallBuiltinNumber(("ds_" + kind + "_create").c_str());
        // The stored struct kept by the global object: only the container's hold on it is in question.
        QXObjectBase* stored = gctest::NewStruct();
        gctest::Store(global, 1, stored);
        const RValue value = gctest::ObjectValue(stored);
        // Each run up to the one whose refusal is the set's growth fails before it: the set stays at its edge.
        const gctest::RootSetEdge edge;
        const bool finished = heapcountdown::EachSingleRefusal(
            [&] {
                // A store refused raises where its container says so: a refusal all the same.
                try {
                    if (kind == "map")
                        CallBuiltin(c.store, {Real(id), Real(1), value});
                    else
                        CallBuiltin(c.store, {Real(id), value});
                } catch (const QXKVLException&) {
                    throw std::bad_alloc();
                }
            },
            [&](bool threw) {
                if (threw) {
                    EXPECT_EQ(CallBuiltinNumber(("ds_" + kind + "_size").c_str(), {Real(id)}), 0)
                        << "a store that failed left an entry";
                }
                const auto index = static_cast<int32_t>(id);
                DS_GCProxy* proxy = kind == "list"    ? DS_ListTable.Get(index)->proxy
                                    : kind == "stack" ? DS_StackTable.Get(index)->proxy
                                    : kind == "queue" ? DS_QueueTable.Get(index)->proxy
                                                      : DS_MapTable.Get(index)->proxy;
                if (proxy != nullptr) {
                    EXPECT_NE(GC_GetRootContainer()->kept->Find(proxy), nullptr) << "a proxy not kept";
                }
                GC_FullCollect();
                GC_FullCollect();
                CallBuiltin(("ds_" + kind + "_clear").c_str(), {Real(id)});
            });
        EXPECT_TRUE(finished);
        CallBuiltin(("ds_" + kind + "_destroy").c_str(), {Real(id)});
    }
}

} // namespace
