// The script properties of tracks, keyframes, keys, sequence instances and evaluation nodes: the
// errors and console lines of bad accesses (none of which changes anything), and the reads and writes
// whose encodings matter.
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sequence/tracks/sequence_track.h"
#include "builtins/arrays/array_support.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/script_error.h"
#include "support/sequence_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testvalues::ErrorOf;
using testvalues::Held;
using testvalues::Real;

// Copies the items into a new script array and wraps it as a value. An empty list gives an array
// of length 0, which is enough for rows whose index or target is refused whatever the array holds.
RValue Array(const std::vector<RValue>& items) {
    RefDynamicArrayOfRValue* array = gctest::NewArray(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        RValue_Copy(&array->items[i], &items[i]);
    return gctest::ObjectValue(array);
}

// Builds one object of each kind whose script properties are tried, and offers helpers that turn
// an access into the text of the error it raises. The tests write through property names and then
// look at the fields, or set fields and read the properties. The numbers chosen in SetUp, such as
// one keyframe, one channel, one event text and a length of 30, appear again in the expected
// errors and limits.
class SequenceProperties : public seqtest::SequenceWorld {
  protected:
    void SetUp() override {
        // The base world has to be set up first, since every line after it makes objects in that
        // world.
        seqtest::SequenceWorld::SetUp();
        // Not passed to Keep, unlike the tracks: the sequence table holds it.
        sequence = CSequenceManager::NewSequence();
        sequence->length = 30;
        group = Keep(Track_New(TRACK_GROUP));
        real = static_cast<CSequenceParameterTrack*>(Keep(Track_New(TRACK_REAL)));
        clip = static_cast<CSequenceClipMaskTrack*>(Keep(Track_New(TRACK_CLIPMASK)));
        realKey = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
        // One keyframe with one channel, so that the errors can speak of an array with 1 elements
        // and the state checks have a count that would show a change.
        KeyChannelMap* map = KeyChannelMap_New();
        EXPECT_TRUE(map->Insert(0, realKey));
        EXPECT_TRUE(real->store->AddKeyframe(0, 10, false, map));
        keyframe = real->store->keys[0];
        colourKey = Keep(static_cast<CColorTrackKey*>(Key_New(TRACK_COLOUR)));
        messageKey = Keep(static_cast<CMessageEventKey*>(Key_New(KEY_MESSAGE_EVENT)));
        const char* text = "hello";
        // The text has to be there before the tests run: the state check of the event rows reads
        // events[0] without looking at the count.
        messageKey->SetEvents(1, &text);
        sequenceKey = Keep(static_cast<CSequenceTrackKey*>(Key_New(TRACK_SEQUENCE)));
        textKey = Keep(static_cast<CTextTrackKey*>(Key_New(TRACK_TEXT)));
        node = Keep(new TrackEvalNode());
        instance = CSequenceManager::NewInstance();
    }

    // Returns the text of the error, or an empty string if none was raised. A read that succeeds
    // hands over a value, which is freed inside the call; when the read raises, that line is not
    // reached.
    static std::string ReadError(QXObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        return ErrorOf([&] {
            RValue out = index == ARRAY_INDEX_NONE ? Read(object, name) : ReadElement(object, name, index);
            RValue_Free(&out);
        });
    }

    // Gives the error text of a write, empty when the write was accepted. The default index stands
    // for a write to the whole property, so 0 has to be passed to aim at the first element.
    static std::string WriteError(QXObjectBase* object, const char* name, RValue value,
                                  int32_t index = ARRAY_INDEX_NONE) {
        return ErrorOf([&] { Write(object, name, value, index); });
    }

    // Puts the four floats into one string, so that a node's state can be compared as text before
    // and after an access.
    static std::string Colour(const float* c) {
        return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " +
               std::to_string(c[3]);
    }

    CSequence* sequence = nullptr;
    CSequenceBaseTrack* group = nullptr;
    CSequenceParameterTrack* real = nullptr;
    // Its mask and subject stay unset, which the rows about refused mask and subject tracks take
    // as the state that must not change.
    CSequenceClipMaskTrack* clip = nullptr;
    CRealTrackKey* realKey = nullptr;
    // The one keyframe in the store of real, and the holder of realKey until a test writes other
    // channels.
    Keyframe* keyframe = nullptr;
    CColorTrackKey* colourKey = nullptr;
    CMessageEventKey* messageKey = nullptr;
    CSequenceTrackKey* sequenceKey = nullptr;
    CTextTrackKey* textKey = nullptr;
    TrackEvalNode* node = nullptr;
    // Starts without a sequence, its index being -1, and without nodes, so index 0 of its active
    // tracks is already out of range.
    CSequenceInstance* instance = nullptr;
};

// Each row pairs a bad access with its exact error and with a look at the state it could have
// damaged. The state is taken as a string before and after, so rows about counts, colours and
// pointers can share one loop.
TEST_F(SequenceProperties, BadAccessesRaiseTheirErrorAndChangeNothing) {
    struct Row {
        const char* trigger;
        std::function<std::string()> access; // the error raised
        std::string error;
        std::function<std::string()> state; // what must not change
    };
    // The group starts without sub-tracks, so a single one added before the error would turn this
    // from "0" into "1".
    const auto subTracks = [this] { return std::to_string(group->subTracks.first != nullptr); };
    const auto keys = [this] { return std::to_string(real->store->count); };
    const auto channels = [this] { return std::to_string(keyframe->channels->Count()); };
    // The count and the first text run together, as in "1hello", so a change to either one shows.
    const auto events = [this] { return std::to_string(messageKey->eventCount) + messageKey->events[0]; };
    // Both colours are compared in full, the matrix by its first element, and the mask shows
    // whether a refused write was marked as set.
    const auto nodeState = [this] {
        return Colour(node->colourAdd) + Colour(node->colourMultiply) + std::to_string(node->matrix.m[0]) +
               std::to_string(node->setMask);
    };
    // The rows capture this value and the tracks below by reference, so these must live until the
    // loop at the end has run every access.
    Held text = Held::Text("x");
    // A track whose sub-track holds the group, and a mask track holding the clip mask.
    CSequenceBaseTrack* holder = Keep(Track_New(TRACK_GROUP));
    CSequenceBaseTrack* middle = Keep(Track_New(TRACK_GROUP));
    // The group sits two levels below holder. A check that looked only at the direct sub-tracks of
    // the track being added would miss it and let a cycle form.
    holder->subTracks.Add(holder, middle);
    middle->subTracks.Add(middle, group);
    CSequenceBaseTrack* mask = Keep(Track_New(TRACK_CLIPMASK_MASK));
    // The same danger by another way: if clip took this track as its mask, clip would hold a track
    // that holds clip.
    mask->subTracks.Add(mask, clip);
    const std::vector<Row> rows = {
        {"an index on a plain property", [&] { return WriteError(group, "traits", Real(1), 0); },
         "trying to index a property which is not an array",
         [this] { return std::to_string(group->traits); }},
        {"a sub-track past the end", [&] { return ReadError(group, "tracks", 5); },
         "trying to access index 5 from an array with 0 elements", subTracks},
        {"one sub-track written", [&] { return WriteError(group, "tracks", Array({}), 0); },
         "Can't currently set an individual element of the tracks property", subTracks},
        {"a sub-track that is not one",
         [&] {
             // The first item is a good track and the second is not. The list must still be empty
             // afterwards, so the items are checked before any of them is linked.
             return WriteError(group, "tracks", Array({seqtest::Value(real), Real(3)}));
         },
         "Entry 1 in array passed to tracks property is not a track", subTracks},
        {"the track as its own sub-track",
         [&] {
             // Again the good item comes first: real must not stay behind as a sub-track when the
             // group itself is refused at entry 1.
             return WriteError(group, "tracks", Array({seqtest::Value(real), seqtest::Value(group)}));
         },
         "Entry 1 in array passed to tracks property is the track itself or holds it", subTracks},
        {"a sub-track that holds the track",
         [&] { return WriteError(group, "tracks", Array({seqtest::Value(holder)})); },
         "Entry 0 in array passed to tracks property is the track itself or holds it", subTracks},
        {"a mask that holds the clip mask", [&] { return WriteError(clip, "mask", seqtest::Value(mask)); },
         "Attempting to set mask track to an invalid value",
         [this] { return std::to_string(clip->maskTrack == nullptr); }},
        {"keyframes of a track without keys", [&] { return WriteError(group, "keyframes", Array({})); },
         "Track data is corrupted", subTracks},
        {"one keyframe written", [&] { return WriteError(real, "keyframes", Array({}), 0); },
         "Can't currently set an individual element of the keyframes property", keys},
        {"a keyframe that is not one", [&] { return WriteError(real, "keyframes", Array({Real(5)})); },
         "Invalid value found in keyframe array passed to keyframes property", keys},
        {"a keyframe past the end", [&] { return ReadError(real, "keyframes", 3); },
         "trying to access index 3 from an array with 1 elements", keys},
        {"one channel written", [&] { return WriteError(keyframe, "channels", Array({}), 0); },
         "Can't currently set an individual element of the channels property", channels},
        {"a channel that is not a key",
         [&] {
             // The valid key at entry 0 must not reach the channels when entry 1 turns out to be a
             // text.
             return WriteError(keyframe, "channels", Array({seqtest::Value(colourKey), *text}));
         },
         "Entry 1 in array passed to channels property is not an keyframe channel", channels},
        {"an event text past the end", [&] { return ReadError(messageKey, "events", 9); },
         "Trying to access entry 9 in an array with 1 elements", events},
        {"one event text written", [&] { return WriteError(messageKey, "events", Array({}), 0); },
         "Can't currently set an individual element of the events property", events},
        {"an event that is not a text",
         [&] {
             // Entry 0 would be accepted on its own; the key must still hold "hello" after entry 1
             // is refused.
             return WriteError(messageKey, "events", Array({*text, Real(1)}));
         },
         "Entry 1 in array passed to events property is not a string", events},
        {"a mask that is not a mask track", [&] { return WriteError(clip, "mask", seqtest::Value(group)); },
         "Attempting to set mask track to an invalid value",
         [this] { return std::to_string(clip->maskTrack == nullptr); }},
        {"a subject that is not a subject track", [&] { return WriteError(clip, "subject", Real(3)); },
         "Attempting to set subject track to an invalid value",
         [this] { return std::to_string(clip->subjectTrack == nullptr); }},
        {"a key colour of three",
         [&] {
             // A whole colour needs four components. Three are refused outright instead of being
             // filled up with a default.
             return WriteError(colourKey, "color", Array({Real(1), Real(1), Real(1)}));
         },
         "Invalid array passed to color property", [this] { return std::to_string(colourKey->colour); }},
        {"a key colour component past the end", [&] { return ReadError(colourKey, "colour", 4); },
         "trying to access index 4 from an array with 4 elements",
         [this] { return std::to_string(colourKey->colour); }},
        {"a curve that is not one", [&] { return WriteError(realKey, "curve", Real(0)); },
         "Invalid curve passed to curve property of keyframe channel",
         [this] { return std::to_string(realKey->curveIndex) + std::to_string(realKey->embeddedFlag); }},
        {"a sequence that does not exist", [&] { return WriteError(sequenceKey, "sequence", Real(99)); },
         "Invalid sequence passed to sequence property of keyframe channel",
         [this] { return std::to_string(sequenceKey->sequence); }},
        {"a node colour add of two",
         [&] {
             return WriteError(node, "coloradd", Array({Real(1), Real(1)}));
         },
         "Invalid array passed to colorAdd property", nodeState},
        {"a node colour multiply of one",
         [&] { return WriteError(node, "colourmultiply", Array({Real(1)})); },
         "Invalid array passed to colorMultiply property", nodeState},
        {"a node colour component written past the end",
         [&] { return WriteError(node, "colouradd", Real(1), 4); },
         "Trying to access index 4 from an array with 4 elements", nodeState},
        {"a node colour component read past the end", [&] { return ReadError(node, "colormultiply", 4); },
         "trying to access index 4 from an array with 4 elements", nodeState},
        {"a matrix of two",
         [&] {
             // Two numbers are too few for the sixteen of a matrix; the node's first element and
             // its mask have to stay as they were.
             return WriteError(node, "matrix", Array({Real(1), Real(2)}));
         },
         "Invalid array passed to matrix property", nodeState},
        {"a matrix element written past the end", [&] { return WriteError(node, "matrix", Real(1), 16); },
         "Trying to access index 16 from an array with 16 elements", nodeState},
        {"a matrix element read past the end", [&] { return ReadError(node, "matrix", 16); },
         "trying to access index 16 from an array with 16 elements", nodeState},
        {"a node of an instance that has none", [&] { return ReadError(instance, "activeTracks", 0); },
         "trying to access index 0 from an array with 0 elements", [] { return std::string(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trigger);
        // Taken afresh for each row, since the rows share the same objects and look at different
        // parts of them.
        const std::string before = row.state();
        // The texts are compared letter by letter: an index past the end of a node's colour or
        // matrix gives "Trying" on a write but "trying" on a read.
        EXPECT_EQ(row.access(), row.error);
        EXPECT_EQ(row.state(), before);
    }
}

// These writes raise no error. They print a line and leave the old value, so the text is taken
// from the console and the fields are checked after each row.
TEST_F(SequenceProperties, RefusedValuesWriteTheirConsoleLineAndChangeNothing) {
    // The value keeps its object kind while its pointer is null. It therefore gets past a check of
    // the kind alone, and the setter has to look at the pointer as well.
    RValue none = gctest::ObjectValue(group);
    none.obj = nullptr;
    struct Row {
        const char* trigger;
        std::function<void()> write;
        std::string line;
    };
    const std::vector<Row> rows = {
        {"interpolation out of bounds", [&] { Write(real, "interpolation", Real(2)); },
         "Trying to set interpolation property of track to out-of-bounds value 2.000000\n"},
        {"a null sequence", [&] { Write(instance, "sequence", none); },
         "sequence property - invalid sequence specified\n"},
        {"a sequence that is a track", [&] { Write(instance, "sequence", seqtest::Value(group)); },
         "sequence property - specified object is not a sequence\n"},
        {"a sequence id that names none", [&] { Write(instance, "sequence", Real(99)); },
         "sequence property - specified sequence does not exist\n"},
    };
    // Set to 1 so that a refused write which fell back to 0 would show.
    real->interpolation = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trigger);
        EXPECT_EQ(DebugConsoleOutput(row.write), row.line);
        EXPECT_EQ(real->interpolation, 1);
        EXPECT_EQ(instance->sequenceIndex, -1);
    }
    // A valid sequence prints a line too, so output alone does not mean that a write was refused;
    // the index checked next tells the two apart.
    EXPECT_EQ(DebugConsoleOutput([&] { Write(instance, "sequence", seqtest::Value(sequence)); }),
              "setting sequence ID " + std::to_string(sequence->index) + "!!!\n");
    EXPECT_EQ(instance->sequenceIndex, sequence->index);
}

// A key's colour is one 32-bit word, written either as four components from 0 to 1 or as a number.
TEST_F(SequenceProperties, KeyColoursAreWordsAndWritingOneDropsTheCurve) {
    // The key gets a real curve index first, so that the -1 after the write can only come from the
    // write.
    colourKey->curveIndex = AnimCurve_Create()->index;
    Write(colourKey, "color", Array({Real(1), Real(1), Real(0), Real(0)}));
    // The two ones fill the top and the lowest byte with 0xFF, and the two zeros leave the middle
    // bytes empty. Reading the array back gives the same four numbers.
    EXPECT_EQ(colourKey->colour, 0xFF0000FFu);
    EXPECT_EQ(colourKey->curveIndex, -1);
    Held back(Read(colourKey, "colour"));
    ASSERT_EQ(RValue_GetKind(back.get()), RVK_ARRAY);
    std::vector<double> components;
    for (int32_t i = 0; i < back->arr->length; ++i)
        components.push_back(back->arr->items[i].val);
    EXPECT_EQ(components, (std::vector<double>{1, 1, 0, 0}));
    // A number is taken as the word itself. Each 32-bit value fits a double exactly, so no bits
    // are lost on the way.
    Write(colourKey, "colour", Real(static_cast<double>(0x11223344)));
    EXPECT_EQ(colourKey->colour, 0x11223344u);
}

// The items of a colour or matrix array are copied before they are converted: struct items whose
// valueOf empties the array (in whatever order they are read) leave the copies to be read.
TEST_F(SequenceProperties, ArrayItemsAreCopiedBeforeTheyAreConverted) {
    // The lengths match what each property demands, 4 for a colour and 16 for a matrix; any other
    // length would be refused before an item was converted.
    const struct {
        QXObjectBase* object;
        const char* name;
        int32_t length;
    } rows[] = {{colourKey, "color", 4}, {node, "colormultiply", 4}, {node, "matrix", 16}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RefDynamicArrayOfRValue* array = gctest::NewArray(row.length);
        const RValue emptying = testvalues::ConvertingStruct([array] { arrays::Array_SetLength(array, 0); });
        // The same struct goes into each place, so whichever item is converted first empties the
        // array while the others are still to be read.
        for (int32_t i = 0; i < row.length; ++i)
            RValue_Copy(&array->items[i], &emptying);
        Write(row.object, row.name, gctest::ObjectValue(array));
        // The code that a conversion runs is kept outside the struct, so it is cleared here;
        // otherwise a later conversion would run it on the array of an earlier row.
        testvalues::ConvertingStructCode() = nullptr;
        // A length of 0 proves that the conversion really ran during the write, without which the
        // row would show nothing.
        EXPECT_EQ(array->length, 0);
    }
    EXPECT_EQ(colourKey->colour, 0u);
}

// A text key's alignment word is read after the value is converted: a valueOf that sets the other
// alignment keeps it.
TEST_F(SequenceProperties, AnAlignmentConversionThatSetsTheOtherHalfKeepsIt) {
    // Each row sets the half that its property does not own: 0x0300 lies above the low byte,
    // 0x0005 within it. The write itself adds 0, so the word must come out just as the conversion
    // left it. Had the word been read before converting, the old 0 would be written back over it.
    const struct {
        const char* name;
        int32_t setMeanwhile;
    } rows[] = {{"alignmentH", 0x0300}, {"alignmentV", 0x0005}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        textKey->alignment = 0;
        const RValue converting =
            testvalues::ConvertingStruct([&] { textKey->alignment = row.setMeanwhile; }); // its valueOf answers 0
        Write(textKey, row.name, converting);
        // The code refers to the row of this pass, so it must not stay in place once the pass is
        // over.
        testvalues::ConvertingStructCode() = nullptr;
        EXPECT_EQ(textKey->alignment, row.setMeanwhile);
    }
}

// Scripts count a node's components as alpha, red, green, blue, while the field keeps red first
// and alpha last. Script element 1 is therefore colourAdd[0], and element 0 is colourAdd[3].
TEST_F(SequenceProperties, NodeColoursReadAsArgbAndAWholeWriteSetsTheFlag) {
    Write(node, "colouradd", Real(1.0), 1);
    EXPECT_FLOAT_EQ(node->colourAdd[0], 1) << "element 1 is red";
    EXPECT_EQ(node->setMask, 0u) << "an element write sets no flag";

    // As a number the colour has alpha in its top byte and red in the next: 0x40 is 64, and 64 /
    // 255 gives about 0.251, while 0xFF gives a red of 1.
    Write(node, "coloradd", Real(static_cast<double>(0x40FF0000)));
    EXPECT_FLOAT_EQ(node->colourAdd[0], 1);
    EXPECT_FLOAT_EQ(node->colourAdd[1], 0);
    EXPECT_FLOAT_EQ(node->colourAdd[2], 0);
    EXPECT_NEAR(node->colourAdd[3], 0.251, 1e-3);
    // Writing the whole colour sets this bit, which the element write above left clear.
    EXPECT_EQ(node->setMask, 0x200u);
    Held alpha(ReadElement(node, "coloradd", 0));
    EXPECT_NEAR(alpha->val, 0.251, 1e-3);

    // A transform write rebuilds the local matrix.
    Write(node, "posx", Real(5));
    // The origin is taken off the position: 5 - 2 = 3 in the matrix element that holds the x
    // offset. The write is recorded in valueFlags, and setMask keeps just the bit from the colour.
    Write(node, "xorigin", Real(2));
    EXPECT_FLOAT_EQ(node->matrix.m[12], 3);
    EXPECT_EQ(node->valueFlags & NODE_XORIGIN_SET, NODE_XORIGIN_SET);
    EXPECT_EQ(node->setMask, 0x200u);
    Held id(Read(node, "instanceID"));
    EXPECT_EQ(id->val, -4) << "not an instance track";
}

// Each text property is put through the same values: a number and undefined are stored as their
// text, a string as it is, and a pointer is refused.
TEST_F(SequenceProperties, TextPropertiesStoreTheValueAsText) {
    auto* stringKey = Keep(static_cast<CStringTrackKey*>(Key_New(TRACK_STRING)));
    CAnimCurve* curve = AnimCurve_Create();
    auto* channel = Keep(new CAnimCurveChannel());
    const std::pair<QXObjectBase*, const char*> targets[] = {{real, "name"},    {stringKey, "value"},
                                                             {textKey, "text"}, {sequence, "name"},
                                                             {curve, "name"},   {channel, "name"}};
    struct TextCase {
        std::function<Held()> value;
        const char* stored; // null: refused with an error, the text kept
    };
    // The order matters. The pointer comes right after "abc", so the text expected to survive its
    // refusal is "abc". The values are made by functions, so each target gets a new one.
    const TextCase cases[] = {
        {[] { return Held(Real(5)); }, "5"},
        {[] { return Held(testvalues::Make(RVK_UNDEFINED)); }, "undefined"},
        {[] { return Held::Text("abc"); }, "abc"},
        {[] { return Held(testvalues::Ptr(nullptr)); }, nullptr},
    };
    for (const auto& [object, name] : targets) {
        Write(object, name, *Held::Text("before"));
        for (const TextCase& c : cases) {
            SCOPED_TRACE(std::string(name) + " <- " + (c.stored != nullptr ? c.stored : "pointer"));
            Held value = c.value();
            const std::string error = WriteError(object, name, *value);
            // An error is expected just where no stored text is given; the error text is printed
            // if the two disagree.
            EXPECT_EQ(error.empty(), c.stored != nullptr) << error;
            Held read(Read(object, name));
            EXPECT_STREQ(RValue_StringOrEmpty(read.get()), c.stored != nullptr ? c.stored : "abc");
        }
    }
}

TEST_F(SequenceProperties, ListsAndEncodingsRoundTrip) {
    // Sub-tracks read back in the order written, with the track as their parent.
    CSequenceBaseTrack* a = Keep(Track_New(TRACK_GRAPHIC));
    CSequenceBaseTrack* b = Keep(Track_New(TRACK_AUDIO));
    // Sub-tracks keep the order of the array, unlike the tracks of a sequence, where the last item
    // written becomes the first. The write also sets each sub-track's parent.
    Write(group, "tracks", Array({seqtest::Value(a), seqtest::Value(b)}));
    EXPECT_EQ(group->subTracks.first, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->parent, group);

    // Channels read sorted by channel number.
    auto* three = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
    three->channel = 3;
    auto* one = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
    one->channel = 1;
    // Given as 3, 1 and read back as 1, 3. The length of 2 also shows that the write replaced the
    // channel made in SetUp instead of adding to it.
    Write(keyframe, "channels", Array({seqtest::Value(three), seqtest::Value(one)}));
    Held channels(Read(keyframe, "channels"));
    ASSERT_EQ(channels->arr->length, 2);
    EXPECT_EQ(channels->arr->items[0].obj, one);
    EXPECT_EQ(channels->arr->items[1].obj, three);

    // Text alignment: vertical above the low byte.
    textKey->alignment = 0x0001;
    Write(textKey, "alignmentV", Real(2));
    EXPECT_EQ(textKey->alignment, 0x0201);
    Write(textKey, "alignmentH", Real(0));
    EXPECT_EQ(textKey->alignment, 0x0200);

    // Enabling an enabled track makes no tag map; the head clamps to the sequence.
    Write(group, "enabled", Real(1));
    EXPECT_EQ(group->tags, nullptr);
    Write(group, "enabled", Real(0));
    EXPECT_FALSE(group->IsEnabled());
    // The head's upper limit comes from the sequence, whose length is 30, so the instance needs
    // its index before the head is written. Then -5 becomes 0 and 99 becomes 30, and the previous
    // position follows to the same place.
    instance->sequenceIndex = sequence->index;
    Write(instance, "headPosition", Real(-5));
    EXPECT_EQ(instance->headPosition, 0);
    Write(instance, "headPosition", Real(99));
    EXPECT_EQ(instance->headPosition, 30);
    EXPECT_EQ(instance->prevHeadPosition, 30);
    // A direction of 0 is ignored, so the head keeps running backwards.
    instance->headDirection = -1;
    Write(instance, "headDirection", Real(0));
    EXPECT_EQ(instance->headDirection, -1);
}

} // namespace
