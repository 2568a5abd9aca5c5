// Writes the seed files of the sequence readers' fuzz target into the folder given as the argument:
// data files made by the writer with curves, sequences holding every kind of track and key, a sequence
// whose tracks link to one another (a chain that ends in a loop; ids from 0 in reading order), the same
// tracks without links, and sprites that carry a sequence, one of them timing its frames by it. A second
// argument sets how many tracks the linked and unlinked sequences hold (16).
#include "datawin/sequence_chunks.h"
#include "datawin/sprite_chunk.h"
#include "datawin/writer.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

namespace {

SequenceKeyInfo Key(std::vector<uint32_t> words, std::string text = "") {
    SequenceKeyInfo key;
    key.words = std::move(words);
    key.text = std::move(text);
    return key;
}

SequenceTrackInfo Keyed(const char* typeName, SequenceKeyInfo key) {
    SequenceTrackInfo track;
    track.typeName = typeName;
    track.name = typeName + 2;
    SequenceKeyframeInfo keyframe;
    keyframe.length = 4;
    keyframe.channels = {key};
    track.keyframes = {keyframe};
    return track;
}

AnimCurveInfo Curve(int32_t type) {
    AnimCurveInfo curve;
    curve.name = "curve";
    CurveChannelInfo channel;
    channel.type = type;
    channel.iterations = 4;
    channel.points = {{0, 0}, {0.5f, 2}, {1, 1}};
    curve.channels = {channel};
    return curve;
}

SequenceInfo Sequence() {
    SequenceInfo sequence;
    sequence.name = "seq";
    SequenceKeyInfo message;
    message.events = {"a", "b"};
    SequenceKeyframeInfo messageFrame;
    messageFrame.frame = 59.9999f;
    messageFrame.channels = {message};
    sequence.messageKeyframes = {messageFrame};
    SequenceKeyInfo curved = Key({std::bit_cast<uint32_t>(1.0f), 1, 0});
    curved.curve = Curve(2);
    SequenceTrackInfo group;
    group.typeName = "KVGroupTrack";
    group.tags = {{0, 0}, {1, 0}, {2, 0}};
    group.resources = {{"KVAnimCurve", Curve(1)}, {"KVOther", {}}};
    group.subTracks = {Keyed("KVRealTrack", curved), Keyed("KVColourTrack", Key({0xFFFFFFFFu, 0, 0}))};
    sequence.tracks = {group,
                       Keyed("KVGraphicTrack", Key({1})),
                       Keyed("KVAudioTrack", Key({1, 2, 0})),
                       Keyed("KVBoolTrack", Key({1})),
                       Keyed("KVStringTrack", Key({}, "s")),
                       Keyed("KVSequenceTrack", Key({0})),
                       Keyed("KVSpriteFramesTrack", Key({0})),
                       Keyed("KVInstanceTrack", Key({3})),
                       Keyed("KVTextTrack", Key({1, 0x0102, 0}, "t")),
                       Keyed("KVParticleTrack", Key({0}))};
    sequence.events = {{3, "f"}};
    SequenceKeyframeInfo moment;
    moment.channels = {Key({}, "f")};
    sequence.momentKeyframes = {moment};
    return sequence;
}

// Real tracks, when linked each linked to the next and the last to the one before it; the first is read as
// id 0.
SequenceInfo RealTracks(uint32_t count, bool linked) {
    SequenceInfo sequence;
    sequence.name = linked ? "linked" : "tracks";
    for (uint32_t i = 0; i < count; ++i) {
        SequenceTrackInfo track = Keyed("KVRealTrack", Key({std::bit_cast<uint32_t>(float(i)), 0, 0xFFFFFFFFu}));
        if (linked) track.tags = {{0, i + 1 < count ? i + 1 : i - 1}};
        sequence.tracks.push_back(track);
    }
    return sequence;
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    CDataWinWriter curves;
    DataWin_WriteAnimCurves(curves, {Curve(0), Curve(1), AnimCurveInfo{false, "", {}}});
    Save(folder + "/curves.win", curves.Finish());

    CDataWinWriter sequences;
    SequenceInfo absent;
    absent.present = false;
    DataWin_WriteSequences(sequences, {Sequence(), absent});
    Save(folder + "/sequences.win", sequences.Finish());

    const uint32_t tracks = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 16;
    for (const bool linked : {true, false}) {
        CDataWinWriter writer;
        DataWin_WriteSequences(writer, {RealTracks(tracks, linked)});
        Save(folder + (linked ? "/linked.win" : "/tracks.win"), writer.Finish());
    }

    CDataWinWriter sprites;
    SpriteRecordInfo sprite;
    sprite.versioned = true;
    sprite.version = 2;
    sprite.writeSequence = [](CDataWinWriter& w) { DataWin_WriteSequenceRecord(w, Sequence()); };
    DataWin_WriteAnimCurves(sprites, {Curve(2)});
    DataWin_WriteSprites(sprites, {sprite}, true);
    DataWin_WriteSequences(sprites, {Sequence()});
    Save(folder + "/sprite.win", sprites.Finish());

    // A sprite whose frames its sequence times: a sprite-frames track first once read (the reader puts
    // the tracks in the reverse of the file's order).
    CDataWinWriter timed;
    SpriteRecordInfo timedSprite = sprite;
    timedSprite.writeSequence = [](CDataWinWriter& w) {
        SequenceInfo frames = Sequence();
        frames.tracks.push_back(Keyed("KVSpriteFramesTrack", Key({0})));
        DataWin_WriteSequenceRecord(w, frames);
    };
    DataWin_WriteSprites(timed, {timedSprite}, true);
    Save(folder + "/timed-sprite.win", timed.Finish());
    return 0;
}
