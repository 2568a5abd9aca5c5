/*
 * Serialises animation curves and sequences, whose records are mostly inline: counts come first
 * and the counted data follows directly, without offsets. DataWin_WriteSequenceRecord drives the
 * work, sending tracks through the recursive WriteTrack and keyframes through WriteKeyframes to
 * WriteKey. A block name passed down that path selects the layout of each key. Curves share
 * WriteChannels whether they stand in their own chunk or inside a key or track resource.
 */
#include "datawin/sequence_chunks.h"

namespace {

// Passing null for an empty string marks the text as missing instead of storing an empty one.
void Text(CDataWinWriter& w, const std::string& text) {
    w.String(text.empty() ? nullptr : text.c_str());
}

// Writes only what follows a curve's name and zero word, so that chunk entries and embedded curves
// can share it.
void WriteChannels(CDataWinWriter& w, const AnimCurveInfo& curve) {
    w.I32(static_cast<int32_t>(curve.channels.size()));
    for (const CurveChannelInfo& channel : curve.channels) {
        Text(w, channel.name);
        w.I32(channel.type);
        w.I32(channel.iterations);
        w.I32(static_cast<int32_t>(channel.points.size()));
        for (const CurvePointInfo& point : channel.points)
            for (float value : {point.posx, point.value, point.inX, point.inY, point.outX, point.outY})
                w.F32(value);
    }
}

void WriteEmbeddedCurve(CDataWinWriter& w, const AnimCurveInfo& curve) {
    // An embedded curve has no name word: it starts with the zero word that follows the name in a
    // chunk entry. A name set on the curve is dropped.
    w.U32(0);
    WriteChannels(w, curve);
}

// The type name after its two prefix characters.
std::string BaseName(const std::string& typeName) {
    // "KVRealTrack" gives "RealTrack". The length test matters because substr throws when the
    // start lies beyond the end, as with a one-character name.
    return typeName.size() >= 2 ? typeName.substr(2) : "";
}

void WriteKey(CDataWinWriter& w, const std::string& block, const SequenceKeyInfo& key) {
    w.I32(key.channel);
    // "Message" and "Moment" are passed in by DataWin_WriteSequenceRecord and are not track types;
    // their keys ignore the words vector.
    if (block == "Message") {
        w.I32(static_cast<int32_t>(key.events.size()));
        for (const std::string& event : key.events)
            Text(w, event);
        return;
    }
    if (block == "Moment") {
        w.I32(key.momentCount);
        // With a count of 0 or less the record ends at the count.
        if (key.momentCount > 0) Text(w, key.text);
        return;
    }
    // The text goes ahead of the words; swapping the two steps would change the key layout.
    if (block == "StringTrack" || block == "TextTrack") Text(w, key.text);
    for (uint32_t word : key.words)
        w.U32(word);
    // The second word is the curve flag. Words {5, 1, 0} are followed by an embedded curve, while
    // {5, 0, 3} end the key. The size test guards the access for shorter lists.
    if ((block == "RealTrack" || block == "ColourTrack") && key.words.size() >= 2 && key.words[1] != 0)
        WriteEmbeddedCurve(w, key.curve);
}

void WriteKeyframes(CDataWinWriter& w, const std::string& block,
                    const std::vector<SequenceKeyframeInfo>& keyframes) {
    w.I32(static_cast<int32_t>(keyframes.size()));
    for (const SequenceKeyframeInfo& keyframe : keyframes) {
        w.F32(keyframe.frame);
        w.F32(keyframe.length);
        w.U32(keyframe.stretch);
        w.U32(keyframe.disabled);
        w.I32(static_cast<int32_t>(keyframe.channels.size()));
        for (const SequenceKeyInfo& key : keyframe.channels)
            WriteKey(w, block, key);
    }
}

// Track types outside this list end after their subtracks, without even a keyframe count, so
// keyframes set on them are not written. The name must come without its prefix.
bool HasKeyBlock(const std::string& name) {
    for (const char* keyed :
         {"GraphicTrack", "AudioTrack", "RealTrack", "ColourTrack", "BoolTrack", "StringTrack",
          "SequenceTrack", "SpriteFramesTrack", "InstanceTrack", "TextTrack", "ParticleTrack"})
        if (name == keyed) return true;
    return false;
}

void WriteTrack(CDataWinWriter& w, const SequenceTrackInfo& track) {
    Text(w, track.typeName);
    Text(w, track.name);
    w.I32(track.subType);
    w.I32(track.traits);
    w.U32(track.parameterFlag);
    // The three counts stand together ahead of the data they count.
    w.I32(static_cast<int32_t>(track.tags.size()));
    w.I32(static_cast<int32_t>(track.resources.size()));
    w.I32(static_cast<int32_t>(track.subTracks.size()));
    for (const auto& [kind, linked] : track.tags) {
        w.U32(kind);
        // Only kind 0 carries a second word, so tags vary in length: {0, 7} takes two words and
        // {1, 7} one.
        if (kind == 0) w.U32(linked);
    }
    for (const SequenceResourceInfo& resource : track.resources) {
        Text(w, resource.typeName);
        if (resource.typeName == "KVAnimCurve") WriteEmbeddedCurve(w, resource.curve);
    }
    // Subtracks are written whole, keyframes included, before this track's own keyframes.
    for (const SequenceTrackInfo& sub : track.subTracks)
        WriteTrack(w, sub);
    const std::string block = BaseName(track.typeName);
    if (!HasKeyBlock(block)) return;
    // The padding belongs to the key block, so tracks without one get none.
    w.Align(4);
    if (block == "RealTrack" || block == "ColourTrack") w.I32(track.interpolation);
    WriteKeyframes(w, block, track.keyframes);
}

} // namespace

void DataWin_WriteAnimCurves(CDataWinWriter& w, const std::vector<AnimCurveInfo>& curves) {
    w.BeginChunk("ACRV");
    w.U32(1);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(curves.size()));
    for (size_t i = 0; i < curves.size(); ++i) {
        // The record is skipped but its list index is kept, so later curves keep their numbers.
        if (!curves[i].present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        Text(w, curves[i].name);
        w.U32(0);
        WriteChannels(w, curves[i]);
    }
    w.EndChunk();
}

void DataWin_WriteSequenceRecord(CDataWinWriter& w, const SequenceInfo& sequence) {
    Text(w, sequence.name);
    w.I32(sequence.loopMode);
    w.F32(sequence.playbackSpeed);
    w.I32(sequence.playbackSpeedType);
    w.F32(sequence.length);
    w.I32(sequence.xorigin);
    w.I32(sequence.yorigin);
    w.F32(sequence.volume);
    // Message keyframes precede the tracks, while moment keyframes close the record after the
    // events; both use the keyframe layout of the tracks.
    WriteKeyframes(w, "Message", sequence.messageKeyframes);
    w.I32(static_cast<int32_t>(sequence.tracks.size()));
    for (const SequenceTrackInfo& track : sequence.tracks)
        WriteTrack(w, track);
    w.I32(static_cast<int32_t>(sequence.events.size()));
    for (const auto& [index, script] : sequence.events) {
        w.I32(index);
        Text(w, script);
    }
    WriteKeyframes(w, "Moment", sequence.momentKeyframes);
}

void DataWin_WriteSequences(CDataWinWriter& w, const std::vector<SequenceInfo>& sequences) {
    w.BeginChunk("SEQN");
    w.U32(1);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(sequences.size()));
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i].present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        // The chunk adds only the list around the record, so a change to the record also reaches
        // sequences embedded in sprites.
        DataWin_WriteSequenceRecord(w, sequences[i]);
    }
    w.EndChunk();
}
