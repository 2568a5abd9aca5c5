// The working-calls sweep's digest of what scripts can read (hostile_sweep_digest.h), in the built game:
// a call changes the digest of its own family alone; a record made in another slot (a nested structure's
// holder too), or an array of the same content, hashes the same; a cycle is hashed once; what the
// asynchronous queue holds for its events is left out; and the comparison names the families a
// refused call left neither as before nor as after.
#include "builtins/ds/ds_map.h"
#include "game/game_world.h"
#include "game/hostile_sweep_digest.h"
#include "game/hostile_sweep_resources.h"
#include "instance/instances/room_instances.h"
#include "io/async_queue.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testvalues::Real;

class SweepDigestTest : public GameInSaveArea {
  protected:
    void SetUp() override {
        GameInSaveArea::SetUp();
        // With the null audio device, as the sweep runs: emitters are made.
        ASSERT_TRUE(driver.Start(GAME_DATA_PATH, 1, {}, DriverAudio::NullDevice));
        ASSERT_NE(Room_Current, nullptr);
        SweepScript::self = SweepScript::other = Room_Current->active.head;
    }
    void TearDown() override {
        SweepScript::self = SweepScript::other = nullptr;
        GameInSaveArea::TearDown();
    }
    static testvalues::Held Use(const char* name, const std::vector<RValue>& args = {}) {
        return SweepScript::Use(name, args);
    }
    // The families whose digest the call changed, joined by ", ".
    static std::string ChangedBy(const std::function<void()>& call) {
        const SweepDigest before = SweepDigest_Take();
        call();
        const SweepDigest change = SweepDigest_Take().Less(before);
        std::string families;
        for (int32_t family = 0; family < SWEEP_FAMILY_COUNT; ++family)
            if (change.families[static_cast<size_t>(family)] != 0)
                families += (families.empty() ? "" : ", ") + std::string(SweepDigest_FamilyName(family));
        return families;
    }
    std::vector<testvalues::Held> m_keep;
    RValue Text(const char* text) { return SweepScript::Text(text, m_keep); }
};

TEST_F(SweepDigestTest, ACallChangesTheDigestOfItsOwnFamilyAlone) {
    const double list = SweepScript::Number(Use("ds_list_create"));
    const double buffer = SweepScript::Number(Use("buffer_create", {Real(16), Real(1), Real(1)}));
    const double system = SweepScript::Number(Use("part_system_create"));
    const double emitter = SweepScript::Number(Use("audio_emitter_create"));
    const struct {
        const char* family;
        std::function<void()> call;
    } cases[] = {
        {"ds", [&] { Use("ds_list_add", {Real(list), Real(1)}); }},
        {"globals", [&] { Use("variable_global_set", {Text("sweep_digest"), Real(2)}); }},
        // An instance made at a depth joins the layer of that depth.
        {"instances, layers", [&] { Use("instance_create_depth", {Real(8), Real(8), Real(0), Real(0)}); }},
        {"buffers", [&] { Use("buffer_write", {Real(buffer), Real(1), Real(7)}); }},
        {"paths", [&] { Use("path_add"); }},
        {"high scores", [&] { Use("highscore_add", {Text("sweep"), Real(1000000)}); }},
        {"layers", [&] { Use("layer_create", {Real(-77)}); }},
        {"surfaces", [&] { Use("surface_create", {Real(8), Real(8)}); }},
        {"particles", [&] { Use("part_system_position", {Real(system), Real(5), Real(6)}); }},
        {"audio emitters", [&] { Use("audio_emitter_gain", {Real(emitter), Real(0.5)}); }},
    };
    for (const auto& made : cases)
        EXPECT_EQ(ChangedBy(made.call), made.family) << made.family;
    // Reading changes nothing.
    EXPECT_EQ(ChangedBy([] { (void)SweepDigest_Take(); }), "");
}

TEST_F(SweepDigestTest, RecordsAndValuesAreHashedByContentNotBySlotOrAddress) {
    // A list made in another slot (the first one still there) changes the digest as the first did.
    const auto makeList = [] {
        const double list = SweepScript::Number(Use("ds_list_create"));
        Use("ds_list_add", {Real(list), Real(3)});
    };
    const SweepDigest before = SweepDigest_Take();
    makeList();
    const SweepDigest first = SweepDigest_Take();
    makeList();
    EXPECT_EQ(SweepDigest_Take().Less(first), first.Less(before));
    // So does a map holding a nested list, whose id in the map is the new list's.
    const auto makeNested = [this] { Use("json_decode", {Text("{\"a\":[1,2]}")}); };
    const SweepDigest nestedBefore = SweepDigest_Take();
    makeNested();
    const SweepDigest nestedFirst = SweepDigest_Take();
    makeNested();
    EXPECT_EQ(SweepDigest_Take().Less(nestedFirst), nestedFirst.Less(nestedBefore));
    // Two arrays of the same content, one holding itself: the global's digest is the same whichever it
    // holds, and the cycle ends.
    const testvalues::Held a = Use("array_create", {Real(2), Real(4)});
    const testvalues::Held b = Use("array_create", {Real(2), Real(4)});
    Use("variable_global_set", {Text("sweep_digest_array"), *a.get()});
    const SweepDigest withA = SweepDigest_Take();
    Use("variable_global_set", {Text("sweep_digest_array"), *b.get()});
    EXPECT_EQ(SweepDigest_Take(), withA);
    Use("array_push", {*b.get(), *b.get()});
    const SweepDigest cycled = SweepDigest_Take();
    EXPECT_NE(cycled.families[SWEEP_FAMILY_GLOBALS], withA.families[SWEEP_FAMILY_GLOBALS]);
    EXPECT_EQ(SweepDigest_Take(), cycled);
}

TEST_F(SweepDigestTest, WhatTheQueueHoldsForItsEventsIsLeftOutAndAMapACallMakesIsNot) {
    const SweepDigest before = SweepDigest_Take();
    // Another thread posts a result, as a looping video does at each start: the result's map and the
    // header map its entry is made with wait in the queue, no call's doing.
    std::thread poster([] {
        Async_PostDSMapEvent(DsMap_CreateFromPairs(1, "type", 0.0, "video_start"), 70);
    });
    poster.join();
    EXPECT_EQ(SweepDigest_Take(), before);
    // A map that a call makes counts, empty as those two are.
    EXPECT_EQ(ChangedBy([] { Use("ds_map_create"); }), "ds");
}

TEST(SweepDigestCompare, NamesTheFamiliesLeftNeitherAsBeforeNorAsAfter) {
    SweepDigest done, refused;
    done.families[SWEEP_FAMILY_DS] = 5;
    done.families[SWEEP_FAMILY_GLOBALS] = 9;
    // As before, and as after.
    EXPECT_EQ(SweepDigest_Differs(refused, done), "");
    EXPECT_EQ(SweepDigest_Differs(done, done), "");
    // Another change in a family.
    refused = done;
    refused.families[SWEEP_FAMILY_DS] = 6;
    refused.families[SWEEP_FAMILY_PATHS] = 1;
    EXPECT_EQ(SweepDigest_Differs(refused, done), "ds, paths");
    // Part of the work kept: one family as after, the other as before.
    refused = SweepDigest();
    refused.families[SWEEP_FAMILY_DS] = 5;
    EXPECT_EQ(SweepDigest_Differs(refused, done), "globals as before while ds as after");
}

} // namespace
