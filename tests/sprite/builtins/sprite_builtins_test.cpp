// The sprite built-ins called as scripts call them: queries of missing sprites, every refusal of
// vector and skeleton sprites, frame placement on texture pages, the struct of sprite_get_info, the
// prefetch and flush forms, nine slices and saving strips.
#include "sprite/builtins/sprite_builtins.h"

#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/png_decode.h"
#include "gfx/texture/texture_page_entry.h"
#include "instance/instances/instance.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sprite/coloured_frames.h"
#include "sprite/nine_slice.h"
#include "sprite/skeleton/skeleton_source.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

namespace {

using testvalues::Real;

// Runs sprite built-ins by name through the function table, as a script would reach them, and
// checks the answer, the raised error or the console text. The fixture refills that table, then
// adds to the coloured bitmap sprite one vector and one skeleton sprite that carry little more
// than their kind, and an instance for the calls. Tests use Call for answers and Error for
// refusals, and read the sprite table for side effects. Further fixtures add a save area for
// files, or leave the instance out where garbage is collected. Sequences and frame lists lent to a
// sprite are taken back before teardown.
class SpriteBuiltinsTest : public ColouredFramesTest {
  protected:
    // The base comes first because it resets the sprite world; sprites added before it would be
    // lost. The function table is emptied before the four groups register, so the names found are
    // those of this fixture alone.
    void SetUp() override {
        ColouredFramesTest::SetUp();
        Function_FreeTable();
        SpriteInfo_InitFunctions();
        SpriteQuery_InitFunctions();
        SpriteEdit_InitFunctions();
        SpriteTexture_InitFunctions();
        vector_ = Sprite_AddEmpty();
        Sprite_Get(vector_)->kind = SPRITE_VECTOR;
        skeleton_ = Sprite_AddEmpty();
        Sprite_Get(skeleton_)->kind = SPRITE_SKELETON;
        // This count is what sprite_get_number and num_subimages give back below as 2147483647, so
        // a skeletal sprite never looks as if it had run out of frames.
        Sprite_Get(skeleton_)->frameCount = kSkeletonFrameCount;
        instance_ = new CInstance(0, 0, 100001, -1, false);
    }
    // Undoes SetUp in reverse: the instance and the table go while the sprite world and the device
    // still stand.
    void TearDown() override {
        delete instance_;
        Function_FreeTable();
        ColouredFramesTest::TearDown();
    }

    // The one instance is passed for both instance parameters. The arguments are taken by value,
    // so a built-in that writes into its argument array cannot disturb the caller's list. The
    // result comes back in a holder, so arrays and structs stay alive while the test looks into
    // them.
    testvalues::Held Call(const char* name, std::vector<RValue> args) {
        testvalues::Held result;
        BuiltinByName(name)(result.get(), instance_, instance_, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    // Gives the text of the script error the call raises, so a refusal can be compared word for
    // word; the call's result is dropped.
    std::string Error(const char* name, std::vector<RValue> args) {
        return testvalues::ErrorOf([&] { Call(name, args); });
    }

    // Hands out a plain RValue while the holder stays in texts_. A temporary holder would let go
    // of the string at the end of the expression, before the built-in reads it.
    RValue Text(const char* text) {
        texts_.push_back(testvalues::Held::Text(text));
        return *texts_.back().get();
    }

    // Owners of the strings given out by Text. They live as long as the fixture object, so a value
    // from Text may sit in a table of cases or be used in several calls.
    std::vector<testvalues::Held> texts_;
    int32_t vector_ = -1, skeleton_ = -1;
    CInstance* instance_ = nullptr;
};

TEST_F(SpriteBuiltinsTest, QueriesOfAMissingSpriteAnswerTheirDefaults) {
    // 999 is far above the few indices this fixture uses, so it names no sprite. The numeric
    // getters share -1 as their answer, while sprite_exists answers 0 and sprite_get_name a marker
    // text.
    for (const char* name : {"sprite_get_number", "sprite_get_width", "sprite_get_height", "sprite_get_xoffset",
                             "sprite_get_yoffset", "sprite_get_bbox_mode", "sprite_get_bbox_left",
                             "sprite_get_bbox_bottom", "sprite_get_speed", "sprite_get_speed_type"})
        EXPECT_EQ(Call(name, {Real(999)}).get()->val, -1) << name;
    EXPECT_EQ(Call("sprite_exists", {Real(999)}).get()->val, 0);
    EXPECT_STREQ(RValue_StringOrEmpty(Call("sprite_get_name", {Real(999)}).get()), "<undefined>");
    EXPECT_EQ(Call("sprite_get_number", {Real(sprite_)}).get()->val, 3);
    EXPECT_EQ(Call("sprite_get_number", {Real(skeleton_)}).get()->val, 2147483647);
    // The default is not silent for the speed: the lookup also names the missing id on the
    // console, without raising an error.
    EXPECT_EQ(DebugConsoleOutput([&] { Call("sprite_get_speed", {Real(999)}); }), "Sprite id 999 not found\n");
}

TEST_F(SpriteBuiltinsTest, VectorAndSkeletonSpritesAreRefusedWithTheirMessages) {
    const double b = sprite_, v = vector_, s = skeleton_;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    // The order of the checks shows in the rows with two unsuitable sprites. Assigning to the
    // skeleton from the vector sprite reports the vector source, not the skeleton destination, so
    // the vector checks come before the skeleton ones. Some built-ins use the vector wording for a
    // skeletal sprite as well, as sprite_save and sprite_get_uvs do here, so the texts must be
    // matched to the built-in and not only to the kind.
    const Case cases[] = {
        {"sprite_duplicate", {Real(v)}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {Real(s)}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign", {Real(999), Real(b)}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", {Real(v), Real(s)}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {Real(s), Real(v)}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", {Real(s), Real(b)}, "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", {Real(b), Real(s)}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {Real(b), Real(999)}, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge", {Real(v), Real(b)}, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {Real(b), Real(v)}, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {Real(s), Real(b)}, "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge", {Real(b), Real(s)}, "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_collision_mask", {Real(s), Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)},
         "sprite_collision_mask: not supported for vector sprites"},
        {"sprite_set_alpha_from_sprite", {Real(s), Real(b)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {Real(b), Real(v)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite"},
        {"sprite_add_from_surface", {Real(v), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)},
         "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_save", {Real(s), Real(0), Text("a.png")}, "sprite_save: not supported for vector sprites"},
        {"sprite_save_strip", {Real(v), Text("a.png")}, "sprite_save_strip: not supported for vector sprites"},
        {"sprite_get_uvs", {Real(999), Real(0)}, "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", {Real(s), Real(0)}, "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_texture", {Real(v), Real(0)}, "sprite_get_texture: not supported for vector sprites"},
        {"sprite_get_texture", {Real(s), Real(0)}, "sprite_get_texture: not supported for skeleton based sprites"},
        {"sprite_get_nineslice", {Real(b), Real(0)}, "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument"},
    };
    // The built-in's name goes into the trace because many rows share this one expectation;
    // without it a failure would not say which call it came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error(c.name, c.args), c.error);
    }
}

// Four frames are laid side by side on the 4 pixel wide texture of the coloured sprite, one column
// each, so the left edge returned tells which frame was picked: frame i starts at i / 4.
TEST_F(SpriteBuiltinsTest, UvsOfAFrameArgumentWrapAndMinusOneIsTheImageIndex) {
    const int32_t texture = Sprite_Get(sprite_)->GetTextureId(0);
    TexturePageEntry entries[4];
    TexturePageEntry* list[4];
    for (int16_t i = 0; i < 4; ++i) {
        // Frame i takes a source area 1 wide and 2 high at (i, 0), within a bounding size of 2 x
        // 2. The seventh value of the answer is therefore 1 / 2 = 0.5 whichever frame is asked
        // for.
        entries[i] = {i, 0, 1, 2, 0, 0, 1, 2, 2, 2, static_cast<int16_t>(texture)};
        list[i] = &entries[i];
    }
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    sprite->frames = list;
    sprite->frameListCount = sprite->frameCount = 4;
    // The fraction is there on purpose: 2.7 has to be cut down to frame 2, where rounding would
    // give 3.
    instance_->image_index = 2.7f;
    // Asks for the UVs of one frame, checks the parts that are the same for each frame, and
    // returns the left edge for the caller to compare.
    const auto left = [&](double frame) {
        testvalues::Held uvs = Call("sprite_get_uvs", {Real(index), Real(frame)});
        EXPECT_EQ(uvs.get()->arr->length, 8);
        EXPECT_DOUBLE_EQ(uvs.get()->arr->items[6].val, 0.5) << "source width / bounding width";
        return uvs.get()->arr->items[0].val;
    };
    EXPECT_DOUBLE_EQ(left(-1), 2 / 4.0);
    // Past the end the frame wraps: 5 modulo 4 is 1, so the left edge is 1 / 4.
    EXPECT_DOUBLE_EQ(left(5), 1 / 4.0);
    // A negative frame other than -1 takes the image index too: the answer is frame 2, where
    // wrapping -8 over four frames would have given frame 0.
    EXPECT_DOUBLE_EQ(left(-8), 2 / 4.0);
    EXPECT_EQ(Call("sprite_get_texture", {Real(index), Real(-1)}).get()->v64, sprite->GetTexture(2))
        << "-1 is the image index for the texture too";
    // The entries and their list live on this function's stack. The sprite has to let go of them,
    // counts included, before teardown resets the sprite world and disposes of what sprites hold.
    sprite->frames = nullptr;
    sprite->frameListCount = sprite->frameCount = 0;
}

TEST_F(SpriteBuiltinsTest, InfoOfBitmapAndSkeletonSprites) {
    testvalues::Held info = Call("sprite_get_info", {Real(sprite_)});
    // The kind is asserted, not merely expected, because the next line follows the object pointer,
    // which means nothing for another kind of value.
    ASSERT_EQ(RValue_GetKind(info.get()), RVK_OBJECT);
    QXObjectBase* object = info.get()->obj;
    EXPECT_EQ(object->FindVariable("num_subimages")->val, 3);
    // The coloured sprite has no sequence, so a speed of 1 and a type of -1 stand for a sprite
    // without one.
    EXPECT_EQ(object->FindVariable("frame_speed")->val, 1);
    EXPECT_EQ(object->FindVariable("frame_type")->val, -1);
    ASSERT_NE(object->FindVariable("frames"), nullptr);
    EXPECT_EQ(object->FindVariable("frames")->arr->length, 3);
    EXPECT_EQ(RValue_GetKind(object->FindVariable("nineslice")), RVK_UNDEFINED);
    testvalues::Held skeleton = Call("sprite_get_info", {Real(skeleton_)});
    EXPECT_EQ(skeleton.get()->obj->FindVariable("num_subimages")->val, 2147483647);
    // A skeletal sprite's struct lacks the member altogether, which differs from having it
    // undefined as nineslice is above. Scripts can tell the two apart.
    EXPECT_FALSE(skeleton.get()->obj->HasVariable("frames"));
    testvalues::Held missing = Call("sprite_get_info", {Real(999)});
    EXPECT_EQ(RValue_GetKind(missing.get()), RVK_UNDEFINED);
}

// The heap refusing at any request while the description of a skeletal sprite is built, raising: the
// texts being put in its lists belong to the call until a list holds them, so nothing is left once the
// collector has freed the struct. No instance is made: the collection would free it.
// sprite_collision_mask refused the memory of its masks (each request in turn, answered with null): the
// sprite's precise flag stays with the masks it has, never precise without them.
TEST_F(SpriteBuiltinsTest, ACollisionMaskRefusedKeepsTheFlagWithTheMasks) {
    // Only the kind of mask varies between the calls: 1 asks for a rectangle, which needs no mask
    // data, and 0 for a precise mask, which does.
    const auto mask = [&](double kind) {
        Call("sprite_collision_mask",
             {Real(sprite_), Real(0), Real(1), Real(0), Real(0), Real(0), Real(0), Real(kind), Real(0)});
    };
    const CSprite* sprite = Sprite_Get(sprite_);
    mask(1); // a rectangle: no masks
    ASSERT_EQ(sprite->preciseFlag, 0);
    // After each run the flag and the mask data must agree, whether the run got its memory or not.
    // Testing for agreement instead of a fixed value lets one check serve refused and complete
    // runs alike; the line after it then makes sure that the last run did build a mask.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] { mask(0); },
        [&](bool) { EXPECT_EQ(sprite->preciseFlag != 0, sprite->GetMaskData(0) != nullptr); }));
    EXPECT_NE(sprite->GetMaskData(0), nullptr);
}

class SpriteInfoRefusedTest : public ColouredFramesTest {
  protected:
    // Registers just the group that holds sprite_get_info, and makes no instance, since the tests
    // here run full collections.
    void SetUp() override {
        ColouredFramesTest::SetUp();
        Function_FreeTable();
        SpriteInfo_InitFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        ColouredFramesTest::TearDown();
    }
};

TEST_F(SpriteInfoRefusedTest, ASkeletonInfoRefusedMemoryKeepsNothing) {
    CSprite* sprite = Sprite_Get(sprite_);
    // The coloured sprite is turned into a skeletal one by hand: both the kind and the skeleton
    // source are set, so the description has a real skeleton to list, unlike the bare skeleton
    // sprite of the other fixture.
    sprite->kind = SPRITE_SKELETON;
    sprite->skeleton = KitSkeletonSprite(nullptr);
    ASSERT_NE(sprite->skeleton, nullptr);
    // The holder of the result ends with the lambda, so the finished struct has no owner left when
    // the collection after it runs.
    const auto info = [this] {
        RValue args[1] = {Real(sprite_)};
        testvalues::Held result;
        BuiltinByName("sprite_get_info")(result.get(), nullptr, nullptr, 1, args);
    };
    const auto collect = [] {
        GC_FullCollect();
        GC_FullCollect();
    };
    // A first run with no refusal, collected as well, gets whatever is set up once on first use
    // out of the way, so that it is not taken for something a refused run left behind.
    info();
    collect();
    heapcountdown::EachRefusalFrom([] {}, info, [&](const heapcountdown::Run&) { collect(); },
                                   heapcountdown::Answer::ScriptError);
}

// A sprite's own sequence gives its speed and type, a struct per text of its message keys and one per
// key of its frames track; without one, the speed and type of none and no lists.
TEST_F(SpriteBuiltinsTest, InfoOfASpritesSequence) {
    testvalues::Held plain = Call("sprite_get_info", {Real(sprite_)});
    EXPECT_EQ(RValue_GetKind(plain.get()->obj->FindVariable("messages")), RVK_UNDEFINED);
    EXPECT_EQ(RValue_GetKind(plain.get()->obj->FindVariable("frame_info")), RVK_UNDEFINED);

    auto* sequence = new CSequence();
    sequence->playbackSpeed = 12;
    sequence->playbackSpeedType = 1;
    KeyChannelMap* messages = KeyChannelMap_New();
    auto* message = static_cast<CMessageEventKey*>(Key_New(KEY_MESSAGE_EVENT));
    const char* texts[2] = {"step", "shout"};
    // One key carrying two texts. The built-in flattens it into two structs that share the key's
    // frame, which is why the list is expected to have length 2 with frame 4 on its second entry.
    message->SetEvents(2, texts);
    EXPECT_TRUE(messages->Insert(0, message));
    EXPECT_TRUE(sequence->messageEventStore->AddKeyframe(4, 0, false, messages));
    CSequenceBaseTrack* frames = Track_New(TRACK_SPRITE_FRAMES);
    for (int32_t image = 0; image < 2; ++image) {
        KeyChannelMap* map = KeyChannelMap_New();
        auto* key = static_cast<CSpriteFramesTrackKey*>(Key_New(TRACK_SPRITE_FRAMES));
        // The images run against the order of the keys, so position and image cannot be confused:
        // the key at frame 0 shows image 2 and the key at frame 3 shows image 1.
        key->imageIndex = 2 - image;
        EXPECT_TRUE(map->Insert(0, key));
        EXPECT_TRUE(frames->store->AddKeyframe(3.0f * static_cast<float>(image), 3, false, map));
    }
    sequence->tracks.Add(sequence, frames);
    Sprite_Get(sprite_)->sequence = sequence;
    testvalues::Held info = Call("sprite_get_info", {Real(sprite_)});
    // Detached before the first ASSERT, which may leave the test early, so teardown does not meet
    // a sprite still tied to this sequence. The checks below read the struct alone.
    Sprite_Get(sprite_)->sequence = nullptr;

    QXObjectBase* object = info.get()->obj;
    EXPECT_EQ(object->FindVariable("frame_speed")->val, 12);
    EXPECT_EQ(object->FindVariable("frame_type")->val, 1);
    const RValue* list = object->FindVariable("messages");
    ASSERT_EQ(RValue_GetKind(list), RVK_ARRAY);
    ASSERT_EQ(list->arr->length, 2);
    EXPECT_EQ(list->arr->items[1].obj->FindVariable("frame")->val, 4);
    EXPECT_STREQ(RValue_StringOrEmpty(list->arr->items[1].obj->FindVariable("message")), "shout");
    const RValue* frameInfo = object->FindVariable("frame_info");
    ASSERT_EQ(RValue_GetKind(frameInfo), RVK_ARRAY);
    ASSERT_EQ(frameInfo->arr->length, 2);
    QXObjectBase* second = frameInfo->arr->items[1].obj;
    EXPECT_EQ(second->FindVariable("frame")->val, 3);
    EXPECT_EQ(second->FindVariable("duration")->val, 3);
    EXPECT_EQ(second->FindVariable("image_index")->val, 1);
}

// A sprite driven by a sequence plays at the sequence's speed: the getters answer it and the setter
// writes both.
TEST_F(SpriteBuiltinsTest, SpeedOfASpriteWithASequenceIsTheSequences) {
    CSprite* sprite = Sprite_Get(sprite_);
    auto* sequence = new CSequence();
    sequence->playbackSpeed = 12;
    sequence->playbackSpeedType = 1;
    sprite->sequence = sequence;
    EXPECT_EQ(Call("sprite_get_speed", {Real(sprite_)}).get()->val, 12);
    EXPECT_EQ(Call("sprite_get_speed_type", {Real(sprite_)}).get()->val, 1);
    Call("sprite_set_speed", {Real(sprite_), Real(7.5), Real(0)});
    // The setter reaches the sequence and the sprite's own field. Were one of them missed, the
    // speed would jump when the sequence is attached or removed.
    EXPECT_EQ(sequence->playbackSpeed, 7.5f);
    EXPECT_EQ(sequence->playbackSpeedType, 0);
    EXPECT_EQ(sprite->playbackSpeed, 7.5f);
    // Without the sequence the same built-ins fall back on the sprite's own fields, which now take
    // 4 and type 1.
    sprite->sequence = nullptr;
    Call("sprite_set_speed", {Real(sprite_), Real(4), Real(1)});
    EXPECT_EQ(Call("sprite_get_speed", {Real(sprite_)}).get()->val, 4);
    EXPECT_EQ(Call("sprite_get_speed_type", {Real(sprite_)}).get()->val, 1);
}

TEST_F(SpriteBuiltinsTest, PrefetchAndFlushForms) {
    EXPECT_EQ(Call("sprite_flush", {Real(999)}).get()->val, 0) << "a missing sprite answers 0";
    EXPECT_EQ(Call("sprite_flush", {Real(sprite_)}).get()->val, 0);
    EXPECT_EQ(Call("sprite_prefetch", {Real(sprite_)}).get()->val, 0);
    EXPECT_EQ(Call("sprite_prefetch", {Real(vector_)}).get()->val, -1);
    testvalues::Held array;
    for (int32_t i = 0; i < 2; ++i) {
        // The skeletal sprite goes first because it has a kind but no skeleton behind it, so the
        // call must stop there. Exactly one line of output and an answer of -1 show that the
        // second element was not reached.
        RValue element = Real(i == 0 ? skeleton_ : sprite_);
        EXPECT_TRUE(RValue_ArraySetValue(array.get(), &element, nullptr, i));
    }
    std::string printed;
    printed = DebugConsoleOutput([&] { EXPECT_EQ(Call("sprite_flush_multi", {*array.get()}).get()->val, -1); });
    EXPECT_EQ(printed, "sprite_flush_multi: spine sprite does not have skeleton (sprite id " +
                           std::to_string(skeleton_) + ")\n")
        << "the bitmap sprite after it is not handled";
    // A plain number in place of the array is reported on the console and does not raise a script
    // error.
    EXPECT_EQ(DebugConsoleOutput([&] { Call("sprite_prefetch_multi", {Real(3)}); }),
              "sprite_prefetch_multi: parameter should be array of sprite indices\n");
}

TEST_F(SpriteBuiltinsTest, NineSlicesMasksAndStrips) {
    testvalues::Held slices = Call("sprite_get_nineslice", {Real(sprite_)});
    ASSERT_EQ(RValue_GetKind(slices.get()), RVK_OBJECT);
    // The getter attaches the nine slice it returns, and the struct is the sprite's own object
    // rather than a copy, so a script's changes to it act on the sprite. Setting -1 then takes it
    // off again.
    EXPECT_EQ(Sprite_Get(sprite_)->nineSlice, slices.get()->obj);
    Call("sprite_set_nineslice", {Real(sprite_), Real(-1)});
    EXPECT_EQ(Sprite_Get(sprite_)->nineSlice, nullptr);
    EXPECT_EQ(DebugConsoleOutput([&] { Call("sprite_set_nineslice", {Real(sprite_), Real(5)}); }),
              "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");

    Call("sprite_collision_mask", {Real(sprite_), Real(0), Real(1), Real(0), Real(0), Real(3), Real(3), Real(1), Real(0)});
    EXPECT_EQ(Sprite_Get(sprite_)->preciseFlag, 0) << "a rectangle mask";

    // A strip wider than any image: the size is taken in 64 bits and reads as missing data.
    Sprite_Get(sprite_)->width = 1 << 30;
    // Three frames of 1 << 30 make a strip 3221225472 wide, while a signed 32-bit integer ends at
    // 2147483647. Nothing of that size is allocated: the call has to give up on the size alone.
    testvalues::Held name = testvalues::Held::Text("strip.png");
    EXPECT_EQ(DebugConsoleOutput([&] { Call("sprite_save_strip", {Real(sprite_), *name.get()}); }),
              "sprite_save_strip() failed - Missing bitmap data\n");
    // The real width is put back so that the sprite's size matches its 4 x 4 frames again before
    // teardown.
    Sprite_Get(sprite_)->width = 4;
}

// Adds a save area to the sprite fixture, for the built-ins that write or read files. It is set up
// last and torn down first, so the sprites outlive the files made from them.
class SpriteSaveTest : public SpriteBuiltinsTest, public SaveArea {
  protected:
    void SetUp() override {
        SpriteBuiltinsTest::SetUp();
        SetUpSaveArea();
    }
    void TearDown() override {
        TearDownSaveArea();
        SpriteBuiltinsTest::TearDown();
    }

    // The pixels of a PNG file of the save area, with its size.
    std::vector<uint8_t> Decoded(const char* name, int* w, int* h) {
        const std::string file = Read(Prefix() / name);
        MemoryManagerPtr<uint8_t> pixels(
            ReadPNGFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), w, h, false));
        if (pixels == nullptr) return {};
        return std::vector<uint8_t>(pixels.get(), pixels.get() + static_cast<size_t>(*w) * *h * 4);
    }
};

// A frame is saved at the sprite's size; a strip puts the frames side by side; a frame that is not
// there (frames are not wrapped) saves nothing.
TEST_F(SpriteSaveTest, SavedFramesAndStripsDecodeBack) {
    Call("sprite_save", {Real(sprite_), Real(1), Text("frame.png")});
    Call("sprite_save_strip", {Real(sprite_), Text("strip.png")});
    int w = 0, h = 0;
    const std::vector<uint8_t> frame = Decoded("frame.png", &w, &h);
    ASSERT_EQ(frame.size(), 4u * 4 * 4);
    // The bytes lie in the order red, green, blue, alpha and are joined with red lowest, giving
    // the 0xAABBGGRR form of kFrames. Frame 1 is green, so each pixel must come out as 0xFF00FF00.
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(frame[i] | frame[i + 1] << 8 | frame[i + 2] << 16 | uint32_t(frame[i + 3]) << 24, kFrames[1]);
    const std::vector<uint8_t> strip = Decoded("strip.png", &w, &h);
    ASSERT_EQ(w, 12);
    ASSERT_EQ(h, 4);
    // Three frames of width 4 give 12 columns, and x / 4 names the frame a column belongs to:
    // column 5 is in frame 1. The last row is read because a wrong row stride would shift it the
    // furthest.
    for (int x = 0; x < 12; ++x) {
        const uint8_t* p = &strip[static_cast<size_t>(3 * 12 + x) * 4]; // the last row
        EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24, kFrames[x / 4]) << x;
    }
    // Frame 3 is one past the last. The texture queries would wrap it to frame 0, but saving
    // refuses it and leaves no file behind.
    EXPECT_EQ(DebugConsoleOutput([&] { Call("sprite_save", {Real(sprite_), Real(3), Text("none.png")}); }),
              "sprite_save() failed - no bitmap data available\n");
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "none.png"));
}

// sprite_replace from a save-area file named by a number, with each request of the call refused in turn
// (answered with null, errors muted), the name's text form among them: a call that answers 1 has the
// file's frame; any other answer, or a refusal thrown, leaves the sprite as it was. An empty name (what a
// text form the heap refused leaves) names no file.
TEST_F(SpriteSaveTest, AReplaceRefusedMemoryAnswersOneOnlyWithTheFileLoaded) {
    // The file is named by the bare digit, so that passing the number 7 to sprite_replace finds it
    // once the number has been turned into text.
    Call("sprite_save", {Real(sprite_), Real(1), Text("7")});
    // A copy of the three frames, taken before the first replace. Assigning it back restores the
    // sprite after each run that loads the file, so the frame count tells the outcomes apart: 1 is
    // the file, 3 the untouched sprite.
    const int32_t kept = Sprite_Duplicate(sprite_);
    ASSERT_GE(kept, 0);
    const auto replace = [&](RValue name) {
        return Call("sprite_replace", {Real(sprite_), name, Real(1), Real(0), Real(0), Real(0), Real(0)});
    };
    EXPECT_EQ(replace(Real(7)).get()->val, 1);
    EXPECT_EQ(Sprite_Get(sprite_)->frameCount, 1);
    ASSERT_TRUE(Sprite_Assign(sprite_, kept));
    testvalues::Held answer;
    int32_t loaded = 0;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            // Cleared before each run, because a refusal that throws skips the assignment below
            // and the check would otherwise read the answer of the run before.
            answer = testvalues::Held();
            testvalues::MutedErrors muted;
            answer = replace(Real(7));
        },
        [&](bool threw) {
            // Success needs all three: nothing thrown, a number, and the value 1. The kind is
            // tested before val, which holds no number for other kinds.
            const bool one = !threw && RValue_GetKind(answer.get()) == RVK_NUMBER && answer.get()->val == 1;
            if (!one) {
                EXPECT_EQ(Sprite_Get(sprite_)->frameCount, 3);
                return;
            }
            ++loaded;
            EXPECT_EQ(Sprite_Get(sprite_)->frameCount, 1);
            // The next run has to start from three frames again, or a failed load could not be
            // told from one that had worked.
            ASSERT_TRUE(Sprite_Assign(sprite_, kept));
        }));
    // A second load would mean that a run with a refused request still reported success.
    EXPECT_EQ(loaded, 1) << "the run without a refusal alone";
    EXPECT_EQ(replace(Text("")).get()->val, 0);
    EXPECT_EQ(Sprite_Get(sprite_)->frameCount, 3);
}

} // namespace
