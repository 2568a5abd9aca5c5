/*
 * Checks how a function name becomes an id, and an id a record, across the three sources of names:
 * scripts, extension packages and built-ins. The first tests fill the built-in table alone and
 * read it back by name and by id; the later ones write script and extension chunks into an image
 * in memory, load them and look names up in all three. The id tells the source: built-ins count
 * from 0, scripts from 100000 and extension functions from 500000 plus their stored id. These
 * tables are global, so the fixture clears them around each test. The last test gives the loaders
 * damaged images and expects a refusal that leaves nothing listed.
 */
#include "datawin/extension_chunk.h"
#include "datawin/list_chunks.h"
#include "datawin/writer.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/variable_global.h"
#include "script/code/script_table.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/function_lookup.h"
#include "script/script_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bodies are empty because the tests compare only the addresses, which tell the three apart.
void BuiltinA(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}
void BuiltinB(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}
void BuiltinC(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

class FunctionRegistry : public ::testing::Test {
  protected:
    // The registry starts empty, whatever built-ins an earlier test registered.
    void SetUp() override { Function_FreeTable(); }
    // Scripts and packages are freed along with the built-ins, since a leftover script or
    // extension would shadow a built-in of the next test.
    void TearDown() override {
        Function_FreeTable();
        Script_Free();
        Extension_FreePackages();
    }
};

// The image points into the vector and copies nothing, so the vector must outlive every use of the
// image.
DataImage View(const std::vector<uint8_t>& bytes) {
    return DataImage{bytes.data(), bytes.size()};
}

// Position and length of a chunk's contents, without the 8 bytes of header in front.
struct ChunkBody {
    uint32_t offset;
    uint32_t size;
};

// An SCPT chunk listing the given names (null: an empty slot), each with code index 7.
ChunkBody WriteScripts(CDataWinWriter& w, const std::vector<const char*>& names) {
    std::vector<ScriptInfo> scripts;
    for (const char* name : names)
        scripts.push_back({name != nullptr ? name : "", 7});
    const uint32_t chunk = w.Pos();
    DataWin_WriteScripts(w, scripts);
    // The header's 8 bytes are left out of both values: a chunk written from 0 to 108 gives offset
    // 8 and size 100.
    return {chunk + 8, w.Pos() - chunk - 8};
}

// An EXTN chunk with an empty package slot and then one package holding one native file whose
// functions have the given names, with ids from firstId upwards; answers the body's offset.
uint32_t WriteExtensions(CDataWinWriter& w, const std::vector<const char*>& functions, int32_t firstId) {
    ExtensionFileInfo file;
    file.fileName = "store.dll";
    // Ids follow the order of the names: three names from firstId 3 get 3, 4 and 5.
    int32_t id = firstId;
    for (const char* name : functions)
        file.functions.push_back({name, id++, 12, 2, "ext_entry", {1}});
    ExtensionPackageInfo empty;
    // The absent package takes the first place in the list, so the loader has to step over it to
    // reach the real one, whose offset is the list's second.
    empty.present = false;
    ExtensionPackageInfo package;
    package.owner = "Studio";
    package.name = "Store";
    package.files = {file};
    const uint32_t chunk = w.Pos();
    DataWin_WriteExtensions(w, {empty, package});
    return chunk + 8;
}

TEST_F(FunctionRegistry, NullAndEmptyNamesAreRefused) {
    Function_Add("", BuiltinA, 0);
    Function_Add(nullptr, BuiltinA, 0);
    EXPECT_EQ(g_BuiltinFunctions.count, 0);
    // A value that cannot be a result here, so the -1 below must have been written by the failed
    // lookup.
    int32_t id = 1234;
    EXPECT_FALSE(Function_Find("", &id));
    EXPECT_EQ(id, -1);
    id = 1234;
    EXPECT_FALSE(Function_Find(nullptr, &id));
    EXPECT_EQ(id, -1);
    Function_Add("known", BuiltinA, 1);
    id = 1234;
    EXPECT_FALSE(Function_Find("Known", &id)) << "lookup is case-sensitive";
    EXPECT_EQ(id, -1);
}

TEST_F(FunctionRegistry, DuplicatesKeepBothRecordsAndLookupsTakeTheFirst) {
    Function_Add("other", BuiltinC, 0);
    Function_Add("dup", BuiltinA, 2);
    Function_Add("dup", BuiltinB, 3);
    ASSERT_EQ(g_BuiltinFunctions.count, 3);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("dup", &id));
    // Ids are positions in order of adding: "other" is 0 and the two "dup" records are 1 and 2.
    EXPECT_EQ(id, 1);

    // Only the first record of the name changes; id 2 must still hold BuiltinB below. The name
    // that is not registered changes neither.
    Function_Replace("dup", BuiltinC);
    Function_Replace("missing", BuiltinC);
    BuiltinFunctionPtr function = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetById(1, nullptr, &function, &argc));
    EXPECT_EQ(function, &BuiltinC);
    EXPECT_EQ(argc, 2) << "Replace keeps the argument count";
    ASSERT_TRUE(Function_GetById(2, nullptr, &function, &argc));
    EXPECT_EQ(function, &BuiltinB);
    EXPECT_EQ(argc, 3);
}

TEST_F(FunctionRegistry, GetByIdLeavesOutputsUntouchedForBadIds) {
    Function_Add("a", BuiltinA, 1);
    Function_Add("b", BuiltinB, -1);
    // With two records the valid ids are 0 and 1. The list takes the value below, the first one
    // beyond, and the first ids of the script and extension ranges.
    for (int32_t bad : {-1, 2, 100000, 500000}) {
        // A made-up address that is only compared and never followed.
        BuiltinFunction* record = reinterpret_cast<BuiltinFunction*>(0x10);
        BuiltinFunctionPtr function = BuiltinC;
        int32_t argc = 77;
        EXPECT_FALSE(Function_GetById(bad, &record, &function, &argc)) << bad;
        EXPECT_EQ(record, reinterpret_cast<BuiltinFunction*>(0x10)) << bad;
        EXPECT_EQ(function, &BuiltinC) << bad;
        EXPECT_EQ(argc, 77) << bad;
    }
    BuiltinFunction* record = nullptr;
    // Each output may be null when the caller does not want it.
    ASSERT_TRUE(Function_GetById(1, &record, nullptr, nullptr));
    EXPECT_STREQ(record->name, "b");
    EXPECT_EQ(record->argumentCount, -1);
}

TEST_F(FunctionRegistry, GrowthKeepsEveryEarlierRecord) {
    std::vector<std::string> names;
    for (int i = 0; i < 501; ++i)
        names.push_back("builtin_" + std::to_string(i));
    // The argument count is the index itself and the two functions alternate, so a record lost,
    // moved or overwritten while the table grows shows up in the loop below.
    for (int i = 0; i < 501; ++i)
        Function_Add(names[i].c_str(), i % 2 ? BuiltinA : BuiltinB, i);
    EXPECT_EQ(g_BuiltinFunctions.count, 501);
    EXPECT_EQ(g_BuiltinFunctions.capacity, 1000);
    for (int i = 0; i < 501; ++i) {
        BuiltinFunction* record = nullptr;
        ASSERT_TRUE(Function_GetById(i, &record, nullptr, nullptr));
        EXPECT_EQ(record->name, names[i]);
        EXPECT_EQ(record->function, i % 2 ? &BuiltinA : &BuiltinB);
        EXPECT_EQ(record->argumentCount, i);
    }
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("builtin_500", &id));
    EXPECT_EQ(id, 500);
}

TEST_F(FunctionRegistry, NameFieldHoldsSixtyFourCharacters) {
    const std::string longest(64, 'n');
    Function_Add(longest.c_str(), BuiltinA, 0);
    Function_Add((longest + "x").c_str(), BuiltinB, 0);
    EXPECT_EQ(g_BuiltinFunctions.count, 1) << "a name beyond the field is refused, not cut";
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(longest.c_str(), &id));
    EXPECT_EQ(id, 0);
    // Reading the field as a C string also shows that a terminator follows the 64 characters.
    EXPECT_EQ(std::string(g_BuiltinFunctions.records[0].name), longest);
}

TEST_F(FunctionRegistry, ScriptsShadowExtensionsWhichShadowBuiltins) {
    Function_Add("shared", BuiltinA, 0);
    Function_Add("ext_only", BuiltinA, 0);
    Function_Add("builtin_only", BuiltinA, 0);
    CDataWinWriter w;
    // The empty slot still takes an index, so "kvl_Script_shared" is script 2 and "shared" is
    // script 3. The extension functions below get ids 3, 4 and 5.
    const ChunkBody scripts = WriteScripts(w, {"first", nullptr, "kvl_Script_shared", "shared"});
    const uint32_t extensions = WriteExtensions(w, {"other_ext", "shared", "ext_only"}, 3);
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(Script_Load(View(bytes), scripts.offset, scripts.size));
    ASSERT_TRUE(Extension_LoadPackages(View(bytes), extensions));

    const struct {
        const char* name;
        bool found;
        int32_t id;
    } cases[] = {
        {"shared", true, 100003}, // both script slots match; the last one wins
        {"first", true, 100000},     {"kvl_Script_shared", true, 100002}, {"ext_only", true, 500005},
        {"other_ext", true, 500003}, {"builtin_only", true, 2},           {"nothing", false, -1},
    };
    Script_Install(); // global reads of unset names look functions up the same way
    for (const auto& c : cases) {
        // Neither a valid id nor -1 in this table, so an untouched output is noticed, also for
        // "nothing".
        int32_t id = 42;
        EXPECT_EQ(Function_Find(c.name, &id), c.found) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(Variable_GlobalFunctionLookup(c.name), c.id) << c.name;
    }
}

TEST_F(FunctionRegistry, ChunksReachingOutsideTheImageAreRefused) {
    CDataWinWriter w;
    const ChunkBody scripts = WriteScripts(w, {"alpha", "beta"});
    // The second script record points past the image.
    w.Patch(scripts.offset + 8, 0x7FFFFFF0);
    std::vector<uint8_t> bytes = w.Finish();
    EXPECT_FALSE(Script_Load(View(bytes), scripts.offset, scripts.size));
    // The first record was sound, yet it is not kept either: a refused chunk lists no script at
    // all.
    EXPECT_EQ(Script_Count(), 0);
    // A count that does not fit the chunk.
    w.Patch(scripts.offset + 8, 0);
    // 1000 offsets of 4 bytes need 4000 bytes, far more than two names take. The bad offset was
    // set to 0 first, so the count alone has to cause the refusal.
    w.Patch(scripts.offset, 1000);
    bytes = w.Finish();
    EXPECT_FALSE(Script_Load(View(bytes), scripts.offset, scripts.size));
    EXPECT_EQ(Script_Count(), 0);

    {
        CDataWinWriter e;
        const uint32_t extensions = WriteExtensions(e, {"ext_fn"}, 0);
        std::vector<uint8_t> cut = e.Finish();
        // What stays of the body is the count and the first offset, 4 bytes each.
        cut.resize(extensions + 8); // the package list's last offset is cut off
        EXPECT_FALSE(Extension_LoadPackages(View(cut), extensions));
        EXPECT_EQ(Extension_FindFunctionId("ext_fn"), -1);
    }
    {
        // The file's function list claims more offsets than the image holds.
        CDataWinWriter e;
        const uint32_t extensions = WriteExtensions(e, {"ext_fn"}, 0);
        // Follows the offsets by hand: the second package, then its file list at 12, past the
        // list's count to the first file, whose function count lies at 16.
        const uint32_t package = e.WordAt(extensions + 8);
        const uint32_t file = e.WordAt(e.WordAt(package + 12) + 4);
        e.Patch(file + 16, 0x10000000);
        EXPECT_FALSE(Extension_LoadPackages(View(e.Finish()), extensions));
        EXPECT_EQ(Extension_FindFunctionId("ext_fn"), -1);
    }

    // Ids that cannot be moved into the extension range: -1 would land just below the base, and
    // the other one, with the base added, is INT32_MAX + 1 and overflows.
    for (int32_t badId : {-1, INT32_MAX - FUNCTION_ID_EXTENSION_BASE + 1}) {
        CDataWinWriter ids;
        const uint32_t body = WriteExtensions(ids, {"ext_fn"}, badId);
        EXPECT_FALSE(Extension_LoadPackages(View(ids.Finish()), body)) << badId;
        int32_t id = 0;
        EXPECT_FALSE(Function_Find("ext_fn", &id)) << badId;
    }
}

} // namespace
