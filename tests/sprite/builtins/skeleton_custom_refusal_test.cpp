// Custom attachments and skins that scripts make, with the heap refusing each request in turn: a create
// or replace that fails leaves the instance's attachments, their atlases and its slots as they were and
// keeps no block; one that completes has made or swapped the whole attachment. The same for the
// instance's skeleton record made by its first such call, and for a skin made from the data's skins.
#include "sprite/builtins/skeleton_builtins.h"

#include "base/scope/scoped_value.h"
#include "instance/instances/instance.h"
#include "platform/skeleton/skeleton.h"
#include "runtime/gc/gc.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "sprite/skeleton/skeleton_source.h"
#include "sprite/sprite_world.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Longer than a text keeps inline, so that each copy of it is a request of its own.
constexpr const char* kShownName = "an attachment shown in the body slot";
constexpr const char* kNewName = "an attachment that the create makes anew";

class SkeletonCustomRefusalTest : public SpriteWorldTest {
  protected:
    void SetUp() override {
        SpriteWorldTest::SetUp();
        Function_FreeTable();
        Skeleton_InitFunctions();
        const int32_t skeletal = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(skeletal);
        sprite->kind = SPRITE_SKELETON;
        sprite->frameCount = kSkeletonFrameCount;
        sprite->skeleton = KitSkeletonSprite(nullptr);
        ASSERT_TRUE(sprite->skeleton->IsValid()) << SkeletonSprite_LastError();
        bitmap_ = RuntimeSprite(8, 4, {0xFF0000FF, 0xFF00FF00}, 2, 1);
        self_ = new CInstance(0, 0, 100001, -1, false);
        self_->sprite_index = skeletal;
        record_ = self_->GetSkeletonInstance();
        ASSERT_NE(record_, nullptr);
        std::vector<RValue> create = Arguments(kShownName, 0), set = {Text("body"), Text(kShownName)};
        ASSERT_EQ(Call("skeleton_attachment_create", create), 1);
        ASSERT_EQ(Call("skeleton_attachment_set", set), 1);
    }
    void TearDown() override {
        delete self_;
        Function_FreeTable();
        SpriteWorldTest::TearDown();
    }

    // The built-in on self (self_ unless given); the arguments are passed as they are, so that a call
    // under the count-down asks for no memory of its own.
    double Call(const char* name, std::vector<RValue>& args, CInstance* self = nullptr) {
        if (self == nullptr) self = self_;
        testvalues::Held result;
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
        return result.get()->val;
    }
    RValue Text(const char* text) {
        texts_.push_back(testvalues::Held::Text(text));
        return *texts_.back().get();
    }
    // name, the bitmap sprite, frame, x, y, scales, rotation and, when asked, colour and alpha.
    std::vector<RValue> Arguments(const char* name, int32_t frame, bool colour = false) {
        using testvalues::Real;
        std::vector<RValue> args = {Text(name), Real(bitmap_), Real(frame), Real(3),
                                    Real(4),    Real(2),       Real(0.5),   Real(30)};
        if (colour) args.insert(args.end(), {Real(0x00FF80), Real(0.5)});
        return args;
    }
    const SkAttachment* Shown(const char* slot) const {
        const SkSlot* found = SkSkeleton_FindSlot(record_->skeleton, slot);
        return found != nullptr ? found->attachment : nullptr;
    }

    int32_t bitmap_ = -1;
    CInstance* self_ = nullptr;
    CSkeletonInstance* record_ = nullptr;
    std::vector<testvalues::Held> texts_;
};

TEST_F(SkeletonCustomRefusalTest, AReplaceRefusedAtAnyRequestSwapsAllOrNothing) {
    struct Case {
        const char* builtin;
        bool colour;
    };
    for (const Case& c : {Case{"skeleton_attachment_replace", false}, Case{"skeleton_attachment_replace_colour", true},
                          Case{"skeleton_attachment_replace_color", true}})
        for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            SCOPED_TRACE(c.builtin);
            std::vector<RValue> args = Arguments(kShownName, 1, c.colour);
            const SkRegionAttachment* before = nullptr;
            const SkAtlas* atlasBefore = nullptr;
            heapcountdown::EachRefusalFrom(
                [&] {
                    before = record_->customAttachments[0];
                    atlasBefore = record_->customAtlases[0];
                },
                [&] { Call(c.builtin, args); },
                [&](const heapcountdown::Run& run) {
                    ASSERT_EQ(record_->customAttachments.size(), 1u);
                    ASSERT_EQ(record_->customAtlases.size(), 1u);
                    const SkRegionAttachment* now = record_->customAttachments[0];
                    EXPECT_EQ(Shown("body"), now) << "the slot shows the attachment the instance keeps";
                    if (run.ending != heapcountdown::Ending::Completed) {
                        EXPECT_EQ(now, before) << "refused at request " << run.allowed;
                        EXPECT_EQ(record_->customAtlases[0], atlasBefore);
                        return;
                    }
                    EXPECT_NE(now, before);
                    EXPECT_EQ(now->name, kShownName);
                    EXPECT_EQ(now->region, record_->customAtlases[0]->regions[0]);
                    EXPECT_EQ(now->scaleY, 0.5f);
                },
                answer);
        }
}

TEST_F(SkeletonCustomRefusalTest, ACreateRefusedAtAnyRequestAddsAllOrNothing) {
    struct Case {
        const char* builtin;
        bool colour;
    };
    for (const Case& c : {Case{"skeleton_attachment_create", false}, Case{"skeleton_attachment_create_colour", true}})
        for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            SCOPED_TRACE(c.builtin);
            std::vector<RValue> args = Arguments(kNewName, 0, c.colour);
            const SkRegionAttachment* shown = record_->customAttachments[0];
            heapcountdown::EachRefusal(
                [&] { Call(c.builtin, args); },
                [&](const heapcountdown::Run& run) {
                    EXPECT_EQ(Shown("body"), shown);
                    EXPECT_EQ(record_->customAttachments[0], shown);
                    const size_t count = run.ending == heapcountdown::Ending::Completed ? 2 : 1;
                    ASSERT_EQ(record_->customAttachments.size(), count) << "refused at request " << run.allowed;
                    ASSERT_EQ(record_->customAtlases.size(), count);
                    if (count == 2) {
                        EXPECT_EQ(record_->customAttachments[1]->name, kNewName);
                        EXPECT_TRUE(record_->DestroyAttachment(kNewName));
                    }
                },
                answer);
        }
}

// The first skeleton built-in of an instance makes its skeleton record: refused there, nothing of the
// record is kept and the list of live records does not name it (the next record made would meet it).
TEST_F(SkeletonCustomRefusalTest, AnInstancesFirstReplaceRefusedWhileMakingItsRecordKeepsNothing) {
    const int32_t skeletal = self_->sprite_index;
    std::vector<RValue> args = Arguments(kNewName, 0);
    for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        CInstance* fresh = nullptr;
        heapcountdown::EachRefusalFrom(
            [&] {
                fresh = new CInstance(0, 0, 100002, -1, false);
                fresh->sprite_index = skeletal;
            },
            [&] { Call("skeleton_attachment_replace", args, fresh); },
            [&](const heapcountdown::Run& run) {
                // The record is kept when it was made whole, with the attachment only when the call completed.
                const CSkeletonInstance* made = fresh->skeleton;
                const bool completed = run.ending == heapcountdown::Ending::Completed;
                EXPECT_TRUE(made != nullptr || !completed);
                EXPECT_EQ(made != nullptr ? made->customAttachments.size() : 0u, completed ? 1u : 0u);
                delete fresh;
            },
            answer);
    }
}

TEST_F(SkeletonCustomRefusalTest, ASkinRefusedAtAnyRequestKeepsNothing) {
    // With the collector off the skin object is registered nowhere: the check deletes the one a completed
    // call made.
    const ScopedValue<bool> collectorOff(g_GCEnabled, false);
    const char* names[] = {"default", "red"};
    for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        CSkeletonSkin* made = nullptr;
        heapcountdown::EachRefusal(
            [&] { made = record_->CreateSkin("a skin made of two of the data's skins", names, 2); },
            [&](const heapcountdown::Run& run) {
                EXPECT_EQ(made != nullptr, run.ending == heapcountdown::Ending::Completed);
                delete made;
                made = nullptr;
            },
            answer);
    }
}

} // namespace
