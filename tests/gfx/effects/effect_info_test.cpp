// Effect descriptions from writer-made effect chunks: value blocks, the "default"/"defaults" rule,
// malformed parameters, replaced names, the lookup order, and broken chunks refused at load.
#include "base/console/console.h"
#include "datawin/effect_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "gfx/effects/effects_manager.h"
#include "loader/game_data.h"
#include "support/console_capture.h"
#include "support/global_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test sends its records through the real loader: File builds the bytes, Load runs them, and
// the "FEDS" reader hands the chunk to EffectsManager, which the test then asks by name. The
// reader and the table outlive a test object, so SetUp installs the reader on a reset loader and
// TearDown takes both away again.
class EffectInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DataWin_ResetLoader();
        GameData_SetChunkReader("FEDS", [](CDataReader& body) { EffectsManager::LoadChunk(body); });
    }
    void TearDown() override {
        EffectsManager::FreeEffectInfo();
        GameData_SetChunkReader("FEDS", nullptr);
        DataWin_ResetLoader();
    }

    static std::vector<uint8_t> File(const std::vector<EffectRecordInfo>& effects) {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        DataWin_WriteEffects(w, effects);
        return w.Finish();
    }
    // The bytes are gone when Load returns, while the tests look effects up afterwards, so a
    // description must not point into them.
    static bool Load(const std::vector<EffectRecordInfo>& effects) {
        const std::vector<uint8_t> bytes = File(effects);
        return DataWin_RunLoader(bytes.data(), bytes.size());
    }
    // Gives "" both when there is no image and when the image has no fault, since a std::string
    // cannot be built from a null pointer.
    static std::string Fault() {
        const char* fault = g_GameData.image != nullptr ? g_GameData.image->Fault() : nullptr;
        return fault != nullptr ? fault : "";
    }
};

// Seven entries, of which five are kept. They cover too few defaults (g_Tint), a single value for
// several elements (g_Flags), an entry that is no object (12), too many defaults (g_Weights), and
// a block of 1000 x 1000 values (g_Huge).
const char* const kWave = R"({"name":"_filter_wave","displayname":"Wave","type":"filter","parameters":[
  {"name":"g_Tint","type":"float","elements":4,"defaults":[1,0.5],"min":[0,0,0,0]},
  {"name":"g_Count","type":"int","elements":1,"default":7,"max":9},
  {"name":"g_Flags","type":"bool","elements":3,"default":true},
  12,
  {"name":"g_Map","type":"sampler","elements":1,"default":"spr_a","options":"repeat|filter"},
  {"name":"g_Weights","type":"float","elements":2,"arraysize":2,"defaults":[1,2,3,4,5,6]},
  {"name":"g_Huge","type":"float","elements":1000,"arraysize":1000}
]})";

TEST_F(EffectInfoTest, ParametersReadFromTheChunk) {
    // A failed ASSERT inside the lambda leaves only the lambda; the checks after it still run.
    std::string printed = DebugConsoleOutput([] { ASSERT_TRUE(Load({{"_filter_wave", kWave}})); });
    EXPECT_EQ(printed, "Malformed parameter in filter/effect _filter_wave\n"
                       "Malformed parameter in filter/effect _filter_wave\n")
        << "the number and the block of a million values";
    std::shared_ptr<EffectInfo> info = EffectsManager::FindEffectInfo("_filter_wave");
    EXPECT_EQ(info->displayName, "Wave");
    EXPECT_EQ(info->type, EFFECT_KIND_FILTER);
    // The text names no shader, so a filter's shader is its own name with "_shader" added.
    EXPECT_EQ(info->shader, "_filter_wave_shader");
    ASSERT_EQ(info->params.size(), 5u);

    const EffectParam& tint = info->params[0];
    EXPECT_EQ(tint.type, EFFECT_PARAM_FLOAT);
    // Two defaults for four elements: 1 and 0.5 fill the front and the other two values stay zero.
    EXPECT_EQ(tint.defaults.floats, (std::vector<float>{1, 0.5f, 0, 0}));
    EXPECT_EQ(tint.minimum.floats.size(), 4u);
    // g_Tint has no "max"; the flag tells a missing bound from a bound of zeros.
    EXPECT_FALSE(tint.maximum.present);

    const EffectParam& count = info->params[1];
    EXPECT_EQ(count.defaults.ints, std::vector<int32_t>{7}) << "a single value under \"default\"";
    // "max" is a bare 9 here, while "min" of g_Tint is a list; both forms fill the block.
    EXPECT_EQ(count.maximum.ints, std::vector<int32_t>{9});

    // The parameter itself is kept with its three elements; just its block of defaults is absent.
    EXPECT_FALSE(info->params[2].defaults.present)
        << "\"default\" holds a single value only for one element without an array size";

    const EffectParam& map = info->params[3];
    EXPECT_EQ(map.name, "g_Map") << "the parameter after the number takes its place";
    EXPECT_EQ(map.defaults.texts, std::vector<std::string>{"spr_a"});
    EXPECT_TRUE(map.repeat);
    EXPECT_TRUE(map.filter);

    // 2 elements times an array size of 2 give 4 values, so the 5 and the 6 are dropped.
    EXPECT_EQ(info->params[4].defaults.floats, (std::vector<float>{1, 2, 3, 4})) << "at most the block's values";
}

TEST_F(EffectInfoTest, ALaterRecordOfTheSameNameReplacesTheFirst) {
    // The records differ in type as well as in display name, so the checks below show that the
    // whole description was replaced and not just one field.
    ASSERT_TRUE(Load({{"fx", R"({"name":"fx","type":"filter","displayname":"old"})"},
                      {"fx", R"({"name":"fx","type":"effect","displayname":"new"})"}}));
    std::shared_ptr<EffectInfo> info = EffectsManager::FindEffectInfo("fx");
    EXPECT_EQ(info->displayName, "new");
    EXPECT_EQ(info->type, EFFECT_KIND_SCRIPT);
    EXPECT_EQ(info->shader, "fx") << "a scripted effect runs the script of its own name";
}

TEST_F(EffectInfoTest, TextThatIsNoJsonKeepsTheDefaultDescription) {
    // The text breaks off after the colon. Unlike a broken chunk, this does not fail the load: the
    // error is printed, and the type and shader come from the record's name.
    std::string printed = DebugConsoleOutput([] { ASSERT_TRUE(Load({{"filter_bad", "{\"name\": "}})); });
    EXPECT_EQ(printed, "JSON parse error in the effect information of filter_bad\n");
    std::shared_ptr<EffectInfo> info = EffectsManager::FindEffectInfo("filter_bad");
    EXPECT_EQ(info->type, EFFECT_KIND_FILTER);
    EXPECT_EQ(info->shader, "filter_bad_shader");
    EXPECT_TRUE(info->params.empty());
}

TEST_F(EffectInfoTest, BrokenChunksAreLoadFaults) {
    {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        w.BeginChunk("FEDS");
        w.U32(1);
        w.U32(1);
        w.U32(0x7FFFFFF0u); // a record far past the chunk
        w.EndChunk();
        const std::vector<uint8_t> bytes = w.Finish();
        EXPECT_FALSE(DataWin_RunLoader(bytes.data(), bytes.size()));
        EXPECT_NE(Fault().find("outside the effect chunk"), std::string::npos) << Fault();
    }
    // Clears the first load's fault, so that the non-empty fault checked below belongs to the
    // second load.
    DataWin_ResetLoader();
    {
        // The name's offset leads to bytes that run to the end of the file without a terminating zero.
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        // Written ahead of the effect chunk, so that no string data follows the four letters and
        // supplies the zero that would end the name.
        w.StringTable();
        w.BeginChunk("FEDS");
        w.U32(1);
        w.U32(1);
        // The offset word about to be written takes four bytes, so the record starts right behind
        // it. With Pos() at 100 the record is at 104, its two offsets fill 104 to 111, and the
        // letters start at 112, which is record + 8.
        const uint32_t record = w.Pos() + 4;
        w.U32(record);
        w.U32(record + 8); // name
        w.U32(record + 8); // text
        w.Bytes("abcd", 4);
        w.EndChunk();
        const std::vector<uint8_t> bytes = w.Finish();
        EXPECT_FALSE(DataWin_RunLoader(bytes.data(), bytes.size()));
        EXPECT_FALSE(Fault().empty());
    }
}

TEST_F(EffectInfoTest, LookupFindsTheTableThenTheInfoGlobalThenADefault) {
    MakeGlobalWorld();
    ASSERT_TRUE(Load({{"_filter_a", R"({"name":"_filter_a","type":"filter","displayname":"From chunk"})"}}));
    EXPECT_EQ(EffectsManager::FindEffectInfo("_filter_a")->displayName, "From chunk");

    QXObjectBase* global = GC_GetGlobalObject();
    const char* text = R"({"name":"filter_b","type":"filter","parameters":[{"name":"p","type":"int","elements":1,"default":3}]})";
    // The global's name is the effect's name with "_info" added.
    global->AddString("filter_b_info", text, 7);
    std::shared_ptr<EffectInfo> fromGlobal;
    const std::string printed =
        DebugConsoleOutput([&] { fromGlobal = EffectsManager::FindEffectInfo("filter_b"); });
    EXPECT_EQ(printed, std::string("Info string found for filter/effect \"filter_b\":\n") + text + "\n");
    ASSERT_EQ(fromGlobal->params.size(), 1u);
    EXPECT_EQ(fromGlobal->params[0].defaults.ints, std::vector<int32_t>{3});
    // Equal shared pointers mean one object: the second lookup returned the stored description
    // instead of parsing the global again.
    EXPECT_EQ(EffectsManager::FindEffectInfo("filter_b"), fromGlobal) << "stored in the table";

    global->AddString("filter_c_info", "not json", 7);
    std::shared_ptr<EffectInfo> broken;
    // The same kind of bad text in a chunk is only printed; met during a lookup it is raised as a
    // script error.
    EXPECT_EQ(testvalues::ErrorOf([&] { EffectsManager::FindEffectInfo("filter_c"); }), "JSON parse error");
    EXPECT_EQ(EffectsManager::FindEffectInfo("filter_c")->shader, "filter_c_shader") << "kept as the default";

    // Neither name has a record or a global, so the name alone decides: "_filter_y" becomes a
    // filter with the "_shader" ending, "effect_x" a script effect under its own name.
    std::shared_ptr<EffectInfo> scripted = EffectsManager::FindEffectInfo("effect_x");
    EXPECT_EQ(scripted->type, EFFECT_KIND_SCRIPT);
    EXPECT_EQ(scripted->shader, "effect_x");
    std::shared_ptr<EffectInfo> filter = EffectsManager::FindEffectInfo("_filter_y");
    EXPECT_EQ(filter->type, EFFECT_KIND_FILTER);
    EXPECT_EQ(filter->shader, "_filter_y_shader");
    EXPECT_EQ(filter->displayName, "_filter_y");
}

} // namespace

namespace {

// A size that is a number but not a finite one has no integer value: the parameter is malformed, as
// one of a negative size is, whatever the processor makes of the conversion. An int value that is not
// finite keeps the block's zero.
TEST(EffectInfoNumbers, SizesThatAreNotFiniteMakeTheParameterMalformed) {
    for (const char* size : {"NaN", "Infinity", "-Infinity"}) {
        for (const char* key : {"elements", "arraysize"}) {
            // The other size is a valid 2, so only the size under test can make "p" malformed.
            const std::string other = std::string(key) == "elements" ? "arraysize" : "elements";
            // For NaN under "elements", "p" gets "arraysize":2,"elements":NaN and "q" gets
            // "defaults":[NaN,5]. The parser has to accept these words as numbers, although
            // standard JSON has none of them.
            const std::string text =
                R"({"name":"fx","parameters":[{"name":"p","type":"float",")" + other + R"(":2,")" + key +
                "\":" + size + R"(},{"name":"q","type":"int","elements":2,"defaults":[)" + size + ",5]}]}";
            EffectInfo info;
            const std::string printed =
                DebugConsoleOutput([&] { EXPECT_TRUE(EffectInfo_Parse(&info, text.c_str())); });
            // Exactly one line: "p" is reported, while "q", with a bad value but a good size, is
            // not.
            EXPECT_EQ(printed, "Malformed parameter in filter/effect fx\n") << text;
            ASSERT_EQ(info.params.size(), 1u) << text;
            EXPECT_EQ(info.params[0].name, "q");
            // The value that is not finite still uses up its place, so the 5 lands second.
            EXPECT_EQ(info.params[0].defaults.ints, (std::vector<int32_t>{0, 5})) << text;
        }
    }
}

} // namespace
