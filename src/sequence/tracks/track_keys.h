// The keys of sequence tracks (object kind 16): the values of one channel of one keyframe, one class
// per kind of track, and the two kinds of keys that every sequence holds for its message events and
// moments. Every key starts with its channel number (-1 when new).
//
// Key types are the track type numbers (graphic 1, audio 2, real 3, colour 4, bool 5, string 6,
// sequence 7, sprite frames 13, instance 14, text 17, particle 18) plus 15 message event and 16
// moment. A real or colour key names a curve: with its embedded-curve flag set, one of the curves its
// track owns by curve index; otherwise a curve index other than -1 names an entry of the curve table.
// The embedded curve is one the key carries itself. Texts are owned copies, freed with the key.
#pragma once

#include "sequence/objects/sequence_object.h"

#include <cstdint>

class CAnimCurve;

enum SequenceTrackType : int32_t {
    TRACK_GRAPHIC = 1,
    TRACK_AUDIO = 2,
    TRACK_REAL = 3,
    TRACK_COLOUR = 4,
    TRACK_BOOL = 5,
    TRACK_STRING = 6,
    TRACK_SEQUENCE = 7,
    TRACK_CLIPMASK = 8,
    TRACK_CLIPMASK_MASK = 9,
    TRACK_CLIPMASK_SUBJECT = 10,
    TRACK_GROUP = 11,
    TRACK_SPRITE_FRAMES = 13,
    TRACK_INSTANCE = 14,
    KEY_MESSAGE_EVENT = 15,
    KEY_MOMENT = 16,
    TRACK_TEXT = 17,
    TRACK_PARTICLE = 18,
};

// True for the types that have a key class (and so a keyframe store).
bool Sequence_IsKeyType(int32_t type);

class CTrackKeyBase : public CSequenceBaseClass {
  public:
    explicit CTrackKeyBase(int32_t type);
    // Installs the key class's script class name and prototype.
    virtual void InitScriptStruct();

    int32_t keyType;
    int32_t channel = -1;
};

class CGraphicTrackKey : public CTrackKeyBase {
  public:
    CGraphicTrackKey() : CTrackKeyBase(TRACK_GRAPHIC) {}
    int32_t spriteIndex = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
  public:
    CAudioTrackKey() : CTrackKeyBase(TRACK_AUDIO) {}
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};

// Real and colour keys: the curve they name (an index of the curve table, whose root set keeps it
// alive) and the one they may carry, which marking keeps alive.
class CCurveTrackKey : public CTrackKeyBase {
  public:
    explicit CCurveTrackKey(int32_t type) : CTrackKeyBase(type) {}
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Raises the change stamp to the newest change of the curve it names and the one it carries.
    void RebuildCache() override;
    // The curve flag, the carried curve and the curve index cleared (the key holds its own value).
    void ClearCurve();

    uint32_t embeddedFlag = 0;
    int32_t curveIndex = -1;
    CAnimCurve* curve = nullptr;
};

class CRealTrackKey : public CCurveTrackKey {
  public:
    CRealTrackKey() : CCurveTrackKey(TRACK_REAL) {}
    float value = 0;
};

class CColorTrackKey : public CCurveTrackKey {
  public:
    CColorTrackKey() : CCurveTrackKey(TRACK_COLOUR) {}
    uint32_t colour = 0xFFFFFFFFu;
};

class CBoolTrackKey : public CTrackKeyBase {
  public:
    CBoolTrackKey() : CTrackKeyBase(TRACK_BOOL) {}
    uint8_t value = 0;
};

class CStringTrackKey : public CTrackKeyBase {
  public:
    CStringTrackKey() : CTrackKeyBase(TRACK_STRING) {}
    ~CStringTrackKey() override;
    char* value = nullptr;
};

// Names a sequence by its index of the sequence table, whose root set keeps it alive.
class CSequenceTrackKey : public CTrackKeyBase {
  public:
    CSequenceTrackKey() : CTrackKeyBase(TRACK_SEQUENCE) {}
    int32_t sequence = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
  public:
    CSpriteFramesTrackKey() : CTrackKeyBase(TRACK_SPRITE_FRAMES) {}
    int32_t imageIndex = 0;
};

class CInstanceTrackKey : public CTrackKeyBase {
  public:
    CInstanceTrackKey() : CTrackKeyBase(TRACK_INSTANCE) {}
    int32_t objectIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase {
  public:
    CMessageEventKey() : CTrackKeyBase(KEY_MESSAGE_EVENT) {}
    ~CMessageEventKey() override;
    // Replaces the texts with count copies (a null entry stays null). False, the texts as they were, when
    // memory refused a copy or the list.
    bool SetEvents(int32_t count, const char* const* texts);
    int32_t eventCount = 0;
    char** events = nullptr;
};

// The moment key also carries the plain member "event": -1, or the method to call once prepared.
class CMomentEventKey : public CTrackKeyBase {
  public:
    CMomentEventKey();
    ~CMomentEventKey() override;
    char* eventName = nullptr;
};

// alignment: the low byte is the horizontal alignment; shifted right by 8 (with its sign), the
// vertical one.
class CTextTrackKey : public CTrackKeyBase {
  public:
    CTextTrackKey() : CTrackKeyBase(TRACK_TEXT) {}
    ~CTextTrackKey() override;
    char* text = nullptr;
    uint8_t wrap = 0;
    int32_t alignment = 0;
    int32_t fontIndex = -1;
};

class CParticleTrackKey : public CTrackKeyBase {
  public:
    CParticleTrackKey() : CTrackKeyBase(TRACK_PARTICLE) {}
    int32_t particleSystemIndex = -1;
};

// A new key of the type's class with its defaults and script struct; null for a type without one.
CTrackKeyBase* Key_New(int32_t type);
