// The skeleton built-ins called as scripts call them: their defaults without a skeleton, positions,
// shared bone setup data, lists, bounds and the draw forms' checks.
#include "sprite/builtins/skeleton_builtins.h"

#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "platform/skeleton/skeleton_kit_fixture.h"
#include "runtime/values/ref_array.h"
#include "sprite/skeleton/skeleton_hooks.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_text.h"
#include "sprite/sprite_hooks.h"
#include "sprite/sprite_table.h"
#include "sprite/sprite_world.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the kit skeleton through the installed sprite hook and gives it to two instances, while a
// third has no sprite. Call runs a built-in with one instance as both self and other, Number takes
// the numeric result, and Text makes string arguments that stay alive until the fixture ends.
class SkeletonBuiltinsTest : public SpriteWorldTest {
  protected:
    void SetUp() override {
        SpriteWorldTest::SetUp();
        // Emptied before registering, and again in TearDown, so the table holds just what this
        // fixture adds.
        Function_FreeTable();
        Skeleton_InitFunctions();
        // Must come before the build below, which is called through g_SpriteKindHooks.
        Skeleton_InstallSpriteHooks();
        const std::string text = KitSkeletonJson(), atlasText = KitAtlasText();
        json.assign(text.begin(), text.end());
        atlas.assign(atlasText.begin(), atlasText.end());
        // The builder is handed the texts in their scrambled form. They are scrambled in place in
        // the members, whose storage the source merely points into.
        SkeletonText_Scramble(json.data(), json.size());
        SkeletonText_Scramble(atlas.data(), atlas.size());
        const uint8_t page[12] = {64, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0};
        SkeletonSource source;
        source.version = 3;
        source.skeletonText = json.data(), source.skeletonLength = static_cast<uint32_t>(json.size());
        source.atlasText = atlas.data(), source.atlasLength = static_cast<uint32_t>(atlas.size());
        source.pageRecords = page, source.pageRecordCount = 1;
        skeletonSprite_ = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(skeletonSprite_);
        sprite->kind = SPRITE_SKELETON;
        sprite->frameCount = kSkeletonFrameCount;
        sprite->skeleton = g_SpriteKindHooks.skeletonBuild(source);
        // A failure here makes the test body be skipped, yet TearDown still runs; the instance
        // pointers are still null then, and deleting null does nothing.
        ASSERT_NE(sprite->skeleton, nullptr);
        for (CInstance*& instance : instances_) {
            instance = new CInstance(0, 0, 100001, -1, false);
            instance->sprite_index = skeletonSprite_;
        }
        plain_ = new CInstance(0, 0, 100002, -1, false);
    }
    void TearDown() override {
        // Instances go before the base fixture takes the sprites down. An entry may be null when a
        // test has already deleted that instance.
        for (CInstance* instance : instances_) delete instance;
        delete plain_;
        DS_FreeAll();
        Function_FreeTable();
        SpriteWorldTest::TearDown();
    }

    // The arguments are taken by value because the built-in is given a pointer to a mutable array.
    testvalues::Held Call(CInstance* self, const char* name, std::vector<RValue> args = {}) {
        testvalues::Held result;
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    // Reads the number without looking at the kind, so it suits built-ins that answer with a
    // number; a test that cares about the kind uses Call.
    double Number(CInstance* self, const char* name, std::vector<RValue> args = {}) {
        testvalues::Held result = Call(self, name, std::move(args));
        return result.get()->val;
    }
    // The returned value borrows the string kept in texts_, so it must not be freed by the caller
    // and is good for the rest of the test.
    RValue Text(const char* text) {
        texts_.push_back(testvalues::Held::Text(text));
        return *texts_.back().get();
    }

    std::vector<uint8_t> json, atlas;
    int32_t skeletonSprite_ = -1;
    CInstance* instances_[2] = {};
    CInstance* plain_ = nullptr;
    std::vector<testvalues::Held> texts_;
};

TEST_F(SkeletonBuiltinsTest, WithoutASkeletonEachAnswersItsDefault) {
    using testvalues::Real;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        uint32_t kind;
        double number;
    };
    // The defaults differ between close relatives: skeleton_animation_set answers 0 and its _ext
    // form -1. They are therefore listed one by one instead of being derived from a rule.
    const Case cases[] = {
        {"skeleton_animation_set", {Text("walk")}, RVK_NUMBER, 0},
        {"skeleton_animation_set_ext", {Text("walk"), Real(0)}, RVK_NUMBER, -1},
        {"skeleton_animation_get", {}, RVK_STRING, 0},
        {"skeleton_animation_mix", {Text("a"), Text("b"), Real(1)}, RVK_NUMBER, -1},
        {"skeleton_animation_get_frame", {Real(0)}, RVK_NUMBER, -1},
        {"skeleton_animation_get_position", {Real(0)}, RVK_NUMBER, -1},
        {"skeleton_animation_is_finished", {Real(0)}, RVK_BOOL, 0},
        {"skeleton_skin_set", {Text("red")}, RVK_NUMBER, -1},
        {"skeleton_skin_get", {}, RVK_STRING, 0},
        {"skeleton_attachment_exists", {Text("x")}, RVK_UNDEFINED, 0},
        {"skeleton_attachment_destroy", {Text("x")}, RVK_UNDEFINED, 0},
        {"skeleton_bone_data_get", {Text("root"), Real(0)}, RVK_NUMBER, -1},
        {"skeleton_slot_colour_get", {Text("head")}, RVK_NUMBER, -1},
        {"skeleton_collision_draw_set", {Real(1)}, RVK_NUMBER, -1},
        {"skeleton_get_num_bounds", {}, RVK_NUMBER, 0},
        {"skeleton_get_minmax", {}, RVK_ARRAY, 0},
        {"skeleton_find_slot", {Real(0), Real(0), Real(0)}, RVK_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testvalues::Held result = Call(plain_, c.name, c.args);
        // Fatal on a wrong kind, since the number or text read next would mean nothing. Undefined
        // and array results are checked by kind alone.
        ASSERT_EQ(RValue_GetKind(result.get()), c.kind);
        if (c.kind == RVK_NUMBER || c.kind == RVK_BOOL) {
            EXPECT_EQ(result.get()->val, c.number);
        }
        if (c.kind == RVK_STRING) {
            EXPECT_STREQ(RValue_StringOrEmpty(result.get()), "");
        }
    }
}

TEST_F(SkeletonBuiltinsTest, PositionsWrapIntoTheAnimation) {
    CInstance* self = instances_[0];
    Number(self, "skeleton_animation_set", {Text("walk")});
    struct Case {
        double position, frame;
    };
    // The expected frames fit 30 frames over a position range of 0 to 1: 1.25 wraps to 0.25, and
    // 7.5 is cut to 7; -0.25 wraps to 0.75, and 22.5 is cut to 22; 1 wraps to the start.
    for (const Case c : {Case{1.25, 7}, Case{-0.25, 22}, Case{1, 0}, Case{0.5, 15}}) {
        SCOPED_TRACE(c.position);
        Number(self, "skeleton_animation_set_position", {testvalues::Real(0), testvalues::Real(c.position)});
        EXPECT_NEAR(Number(self, "skeleton_animation_get_frame", {testvalues::Real(0)}), c.frame, 1e-3);
    }
    // Reads back the last position the loop set, so the 0.5 case has to stay at its end.
    EXPECT_NEAR(Number(self, "skeleton_animation_get_position", {testvalues::Real(0)}), 0.5, 1e-9);
    // A value other than 0, so that the restart is visible in image_index.
    self->image_index = 9;
    Number(self, "skeleton_animation_set", {Text("walk")});
    EXPECT_EQ(self->image_index, 0) << "the same animation without a mix restarts";
}

TEST_F(SkeletonBuiltinsTest, BoneSetupDataIsSharedByEveryInstance) {
    const int32_t map = DS_AddMap(new CDS_Map());
    CDS_Map* values = DS_GetMap(map);
    EXPECT_TRUE(values->AddPair("x", 9, nullptr));
    EXPECT_EQ(Number(instances_[0], "skeleton_bone_data_set", {Text("arm"), testvalues::Real(map)}), 1);
    // With the map emptied, the 9 found afterwards can have come only from the skeleton's setup
    // data, written through one instance and read through the other.
    values->Clear();
    EXPECT_EQ(Number(instances_[1], "skeleton_bone_data_get", {Text("arm"), testvalues::Real(map)}), 1);
    // The key owns a string of its own, made for the lookup and freed after it.
    RValue key{};
    RValue_SetString(&key, "x");
    ASSERT_NE(values->Find(&key), nullptr);
    EXPECT_EQ(values->Find(&key)->value.val, 9);
    RValue_Free(&key);
    // An unknown bone on a real skeleton answers 0, unlike the -1 of an instance without a
    // skeleton.
    EXPECT_EQ(Number(instances_[1], "skeleton_bone_data_get", {Text("nobody"), testvalues::Real(map)}), 0);
}

// Memory refused at each request of the bone getters, answered with null or raised: the map they fill
// holds the bone's pairs alone, or holds what it held and the call raises.
TEST_F(SkeletonBuiltinsTest, BoneGettersFillTheMapWholeOrRaise) {
    // Made once, outside the runs, so that its string is not among the requests counted.
    const RValue bone = Text("arm");
    for (const char* name : {"skeleton_bone_data_get", "skeleton_bone_state_get"}) {
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            int32_t map = -1;
            std::string before, expected;
            testvalues::Held result;
            std::vector<RValue> args;
            // WriteString hands over a heap text that the caller frees. The copy lets the map's
            // contents be compared after the map itself is gone.
            const auto written = [&] {
                char* text = DS_GetMap(map)->WriteString();
                std::string copy = text;
                MemoryManager_Free(text);
                return copy;
            };
            // Gives each run a new map with a number and a text in it. A fill broken off halfway
            // would leave a map whose text matches neither the state before nor the expected one.
            const auto prepare = [&] {
                map = DS_AddMap(new CDS_Map());
                EXPECT_TRUE(DS_GetMap(map)->AddPair("x", 42, nullptr));
                EXPECT_TRUE(DS_GetMap(map)->AddPair("kept", 0, "a text"));
                before = written();
                args = {bone, testvalues::Real(map)};
            };
            const auto call = [&] {
                BuiltinByName(name)(result.get(), instances_[0], instances_[0], 2, args.data());
            };
            prepare(); // the skeleton record, the table and the call have their storage
            call();
            // The outcome of a call with no refusal is the reference for the runs below.
            expected = written();
            ASSERT_EQ(result.get()->val, 1);
            result = testvalues::Held();
            DS_FreeAll();
            // The map index, the result and the arguments are shared by the three lambdas: prepare
            // sets them, call uses them, and the check frees them again, so that no run starts
            // with leftovers of the last.
            heapcountdown::EachRefusalFrom(
                prepare, call,
                [&](const heapcountdown::Run& run) {
                    const std::string after = written();
                    EXPECT_TRUE(after == before || after == expected)
                        << name << " at request " << run.allowed << ": " << after;
                    // An unchanged map is right only if the call did not end normally. A call that
                    // gives up silently would let the script read old pairs as the bone's.
                    if (after == before) {
                        EXPECT_NE(run.ending, heapcountdown::Ending::Completed)
                            << name << " at request " << run.allowed << ": a refusal not reported";
                    }
                    result = testvalues::Held();
                    DS_FreeAll();
                },
                answer);
        }
    }
}

// Memory refused at each request of a list filler and of a bone setter, answered with null or raised:
// the names made for the list and the keys and values read from the map are released with the call.
TEST_F(SkeletonBuiltinsTest, ListFillerAndBoneSetterKeepNoTextWhenRefused) {
    const RValue bone = Text("arm");
    testvalues::Held result;
    std::vector<RValue> args;
    const auto prepareList = [&] {
        args = {testvalues::Real(skeletonSprite_), testvalues::Real(DS_AddList(new CDS_List()))};
    };
    const auto prepareMap = [&] {
        const int32_t map = DS_AddMap(new CDS_Map());
        // One value is a text and the other a number, so the setter also has to turn "12" into a
        // number and let go of what it read.
        EXPECT_TRUE(DS_GetMap(map)->AddPair("length", 0, "12"));
        EXPECT_TRUE(DS_GetMap(map)->AddPair("x", 3, nullptr));
        args = {bone, testvalues::Real(map)};
    };
    const auto call = [&](const char* name) {
        BuiltinByName(name)(result.get(), instances_[0], instances_[0], 2, args.data());
    };
    // Frees the result and the tables of a run and asserts nothing about how it ended, so either
    // outcome is accepted here. The other tests check the contents.
    const auto release = [&](const heapcountdown::Run&) {
        result = testvalues::Held();
        DS_FreeAll();
    };
    // The skeleton record, the tables and the call have their storage before the count.
    prepareList(), call("skeleton_bone_list"), prepareMap(), call("skeleton_bone_data_set");
    // The run's record is ignored by the lambda, so an empty one will do.
    release({});
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        heapcountdown::EachRefusalFrom(prepareList, [&] { call("skeleton_bone_list"); }, release, answer);
        heapcountdown::EachRefusalFrom(prepareMap, [&] { call("skeleton_bone_data_set"); }, release, answer);
    }
}

// A built-in that fills a script's list: the sprite argument before the list, or a point; the values a
// call adds to the kit skeleton's data; whether they take the place of the list's items.
struct SkeletonListCase {
    const char* name;
    // When set, the arguments are the sprite and the list. Otherwise the list comes alone, or
    // after a point when replaces is set.
    bool withSprite;
    // The number of values one call puts in the list, not counting the 16 items already there.
    int32_t added;
    bool replaces;
    // Passed on only when replaces is set; the other cases leave them at 0.
    double x, y;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const SkeletonListCase& c, std::ostream* out) {
    *out << c.name;
}

class SkeletonListRefusalTest : public SkeletonBuiltinsTest,
                                public testing::WithParamInterface<SkeletonListCase> {};

// Memory refused at each request, answered with null or raised: the list (full, so that it must grow)
// holds what it held, with the refusal reported, or every value of the call; the maps of the slot lists
// are those the list names, or none.
TEST_P(SkeletonListRefusalTest, FillsTheListWholeOrNotAtAll) {
    using testvalues::Real;
    const SkeletonListCase& c = GetParam();
    CInstance* self = instances_[0];
    // Places the instance so that the point 110, 80 of the skeleton_find_slot case, 10 to the
    // right and 20 above, falls on its slots.
    self->x = 100, self->y = 100;
    // The count is all that is needed; the two out values are required by the call and dropped.
    const auto liveMaps = [] {
        int32_t highest = 0, length = 0;
        return DS_CountMaps(&highest, &length);
    };
    const auto written = [](int32_t list) {
        char* text = DS_GetList(list)->WriteString();
        std::string copy = text;
        MemoryManager_Free(text);
        return copy;
    };
    testvalues::Held result;
    std::vector<RValue> args;
    int32_t list = -1;
    std::string before, expected;
    const auto prepare = [&] {
        list = DS_AddList(new CDS_List());
        // Sixteen items bring the list to its capacity, so the first value added asks for memory.
        // The assertion below guards this: with room to spare, the refusal to grow would go
        // untested.
        for (int i = 0; i < 16; ++i) {
            const RValue item = Real(i);
            DS_GetList(list)->Add(&item);
        }
        // A fatal assertion in a lambda leaves just the lambda, not the test.
        ASSERT_EQ(DS_GetList(list)->count, DS_GetList(list)->capacity);
        before = written(list);
        args.clear();
        // The order matters, as built-ins read arguments by position: the sprite or the point
        // first, the list last.
        if (c.withSprite) args.push_back(Real(skeletonSprite_));
        if (c.replaces) args.push_back(Real(c.x)), args.push_back(Real(c.y));
        args.push_back(Real(list));
    };
    const auto call = [&] {
        BuiltinByName(c.name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
    };
    const auto release = [&] {
        result = testvalues::Held();
        DS_FreeAll();
    };
    prepare(); // the skeleton record, the tables and the call have their storage
    call();
    // A replacing call leaves its own values alone, 3 for skeleton_find_slot; the others append,
    // so skeleton_slot_data ends at 16 + 7 = 23.
    ASSERT_EQ(DS_GetList(list)->count, c.added + (c.replaces ? 0 : 16));
    expected = written(list);
    // The slot lists name maps made by the call, so a whole fill leaves this many maps alive and a
    // refused one has to leave none.
    const int32_t mapsAfter = liveMaps();
    release();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusalFrom(
            prepare, call,
            [&](const heapcountdown::Run& run) {
                const std::string after = written(list);
                const int32_t maps = liveMaps();
                // With the list unchanged, a map still alive would be named by nothing and out of
                // the script's reach.
                if (after == before) {
                    EXPECT_EQ(maps, 0) << "at request " << run.allowed;
                    EXPECT_NE(run.ending, heapcountdown::Ending::Completed)
                        << "at request " << run.allowed << ": a refusal not reported";
                } else {
                    // Any change at all has to be the full one; a list that grew by a part of the
                    // values fails here.
                    EXPECT_EQ(after, expected) << "at request " << run.allowed;
                    EXPECT_EQ(maps, mapsAfter) << "at request " << run.allowed;
                }
                release();
            },
            answer);
}

// The counts are those of the kit skeleton: 3 animations, 2 skins, 3 bones and 7 slots. A change
// to the kit's data has to be followed here.
const SkeletonListCase kSkeletonListCases[] = {
    {"skeleton_animation_list", true, 3, false, 0, 0},
    {"skeleton_skin_list", true, 2, false, 0, 0},
    {"skeleton_bone_list", true, 3, false, 0, 0},
    {"skeleton_slot_list", true, 7, false, 0, 0},
    {"skeleton_slot_data", true, 7, false, 0, 0},
    {"skeleton_slot_data_instance", false, 7, false, 0, 0},
    {"skeleton_find_slot", false, 3, true, 110, 80},
};

INSTANTIATE_TEST_SUITE_P(Fillers, SkeletonListRefusalTest, testing::ValuesIn(kSkeletonListCases),
                         [](const testing::TestParamInfo<SkeletonListCase>& info) {
                             // A parameter name may hold just letters, digits and underscores and
                             // must be unique in the suite; the built-in names meet both
                             // conditions.
                             return std::string(info.param.name);
                         });

TEST_F(SkeletonBuiltinsTest, SlotColoursListsAndBounds) {
    CInstance* self = instances_[0];
    EXPECT_EQ(Number(self, "skeleton_slot_colour_get", {Text("body")}), 4294967295.0) << "a white slot";
    Number(self, "skeleton_slot_colour_set", {Text("body"), testvalues::Real(0x0000FF), testvalues::Real(0.5)});
    // The colour's top byte stays FF although the alpha was set to 0.5: the alpha is not mixed
    // into the colour and is read with its own getter.
    EXPECT_EQ(Number(self, "skeleton_slot_colour_get", {Text("body")}), double(0xFF0000FF));
    EXPECT_EQ(Number(self, "skeleton_slot_alpha_get", {Text("body")}), 0.5);
    // An unknown slot gives the same number as a white one, so the result cannot tell a script
    // whether the slot exists.
    EXPECT_EQ(Number(self, "skeleton_slot_colour_get", {Text("nothing")}), 4294967295.0);

    const int32_t list = DS_AddList(new CDS_List());
    Number(self, "skeleton_animation_list", {testvalues::Real(skeletonSprite_), testvalues::Real(list)});
    EXPECT_EQ(DS_GetList(list)->Size(), 3);
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  Call(self, "skeleton_skin_list", {testvalues::Real(12345), testvalues::Real(list)});
              }),
              "skeleton_skin_list: Sprite is not a Skeleton");
    // The sprite is valid here and the list is not, so the error comes from the list check, whose
    // message does not name the built-in.
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  Call(self, "skeleton_slot_list", {testvalues::Real(skeletonSprite_), testvalues::Real(999)});
              }),
              "Data structure with index does not exist.");

    EXPECT_EQ(Number(self, "skeleton_get_num_bounds"), 1);
    testvalues::Held bounds = Call(self, "skeleton_get_bounds", {testvalues::Real(0)});
    ASSERT_EQ(RValue_GetKind(bounds.get()), RVK_ARRAY);
    // Two leading values are there even for a box that does not exist, as index 3 shows below; the
    // existing box adds 8 more.
    EXPECT_EQ(bounds.get()->arr->length, 2 + 8);
    testvalues::Held none = Call(self, "skeleton_get_bounds", {testvalues::Real(3)});
    EXPECT_EQ(none.get()->arr->length, 2);
}

TEST_F(SkeletonBuiltinsTest, DrawInstanceChecksItsArguments) {
    EXPECT_EQ(testvalues::ErrorOf([&] { Call(plain_, "draw_skeleton_instance", {testvalues::Real(100001)}); }),
              "Invalid number of arguments to draw_skeleton_instance() - should be 11 arguments");
}

// The instance is found once the arguments are read: one whose frame argument's conversion frees the
// instance draws nothing and says that it is not found.
TEST_F(SkeletonBuiltinsTest, DrawInstanceFindsTheInstanceAfterReadingItsArguments) {
    CInstance* doomed = instances_[1];
    // Makes the skeleton record beforehand, so that the message expected below cannot come from an
    // instance that lacks one.
    ASSERT_NE(doomed->GetSkeletonInstance(), nullptr);
    InstanceMap_Add(doomed);
    const RValue frame = testvalues::ConvertingStruct([&] {
        // Taken out of the map before it is deleted, so the map never holds a pointer to a freed
        // instance. Clearing the fixture's pointer keeps TearDown from deleting it twice.
        InstanceMap_Remove(doomed);
        delete doomed;
        instances_[1] = nullptr;
    });
    // The id is read while the instance is alive; after the call doomed must not be followed. The
    // list has the 11 values the built-in insists on, with the freeing one in fourth place.
    std::vector<RValue> args = {testvalues::Real(doomed->id), Text(""), Text(""), frame,
                                testvalues::Real(0),          testvalues::Real(0), testvalues::Real(1),
                                testvalues::Real(1),          testvalues::Real(0), testvalues::Real(0xFFFFFF),
                                testvalues::Real(1)};
    // The call runs on plain_, so the instance freed midway is the one being drawn and not the
    // caller.
    const std::string printed = DebugConsoleOutput([&] { Call(plain_, "draw_skeleton_instance", args); });
    // The stored code refers to locals of this test and must not outlive them.
    testvalues::ConvertingStructCode() = nullptr;
    EXPECT_EQ(instances_[1], nullptr) << "the argument was read";
    // The printed line shows that the lookup came after the conversions. Had the instance been
    // found first, the draw would have gone on with a freed one.
    EXPECT_NE(printed.find("skeleton_draw_instance: could not find specified instance"), std::string::npos) << printed;
}

} // namespace
