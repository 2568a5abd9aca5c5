/*
 * Runs the tag built-ins with RValue arguments and checks their numbers, arrays, errors and
 * console messages. One sprite, index 3 named spr_ram, is registered, so an asset can be given by
 * name or by index and type. Tags added by one call are read back by later ones through the shared
 * tag manager, so the order of calls inside a test matters. The fixture keeps the arrays and texts
 * that the calls use and frees them at the end.
 */
#include "support/game_data_fixture.h"

#include "builtins/assets/asset_lookup.h"
#include "builtins/assets/asset_tag_builtins.h"
#include "runtime/values/ref_array.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>

using namespace testvalues;

namespace {

int32_t AssetTagBuiltinsFindSprite(const char* name) {
    return std::strcmp(name, "spr_ram") == 0 ? 3 : -1;
}
const char* AssetTagBuiltinsSpriteName(int32_t index) {
    return index == 3 ? "spr_ram" : nullptr;
}

using Builtin = void (*)(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*);

// Calls built-ins with owned arguments and frees the arrays they make (no collector runs here).
class AssetTagBuiltinsTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Asset_RegisterType(ASSET_SPRITE, AssetTagBuiltinsFindSprite, AssetTagBuiltinsSpriteName);
    }
    void TearDown() override {
        Asset_RegisterType(ASSET_SPRITE, nullptr, nullptr);
        // A set holds them because one array may be passed to several calls or come back as a
        // result, and it must be deleted once.
        for (RefDynamicArrayOfRValue* array : m_arrays)
            delete array;
        for (RValue& text : m_texts)
            RValue_Free(&text);
        GameDataTest::TearDown();
    }

    // Records the result's array and those among the arguments for TearDown, so a caller may drop
    // the returned value. Arrays nested inside others are not recorded.
    RValue Call(Builtin builtin, std::vector<RValue> args) {
        RValue result = Make(RVK_UNDEFINED);
        builtin(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        if (RValue_GetKind(&result) == RVK_ARRAY) m_arrays.insert(result.arr);
        for (RValue& arg : args)
            if (RValue_GetKind(&arg) == RVK_ARRAY) m_arrays.insert(arg.arr);
        return result;
    }
    double Number(Builtin builtin, std::vector<RValue> args) {
        const RValue result = Call(builtin, std::move(args));
        EXPECT_EQ(RValue_GetKind(&result), RVK_NUMBER);
        return result.val;
    }
    std::vector<std::string> Texts(const RValue& array) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < array.arr->length; ++i)
            texts.emplace_back(RValue_StringOrEmpty(&array.arr->items[i]));
        return texts;
    }
    RValue Text(const char* text) {
        RValue value = Make(RVK_UNDEFINED);
        RValue_SetConstString(&value, text);
        // The copy kept here is the one TearDown frees, so a test must not free what it gets back.
        m_texts.push_back(value);
        return value;
    }
    // Fills a new array from index 0 up; an empty list gives an array without elements. It is
    // recorded for freeing only when Call receives it, so pass each one to Call.
    RValue Array(std::vector<RValue> elements) {
        RValue array = Make(RVK_UNDEFINED);
        array.kind = RVK_ARRAY;
        array.arr = RefArray_New();
        for (size_t i = 0; i < elements.size(); ++i)
            EXPECT_TRUE(RValue_ArraySetValue(&array, &elements[i], nullptr, static_cast<int32_t>(i)));
        return array;
    }

    std::set<RefDynamicArrayOfRValue*> m_arrays;
    std::vector<RValue> m_texts;
};

} // namespace

TEST_F(AssetTagBuiltinsTest, TagsByNameAndByIndexAndType) {
    // The number 5 among the tags is skipped without failing the call: only "a" and "b" are read
    // back below. The answer is 1 when something changed, so adding "a" again gives 0.
    EXPECT_EQ(Number(F_AssetAddTags, {Text("spr_ram"), Array({Text("a"), Real(5), Text("b")})}), 1);
    EXPECT_EQ(Number(F_AssetAddTags, {Text("spr_ram"), Text("a")}), 0);
    EXPECT_EQ(Number(F_AssetHasTags, {Real(3), Array({Text("a"), Text("b")}), Real(ASSET_SPRITE)}), 1);
    EXPECT_EQ(Number(F_AssetHasTags, {Real(3), Array({}), Real(ASSET_SPRITE)}), 1);
    EXPECT_EQ(Number(F_AssetHasAnyTag, {Real(3), Array({}), Real(ASSET_SPRITE)}), 0);
    EXPECT_EQ(Number(F_AssetHasAnyTag, {Text("spr_ram"), Array({Text("zz"), Text("b")})}), 1);
    EXPECT_EQ(Texts(Call(F_AssetGetTags, {Text("spr_ram")})), (std::vector<std::string>{"a", "b"}));
    // An index needs the type as a last argument, while a name such as spr_ram brings its type
    // with it.
    EXPECT_EQ(Number(F_AssetRemoveTags, {Real(3), Text("a"), Real(ASSET_SPRITE)}), 1);
    EXPECT_EQ(Texts(Call(F_AssetGetTags, {Real(3), Real(ASSET_SPRITE)})), std::vector<std::string>{"b"});
    EXPECT_EQ(Number(F_AssetClearTags, {Text("spr_ram")}), 1);
    EXPECT_EQ(Number(F_AssetClearTags, {Real(9), Real(ASSET_SPRITE)}), 0);
    // A name that no asset has gives index -1: nothing is added.
    EXPECT_EQ(Number(F_AssetAddTags, {Text("missing"), Text("a")}), 0);
}

TEST_F(AssetTagBuiltinsTest, FindingAssetsByTag) {
    Number(F_AssetAddTags, {Real(3), Text("enemy"), Real(ASSET_SPRITE)});
    Number(F_AssetAddTags, {Real(8), Text("enemy"), Real(ASSET_SPRITE)}); // no such sprite: no name
    Number(F_AssetAddTags, {Real(2), Text("enemy"), Real(ASSET_SOUND)});
    // Only sprite 3 has a name here, so sprite 8 and sound 2 are tagged but left out.
    EXPECT_EQ(Texts(Call(F_TagGetAssets, {Text("enemy")})), std::vector<std::string>{"spr_ram"});
    const RValue ids = Call(F_TagGetAssetIds, {Array({Text("enemy")}), Real(ASSET_SPRITE)});
    std::set<double> found;
    for (int32_t i = 0; i < ids.arr->length; ++i)
        found.insert(ids.arr->items[i].val);
    EXPECT_EQ(found, (std::set<double>{3, 8}));
    // Type -1 means any type: sprites 3 and 8 and sound 2 make three ids.
    EXPECT_EQ(Call(F_TagGetAssetIds, {Text("enemy"), Real(-1)}).arr->length, 3);
}

TEST_F(AssetTagBuiltinsTest, ArgumentErrorsNameTheBuiltin) {
    struct Case {
        Builtin builtin;
        std::function<std::vector<RValue>()> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {F_AssetAddTags, [&] { return std::vector<RValue>{Real(1)}; },
         "asset_add_tags() - wrong number of arguments"},
        {F_AssetHasTags, [&] { return std::vector<RValue>{Real(1)}; },
         "asset_has_tag() - wrong number of arguments"},
        {F_AssetHasAnyTag, [&] { return std::vector<RValue>{Real(1)}; },
         "asset_has_any_tag() - wrong number of arguments"},
        {F_TagGetAssetIds, [&] { return std::vector<RValue>{Text("a")}; },
         "tag_get_asset_ids() - wrong number of arguments"},
        {F_TagGetAssets, [&] { return std::vector<RValue>{}; },
         "tag_get_assets() - wrong number of arguments"},
        {F_AssetRemoveTags,
         [&] {
             // Two arguments pass the count check; the refusal comes because the first is a
             // number, which says nothing about the type.
             return std::vector<RValue>{Real(1), Text("a")};
         },
         "asset_remove_tags() - asset type argument is required"},
        {F_AssetHasTags,
         [&] {
             return std::vector<RValue>{Real(1), Text("a")};
         },
         "asset_has_tag() - asset type argument is required"},
        {F_AssetClearTags, [&] { return std::vector<RValue>{Real(1)}; },
         "asset_clear_tags() - asset type argument is required"},
        {F_AssetGetTags, [&] { return std::vector<RValue>{Real(1)}; },
         "asset_get_tags() - asset type argument is required"},
    };
    for (const Case& c : cases) {
        // The arguments are built inside ErrorOf, just before the call that is expected to raise.
        EXPECT_EQ(ErrorOf([&] { Call(c.builtin, c.args()); }), c.message);
    }
}

TEST_F(AssetTagBuiltinsTest, TagsOfAnotherKindAreRefusedOnTheDebugConsole) {
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number(F_AssetAddTags, {Real(3), Real(7), Real(ASSET_SPRITE)}), 0);
    EXPECT_EQ(Call(F_TagGetAssets, {Real(7)}).arr->length, 0);
    // An array value with no array behind it. Call records its null pointer too, which delete
    // ignores.
    RValue nullArray = Make(RVK_ARRAY);
    EXPECT_EQ(Number(F_AssetHasAnyTag, {Real(3), nullArray, Real(ASSET_SPRITE)}), 0);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("asset_add_tags: parameter 2 should be string or array of strings\n"),
              std::string::npos);
    EXPECT_NE(output.find("tag_get_assets: parameter 1 should be string or array of strings\n"),
              std::string::npos);
    EXPECT_NE(output.find("asset_has_tag: array parameter 2 invalid\n"), std::string::npos);
    // The refused call leaves no tag list at all, not an empty one.
    EXPECT_EQ(TagManager_GetTags(3, ASSET_SPRITE), nullptr);
}
