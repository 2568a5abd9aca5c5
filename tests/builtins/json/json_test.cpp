// JSON conversion, pinned to Debian's json-c: the text json_encode and json_stringify print, and what
// json_decode and json_parse make of a text.
#include "base/jobs/off_path.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_value.h"
#include "builtins/json/json_ds.h"
#include "builtins/json/json_release.h"
#include "builtins/json/json_value.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "support/collector_root.h"
#include "support/ds_world.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <json-c/json.h>

#include <cmath>
#include <set>
#include <string>

using testvalues::Held;
using testvalues::Real;
using testvalues::TextOf;

namespace {

// Each test starts a world of its own: member names numbered afresh (the slot-map order of parsed
// structs follows those numbers) and a root container, so that the shared struct prototypes are built
// for it whatever collections earlier tests ran.
class Json : public DsWorld {
  protected:
    void SetUp() override {
        DsWorld::SetUp();
        Code_Variable_FreeTables();
        testroots::InstallCollectorRoot();
    }
    void TearDown() override {
        DsWorld::TearDown();
        testroots::RemoveCollectorRoot();
        Code_Variable_FreeTables();
    }
    // A new map through the built-ins, with pairs added by ds_map_add.
    int32_t NewMap() { return static_cast<int32_t>(CallBuiltinNumber("ds_map_create")); }
    std::string Encode(int32_t map) { return TextResult("json_encode", {Real(map)}); }
    std::string Stringify(const RValue& value) { return TextResult("json_stringify", {value}); }
    int32_t Decode(const char* text) {
        return static_cast<int32_t>(CallBuiltinNumber("json_decode", {Text(text)}));
    }
    Held Parse(const char* text) { return CallBuiltin("json_parse", {Text(text)}); }
    // The value under key in a map (marks kept), or undefined.
    RValue Member(int32_t map, const char* key) {
        const DsPair* pair = DS_MapTable.Get(map)->Find(Held::Text(key).get());
        return pair != nullptr ? pair->value : testvalues::Make(RVK_UNDEFINED);
    }
    static RValue NewStruct() {
        RValue value = testvalues::Make(RVK_UNDEFINED);
        JS_NewObject(&value);
        return value;
    }
};

} // namespace

TEST_F(Json, MapsEncodeInThePlainAndPrettyForms) {
    const int32_t map = NewMap();
    CallBuiltin("ds_map_add", {Real(map), Text("a"), Real(1)});
    EXPECT_EQ(Encode(map), "{\"a\":1.0}");
    CallBuiltin("ds_map_add", {Real(map), Text("b"), Text("x/\"y\"\n")});
    EXPECT_EQ(TextResult("json_encode", {Real(map), testvalues::Bool(1)}),
              "{\n  \"b\":\"x\\/\\\"y\\\"\\n\",\n  \"a\":1.0\n}")
        << "pairs in the map's bucket order";

    // Keys 1 and "1" name one member, holding the value of the later pair in iteration order.
    const int32_t keys = NewMap();
    CallBuiltin("ds_map_add", {Real(keys), Real(1), Text("number")});
    CallBuiltin("ds_map_add", {Real(keys), Text("1"), Text("text")});
    CallBuiltin("ds_map_add", {Real(keys), Real(0.1), Real(0.1)});
    const std::string text = Encode(keys);
    EXPECT_EQ(text.find("\"1\""), text.rfind("\"1\"")) << text;
    EXPECT_NE(text.find("\"0.10\":0.10000000000000001"), std::string::npos) << text;
    EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(keys)}), 3);

    Held none = CallBuiltin("json_encode", {Real(99)});
    EXPECT_EQ(RValue_GetKind(none.get()), RVK_STRING);
    EXPECT_EQ(none->str->text, nullptr) << "no map: a string without text";
}

TEST_F(Json, DecodedArraysAreMarkedListsAndEncodeBack) {
    const int32_t map = Decode("[1, 2]");
    ASSERT_GE(map, 0);
    const RValue list = Member(map, "default");
    EXPECT_EQ(list.kind, RVK_NUMBER | DS_MARK_LIST);
    const CDS_List* items = DS_ListTable.Get(static_cast<int32_t>(list.val));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->count, 2);
    EXPECT_EQ(Encode(map), "{\"default\":[1.0,2.0]}") << "integers were read as numbers";

    const int32_t hello = Decode("hello");
    EXPECT_EQ(TextOf(Member(hello, "default")), "hello");
    EXPECT_EQ(Decode("{\"a\":}"), -1);
    EXPECT_EQ(TextOf(Member(Decode(""), "default")), "") << "an empty text decodes to an empty string";
    const int32_t bom = Decode("\xEF\xBB\xBF  {\"k\": true, \"n\": null}  ");
    EXPECT_EQ(Member(bom, "k").val, 1);
    EXPECT_EQ(Member(bom, "n").kind, RVK_PTR) << "JSON null is a null pointer in a map";
    EXPECT_EQ(Encode(bom), "{\"n\":null,\"k\":1.0}");

    // Nested containers take their ids before their holder; clearing the holder destroys them.
    const int32_t outer = Decode("{\"inner\": {\"list\": [null, {\"z\": 1}]}}");
    const RValue inner = Member(outer, "inner");
    EXPECT_EQ(inner.kind, RVK_NUMBER | DS_MARK_MAP);
    EXPECT_LT(inner.val, outer);
    const RValue nested = Member(static_cast<int32_t>(inner.val), "list");
    const CDS_List* nestedList = DS_ListTable.Get(static_cast<int32_t>(nested.val));
    ASSERT_NE(nestedList, nullptr);
    EXPECT_EQ(nestedList->items[0].kind, RVK_UNDEFINED) << "JSON null is undefined in a list";
    EXPECT_EQ(nestedList->items[1].kind, RVK_NUMBER | DS_MARK_MAP);
    CallBuiltin("ds_map_destroy", {Real(outer)});
    EXPECT_FALSE(DS_Exists(static_cast<int32_t>(inner.val), DS_KIND_MAP));
    EXPECT_FALSE(DS_Exists(static_cast<int32_t>(nested.val), DS_KIND_LIST));
}

TEST_F(Json, NumbersBeyondThirtyTwoBitsAndTheSpecialTokens) {
    EXPECT_EQ(Member(Decode("{\"n\": 5000000000}"), "n").val, 2147483647);
    EXPECT_EQ(Parse("5000000000")->val, 2147483647);
    EXPECT_EQ(Stringify(Real(5000000000.0)), "5000000000.0");
    EXPECT_EQ(Stringify(testvalues::Int64(5000000001)), "5000000001.0");
    EXPECT_EQ(Stringify(testvalues::Int64(7)), "7");

    const int64_t big = (int64_t{1} << 60) + 1;
    EXPECT_EQ(Stringify(testvalues::Int64(big)), "\"@i64@1000000000000001$i64$\"");
    Held back = Parse("\"@i64@1000000000000001$i64$\"");
    EXPECT_EQ(back->kind, RVK_INT64);
    EXPECT_EQ(back->v64, big);
    EXPECT_EQ(TextOf(*Parse("\"@i64@12\"")), "@i64@12") << "too short for a token";
    // Digits are read as a hexadecimal scan reads them; digits past 64 bits leave the text a string.
    EXPECT_EQ(Parse("\"@i64@0000ffffffffffffffff$i64$\"")->v64, -1);
    EXPECT_EQ(Parse("\"@i64@0x10$i64$\"")->v64, 16);
    EXPECT_EQ(TextOf(*Parse("\"@i64@1ffffffffffffffff$i64$\"")), "@i64@1ffffffffffffffff$i64$");

    EXPECT_EQ(Stringify(Real(std::nan(""))), "\"@@nan$$\"");
    EXPECT_TRUE(std::isnan(Parse("\"@@nan$$\"")->val));
    EXPECT_EQ(Stringify(Real(-INFINITY)), "\"@@-infinity$$\"");
    EXPECT_EQ(Parse("\"@@infinity$$\"")->val, INFINITY);

    // A number argument decodes as its text with two decimals, however long that text is.
    const int32_t five = static_cast<int32_t>(CallBuiltinNumber("json_decode", {Real(5)}));
    EXPECT_EQ(TextOf(Member(five, "default")), "5.00");
    const int32_t huge = static_cast<int32_t>(CallBuiltinNumber("json_decode", {Real(1e300)}));
    EXPECT_EQ(TextOf(Member(huge, "default")).size(), 304u);
}

TEST_F(Json, StructsAndArraysStringifyAndParseBack) {
    RValue object = NewStruct();
    object.obj->AddRValue("name", Held::Text("ram").get(), 7);
    RValue array = testvalues::Make(RVK_UNDEFINED);
    const RValue undefined = testvalues::Make(RVK_UNDEFINED);
    EXPECT_TRUE(RValue_ArraySetValue(&array, &undefined, nullptr, 1));
    object.obj->AddRValue("list", &array, 7);
    object.obj->AddRValue("me", &object, 7);
    RValue_FreeAndSetUndefined(&array);
    EXPECT_EQ(Stringify(object), "{\"name\":\"ram\",\"list\":[0.0,null],\"me\":null}")
        << "a struct holding itself writes null there";

    Held parsed = Parse("{\"a\": [1, null, {\"b\": false}], \"s\": \"t\"}");
    ASSERT_EQ(parsed->kind, RVK_OBJECT);
    EXPECT_STREQ(parsed->obj->className, "___struct___");
    const RValue* a = parsed->obj->FindVariable("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(TextOf(*a), "[ 1,null,{ b : 0 } ]");
    EXPECT_EQ(RValue_ArrayGetItem(a, 1)->kind, RVK_PTR) << "JSON null is a null pointer";
    EXPECT_EQ(Stringify(*parsed), "{\"s\":\"t\",\"a\":[1.0,null,{\"b\":0.0}]}") << "in slot-map order";
}

// A member held by an accessor is written as what its getter answers, with the struct as self.
void JsonAnswerTwelve(QXObjectBase*, QXObjectBase*, RValue* result, int32_t, RValue*) {
    RValue_SetReal(result, 12);
}

TEST_F(Json, AccessorMembersStringifyAsTheirGettersAnswer) {
    RValue object = NewStruct();
    RValue property = testvalues::Make(RVK_OBJECT);
    property.obj = RValue_NewPropertyAccessor(nullptr, JsonAnswerTwelve, nullptr);
    object.obj->AddRValue("size", &property, 7);
    EXPECT_EQ(Stringify(object), "{\"size\":12.0}");
}

TEST_F(Json, ParseAndStringifyErrors) {
    EXPECT_EQ(testvalues::ErrorOf([&] { Parse("null"); }), "JSON parse error");
    EXPECT_EQ(testvalues::ErrorOf([&] { Parse("{"); }), "JSON parse error");
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("json_parse", {Real(1)}); }),
              "json_parse : expects a string argument");
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("json_stringify"); }),
              "json_stringify expects a parameter");
    EXPECT_EQ(testvalues::ErrorOf([&] { Parse(""); }), "JSON parse error");
    Held noText;
    RValue_SetString(noText.get(), nullptr);
    EXPECT_EQ(CallBuiltin("json_parse", {*noText})->kind, RVK_UNDEFINED) << "a string without text";
}

// A map's text whose copy is refused at any request, the refusal raised: the tree printed for it is put
// all the same (the leak checker sees any left), and the text is the map's or stays as it was; so for
// json_encode.
TEST_F(Json, AMapTextRefusedMemoryPutsItsTree) {
    const int32_t map = NewMap();
    EXPECT_TRUE(DS_MapTable.Get(map)->AddPair("key", 1, nullptr));
    char* text = nullptr;
    heapcountdown::EachRefusal([&] { EXPECT_TRUE(DsMap_ToJsonText(map, &text)); },
                               [&](const heapcountdown::Run& run) {
                                   if (!run.refused) {
                                       EXPECT_STREQ(text, "{ \"key\": 1.0 }");
                                   }
                                   MemoryManager_Free(text);
                                   text = nullptr;
                               },
                               heapcountdown::Answer::ScriptError);
    const BuiltinFunctionPtr encode = BuiltinByName("json_encode");
    RValue args[] = {Real(map)};
    Held encoded;
    heapcountdown::EachRefusal([&] { encode(encoded.get(), nullptr, nullptr, 1, args); },
                               [&](const heapcountdown::Run& run) {
                                   if (!run.refused) {
                                       EXPECT_EQ(RValue_StringOrEmpty(encoded.get()), std::string("{\"key\":1.0}"));
                                   }
                                   RValue_FreeAndSetUndefined(encoded.get());
                                   Json_AwaitReleases();
                               },
                               heapcountdown::Answer::ScriptError);
}

// A map of texts encoded while memory is refused at any request: a text's node whose record cannot be
// held to the end of the conversion is put with the rest of the tree (the leak checker sees any left).
// Fifteen pairs and the first text take 31 places of the first block of held copies: holding the second
// text makes the next block.
TEST_F(Json, AnEncodeRefusedWhileHoldingATextPutsItsNode) {
    const int32_t map = NewMap();
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_TRUE(DS_MapTable.Get(map)->AddPair(std::to_string(i).c_str(), 0, "text"));
    const BuiltinFunctionPtr encode = BuiltinByName("json_encode");
    RValue args[] = {Real(map)};
    Held encoded;
    heapcountdown::EachRefusal([&] { encode(encoded.get(), nullptr, nullptr, 1, args); },
                               [&](const heapcountdown::Run&) {
                                   RValue_FreeAndSetUndefined(encoded.get());
                                   Json_AwaitReleases();
                               },
                               heapcountdown::Answer::ScriptError);
}

// A text decoded into maps whose memory is refused at any request: the parsed tree is put all the same
// (the leak checker sees any left), and a decode that completes answers its map.
TEST_F(Json, ADecodeRefusedMemoryPutsItsTree) {
    const BuiltinFunctionPtr decode = BuiltinByName("json_decode");
    Held source = Held::Text("{\"a\":[1,2],\"b\":\"c\"}");
    Held decoded;
    // The first map grows the table, which stays.
    DsMap_DeleteIndex(Decode("{}"));
    heapcountdown::EachRefusal([&] { decode(decoded.get(), nullptr, nullptr, 1, source.get()); },
                               [&](const heapcountdown::Run& run) {
                                   if (!run.refused) {
                                       EXPECT_EQ(TextOf(Member(static_cast<int32_t>(decoded.get()->val), "b")), "c");
                                       DsMap_DeleteIndex(static_cast<int32_t>(decoded.get()->val));
                                   }
                                   RValue_FreeAndSetUndefined(decoded.get());
                                   Json_AwaitReleases();
                               },
                               heapcountdown::Answer::ScriptError);
}

// A map read from its JSON text (the secure forms' payload), new or into a live map, refused memory at
// any request, muted or raised: the parsed tree is put all the same (the leak checker sees any left); a
// new map that memory was refused for, a part of it left out, is not answered, and nothing of it is kept.
TEST_F(Json, AMapReadFromItsTextRefusedMemoryPutsItsTreeAndKeepsNoPart) {
    const char* text = "{\"a\": [1, 2, \"x\"], \"b\": {\"c\": \"a text past the shared length\"}}";
    // What the first read makes once and keeps is made first.
    DsMap_DeleteIndex(DsMap_FromJsonText(text, -1));
    const int32_t live = NewMap();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        for (const int32_t into : {-1, live}) {
            int32_t map = -1;
            heapcountdown::EachRefusal([&] { map = DsMap_FromJsonText(text, into); },
                                       [&](const heapcountdown::Run& run) {
                                           if (into < 0) {
                                               EXPECT_EQ(map >= 0, !run.refused);
                                           }
                                           if (map >= 0) DsMap_DeleteIndex(map);
                                           map = -1;
                                           DS_MapTable.Get(live)->Clear();
                                       },
                                       answer);
        }
    DsMap_DeleteIndex(live);
}

// A decode refused memory at any request, muted or raised: the tree parsed for it is put all the same
// (the leak checker sees any left), and no map but the one it answers is kept, which is whole.
TEST_F(Json, ADecodeRefusedMemoryMutedOrRaisedKeepsNoOtherMap) {
    Held text = Held::Text("{\"a\": [1, \"two\"], \"b\": {\"c\": \"d\"}, \"e\": \"a text longer than the shared "
                           "ones\", \"f\": \"@@infinity$$\", \"@g\": \"@at\", \"g\": [{\"h\": 1}]}");
    const BuiltinFunctionPtr decode = BuiltinByName("json_decode");
    // What the first decode makes once and keeps (the tokener, the containers' lock, the tables' room)
    // is made first.
    const int32_t first = static_cast<int32_t>(RValue_ToReal(CallBuiltin("json_decode", {*text.get()}).get()));
    const std::string whole = Encode(first);
    CallBuiltin("ds_map_destroy", {Real(first)});
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        Held decoded;
        heapcountdown::EachRefusal([&] { decode(decoded.get(), nullptr, nullptr, 1, text.get()); },
                                   [&](const heapcountdown::Run& run) {
                                       const double map = RValue_GetKind(decoded.get()) == RVK_NUMBER
                                                              ? RValue_ToReal(decoded.get())
                                                              : -1;
                                       if (!run.refused) {
                                           EXPECT_GE(map, 0);
                                       }
                                       if (run.ending != heapcountdown::Ending::Completed) {
                                           EXPECT_EQ(map, -1);
                                       }
                                       if (map >= 0) {
                                           EXPECT_EQ(Encode(static_cast<int32_t>(map)), whole)
                                               << "refused from request " << run.allowed;
                                           CallBuiltin("ds_map_destroy", {Real(map)});
                                       }
                                       decoded = Held();
                                   },
                                   answer);
    }
}

// A text parsed into script values whose memory is refused at any request, the refusal raised, keeps
// no value it made: each is held while it is made and stored.
TEST_F(Json, AParseRefusedMemoryKeepsNoValue) {
    Held text = Held::Text("{\"a\": [\"one text\", \"another text\"], \"b\": {\"c\": \"a third text\"}}");
    const BuiltinFunctionPtr parse = BuiltinByName("json_parse");
    // What the first parse makes once and keeps (names, prototypes) is made first.
    CallBuiltin("json_parse", {*text.get()});
    GC_FullCollect();
    GC_FullCollect();
    Held parsed;
    heapcountdown::EachRefusal([&] { parse(parsed.get(), nullptr, nullptr, 1, text.get()); },
                               [&](const heapcountdown::Run&) {
                                   parsed = Held();
                                   // The structs are the collector's; the second collection drains what
                                   // the first handed over.
                                   GC_FullCollect();
                                   GC_FullCollect();
                               },
                               heapcountdown::Answer::ScriptError);
}

TEST_F(Json, MarkedIdsThatNameNothingAndTheTextEntryPoints) {
    const int32_t map = NewMap();
    CDS_Map* container = DS_MapTable.Get(map);
    RValue negative = Real(-1);
    negative.kind |= DS_MARK_MAP;
    RValue missing = Real(40);
    missing.kind |= DS_MARK_LIST;
    EXPECT_TRUE(container->Add(Held::Text("negative").get(), &negative));
    EXPECT_TRUE(container->Add(Held::Text("missing").get(), &missing));
    EXPECT_EQ(Encode(map), "{\"missing\":null,\"negative\":null}");

    char* text = nullptr;
    ASSERT_TRUE(DsMap_ToJsonText(map, &text));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "{ \"missing\": null, \"negative\": null }");
    EXPECT_TRUE(DsMap_ToJsonText(99, &text));
    EXPECT_STREQ(text, "{ \"missing\": null, \"negative\": null }") << "no map: the text stays";
    MemoryManager_Free(text);

    EXPECT_EQ(DsMap_FromJsonText("{\"x\": 1, \"negative\": 2}", map), -1);
    EXPECT_EQ(container->Count(), 3) << "present keys keep their values";
    EXPECT_EQ(Member(map, "negative").kind, RVK_NUMBER | DS_MARK_MAP);
    EXPECT_EQ(DsMap_FromJsonText("{\"x\": 1}", 77), -1) << "no such map";
    EXPECT_EQ(DsMap_FromJsonText("[1]", -1), -1) << "not an object";
    EXPECT_EQ(DsMap_FromJsonText("{", -1), -1);
    const int32_t fresh = DsMap_FromJsonText("{\"y\": \"z\"}", -1);
    EXPECT_EQ(TextOf(Member(fresh, "y")), "z");
}

// Texts repeated within a document share one string record across its maps and lists; each holder
// keeps its own count, so destroying one leaves the others their texts.
TEST_F(Json, TextsRepeatedInADocumentOutliveAnyOneHolder) {
    const std::string longText(40, 'w');
    const std::string document = "{\"list\": [{\"k\": \"same\", \"long\": \"" + longText +
                                 "\"}, {\"k\": \"same\", \"long\": \"" + longText +
                                 "\", \"nan\": \"@@nan$$\", \"cut\": \"a\\u0000b\"}], \"k\": \"same\"}";
    const int32_t map = Decode(document.c_str());
    ASSERT_GE(map, 0);
    const CDS_List* list = DS_ListTable.Get(static_cast<int32_t>(Member(map, "list").val));
    ASSERT_NE(list, nullptr);
    const auto first = static_cast<int32_t>(list->items[0].val);
    const auto second = static_cast<int32_t>(list->items[1].val);
    EXPECT_EQ(Member(first, "k").str, Member(map, "k").str) << "one record for a short text";
    EXPECT_TRUE(std::isnan(Member(second, "nan").val)) << "tokens are still read as their values";
    EXPECT_EQ(TextOf(Member(second, "cut")), "a") << "a text ends at a NUL it holds";

    CallBuiltin("ds_list_delete", {Member(map, "list"), Real(0)});
    CallBuiltin("ds_map_destroy", {Real(first)});
    EXPECT_EQ(TextOf(Member(second, "k")), "same");
    EXPECT_EQ(TextOf(Member(second, "long")), longText);
    EXPECT_EQ(TextOf(Member(map, "k")), "same");
    EXPECT_EQ(Encode(map), "{\"k\":\"same\",\"list\":[{\"cut\":\"a\",\"nan\":\"@@nan$$\",\"long\":\"" +
                               longText + "\",\"k\":\"same\"}]}");
}

// Short texts share a table of records by a hash of their bytes: "aa" and "vy" take one entry, and
// the key's record must outlive the making of the member's value.
TEST_F(Json, AKeyAndItsValueSharingATableEntryBothSurvive) {
    const int32_t map = Decode("{\"aa\": \"vy\", \"list\": [\"vy\", \"aa\"]}");
    ASSERT_GE(map, 0);
    EXPECT_EQ(TextOf(Member(map, "aa")), "vy");
    const CDS_List* list = DS_ListTable.Get(static_cast<int32_t>(Member(map, "list").val));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(TextOf(list->items[0]), "vy");
    EXPECT_EQ(TextOf(list->items[1]), "aa");
}

// A text, number or flag met many times is printed at each place, also after a member named twice
// (keys 1 and "1") has dropped the first value it held.
TEST_F(Json, ValuesRepeatedInAMapPrintAtEachUse) {
    struct Case {
        const char* name;
        RValue value, other;
        const char* printed;
        const char* otherPrinted;
    };
    const Held same = Held::Text("same");
    const Held other = Held::Text("other");
    const Case cases[] = {{"text", *same.get(), *other.get(), "\"same\"", "\"other\""},
                          {"number", Real(0.5), Real(2), "0.5", "2.0"},
                          {"flag", testvalues::Bool(1), testvalues::Bool(0), "true", "false"}};
    for (const Case& c : cases) {
        const int32_t map = NewMap();
        CallBuiltin("ds_map_add", {Real(map), Real(1), c.value});
        CallBuiltin("ds_map_add", {Real(map), Text("1"), c.other});
        const int32_t list = static_cast<int32_t>(CallBuiltinNumber("ds_list_create"));
        for (const RValue& item : {c.value, c.other, c.value, c.other})
            CallBuiltin("ds_list_add", {Real(list), item});
        CallBuiltin("ds_map_add_list", {Real(map), Text("list"), Real(list)});
        for (const char* key : {"a", "b", "c", "d"})
            CallBuiltin("ds_map_add", {Real(map), Text(key), key[0] % 2 != 0 ? c.value : c.other});
        const std::string encoded = Encode(map);
        const std::string printedList = std::string("\"list\":[") + c.printed + "," + c.otherPrinted + "," +
                                        c.printed + "," + c.otherPrinted + "]";
        EXPECT_NE(encoded.find(printedList), std::string::npos) << c.name << ": " << encoded;
        for (const char* key : {"a", "b", "c", "d"})
            EXPECT_NE(encoded.find(std::string("\"") + key +
                                   "\":" + (key[0] % 2 != 0 ? c.printed : c.otherPrinted)),
                      std::string::npos)
                << c.name << ": " << encoded;
        EXPECT_EQ(encoded.find("\"1\""), encoded.rfind("\"1\"")) << c.name << ": " << encoded;
        CallBuiltin("ds_map_destroy", {Real(map)});
    }
}

// The tree that Json_WithMapTree hands over is the receiver's alone: repeated values share a node while
// it is built, and once it is handed over, putting it frees every node, so that a job worker may put it
// while this thread goes on (json-c's counts are not atomic).
TEST_F(Json, AMapTreeIsHandedOverWithNothingElseHoldingItsNodes) {
    const int32_t map = NewMap();
    const Held text = Held::Text("same");
    for (const char* key : {"a", "b", "c"})
        CallBuiltin("ds_map_add", {Real(map), Text(key), Real(0.5)});
    for (const char* key : {"d", "e"})
        CallBuiltin("ds_map_add", {Real(map), Text(key), *text.get()});
    static int freed = 0;
    freed = 0;
    size_t nodes = 0;
    ASSERT_TRUE(Json_WithMapTree(map, [&](json_object* tree) {
        std::set<json_object*> seen{tree};
        json_object_object_foreach(tree, name, member) {
            (void)name;
            seen.insert(member);
        }
        for (json_object* node : seen)
            json_object_set_userdata(node, nullptr, [](json_object*, void*) { ++freed; });
        nodes = seen.size();
        json_object_put(tree);
        EXPECT_EQ(freed, static_cast<int>(nodes)) << "every node is freed with the tree";
    }));
    EXPECT_EQ(nodes, 3u) << "the object, one number node and one text node";
    EXPECT_EQ(freed, static_cast<int>(nodes));
    CallBuiltin("ds_map_destroy", {Real(map)});
}

// With job workers running, the trees of json_decode and json_parse are put on them; the answers are
// the same.
TEST_F(Json, TreesPutOnJobWorkersLeaveTheSameAnswers) {
    JobWorkerPool pool;
    pool.Init(3);
    ASSERT_TRUE(pool.Start());
    JobOffPath_SetPool(&pool);
    for (int i = 0; i < 20; ++i) {
        const int32_t map = Decode("{\"a\": [1, {\"b\": \"c\"}], \"d\": 0.5}");
        EXPECT_EQ(Encode(map), "{\"d\":0.5,\"a\":[1.0,{\"b\":\"c\"}]}");
        CallBuiltin("ds_map_destroy", {Real(map)});
        EXPECT_EQ(Stringify(*Parse("{\"a\": [1, {\"b\": \"c\"}]}")), "{\"a\":[1.0,{\"b\":\"c\"}]}");
    }
    Json_AwaitReleases();
    JobOffPath_SetPool(nullptr);
}

// A large tree is put a slice at a time on a worker, which waits while the main thread builds; member
// names (the text of a map destroyed since) are never read, and later calls answer the same.
TEST_F(Json, LargeTreesAreReleasedInSlicesBesideLaterCalls) {
    JobWorkerPool pool;
    pool.Init(1);
    ASSERT_TRUE(pool.Start());
    JobOffPath_SetPool(&pool);
    // Wide at each level: a list of records, each with a long list, and a map of many members.
    std::string document = "{\"records\": [";
    for (int i = 0; i < 200; ++i) {
        document += (i > 0 ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"list\":[";
        for (int j = 0; j < 70; ++j)
            document += (j > 0 ? "," : "") + std::to_string(j % 7);
        document += "]}";
    }
    document += "], \"wide\": {";
    for (int i = 0; i < 100; ++i)
        document += (i > 0 ? ",\"member" : "\"member") + std::to_string(i) + "\":[{\"a\":\"x\"}]";
    document += "}}";
    const int32_t first = Decode(document.c_str());
    ASSERT_GE(first, 0);
    const std::string expected = Encode(first);
    CallBuiltin("ds_map_destroy", {Real(first)});
    for (int round = 0; round < 4; ++round) {
        const int32_t map = Decode(document.c_str());
        {
            // The trees printed here wait at their first slice until the map and its keys are gone; a
            // build within this scope does not wait for them.
            JsonBuildScope holding;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Encode(map), expected);
            CallBuiltin("ds_map_destroy", {Real(map)});
        }
        // A build while that tree is being put.
        const int32_t again = Decode(expected.c_str());
        EXPECT_EQ(Encode(again), expected);
        CallBuiltin("ds_map_destroy", {Real(again)});
    }
    Json_AwaitReleases();
    JobOffPath_SetPool(nullptr);
}

