// Writers of the animation curve chunk ("ACRV"), the sequence chunk ("SEQN") and the sequence record
// that sprites embed.
//
// A name left empty writes a text offset of 0 (no text). Track type names are written as given (two
// prefix characters, then the type's name). Key channel records hold, after the channel number, the
// words of the key's type in the order the reader takes them; texts and curves are written where the
// type has them (see DataWin_WriteSequenceRecord).
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CurvePointInfo {
    float posx = 0, value = 0;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

struct CurveChannelInfo {
    std::string name;
    int32_t type = 0;
    int32_t iterations = 16;
    std::vector<CurvePointInfo> points;
};

struct AnimCurveInfo {
    bool present = true; // false: an offset of 0 in the chunk's list
    std::string name;
    std::vector<CurveChannelInfo> channels;
};

// One channel record of a keyframe.
struct SequenceKeyInfo {
    int32_t channel = 0;
    // Words after the channel: graphic, sequence, sprite frames, instance, particle: one; audio: three;
    // bool: one; real: value bits, curve flag, curve index; colour: colour, curve flag, curve index;
    // text: wrap, alignment, font index (after the text).
    std::vector<uint32_t> words;
    std::string text;                // string and text keys; the moment's event text
    AnimCurveInfo curve;             // real and colour keys whose curve flag is not 0
    std::vector<std::string> events; // message-event keys
    int32_t momentCount = 1;         // moment keys: the count word (a text follows when above 0)
};

struct SequenceKeyframeInfo {
    float frame = 0, length = 0;
    uint32_t stretch = 0, disabled = 0;
    std::vector<SequenceKeyInfo> channels;
};

struct SequenceResourceInfo {
    std::string typeName = "KVAnimCurve"; // an embedded curve follows only for exactly this text
    AnimCurveInfo curve;
};

struct SequenceTrackInfo {
    std::string typeName = "KVGraphicTrack";
    std::string name;
    int32_t subType = 0, traits = 0;
    uint32_t parameterFlag = 0;
    std::vector<std::pair<uint32_t, uint32_t>> tags; // kind, and for kind 0 the linked track id
    std::vector<SequenceResourceInfo> resources;
    std::vector<SequenceTrackInfo> subTracks;
    int32_t interpolation = 0; // real and colour tracks
    std::vector<SequenceKeyframeInfo> keyframes;
};

struct SequenceInfo {
    bool present = true;
    std::string name;
    int32_t loopMode = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    float length = 60;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1;
    std::vector<SequenceKeyframeInfo> messageKeyframes;
    std::vector<SequenceTrackInfo> tracks;
    std::vector<std::pair<int32_t, std::string>> events; // event index, script name
    std::vector<SequenceKeyframeInfo> momentKeyframes;
};

void DataWin_WriteAnimCurves(CDataWinWriter& w, const std::vector<AnimCurveInfo>& curves);
void DataWin_WriteSequences(CDataWinWriter& w, const std::vector<SequenceInfo>& sequences);
// One sequence record at the current position (a sprite's embedded record after its unread word).
void DataWin_WriteSequenceRecord(CDataWinWriter& w, const SequenceInfo& sequence);
