// The script properties of keyframes (frame, length, stretch, disabled, channels) and of keys
// (channel, then the values of each key class). Every write marks the keyframe or key changed.
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/gc/gc.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_properties.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

// The one prototype slot for keyframes; Keyframe_InitProperties passes its address with each
// keyframe it sets up.
QXObjectBase* s_keyframePrototype = nullptr;

// The object when it is of the kind and of the class T (an accessor reaches only objects of its class,
// unless a script gave some other object the class's prototype).
template <typename T> T* Of(QXObjectBase* self, int32_t kind) {
    // The key classes share one object kind, so the kind alone cannot tell a text key from a
    // colour key; the cast does. A null answer makes the accessors return without touching the
    // result or the object.
    return self != nullptr && self->objectKind == kind ? dynamic_cast<T*>(self) : nullptr;
}

// The object of a plain read (null after an index was refused) and of a plain write.
template <typename T> T* ForRead(QXObjectBase* self, int32_t kind, int32_t argc) {
    // A plain read carries no arguments, so an argument at position 0 can only be an array index,
    // and it is refused with an error. The object is tested first: a wrong object gives null
    // without raising anything.
    T* object = Of<T>(self, kind);
    return object != nullptr && !Sequence_RejectIndex(argc, 0) ? object : nullptr;
}

// In a write args[0] is the value and args[1] would be an array index. So argc 1 passes, argc 2
// raises the error, and argc 0 gives null quietly. After a non-null answer args[0] may be read.
template <typename T> T* ForWrite(QXObjectBase* self, int32_t kind, int32_t argc) {
    T* object = Of<T>(self, kind);
    return object != nullptr && argc >= 1 && !Sequence_RejectIndex(argc, 1) ? object : nullptr;
}

// --- keyframes ---

template <float Keyframe::*Field>
void GetFloat(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (auto* keyframe = ForRead<Keyframe>(self, OBJECT_KIND_KEYFRAME, argc))
        RValue_SetReal(result, keyframe->*Field);
}

// The field is a template argument, so each use is a plain function whose address fits a table
// row, with no need to look up the field at run time. The same pattern serves the flags and the
// key fields below.
template <float Keyframe::*Field>
void SetFloat(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* keyframe = ForWrite<Keyframe>(self, OBJECT_KIND_KEYFRAME, argc);
    if (keyframe == nullptr) return;
    keyframe->*Field = Sequence_SetterFloat(&args[0]);
    // Comes after the store, so that whatever reacts to the change finds the new value.
    keyframe->MarkChanged();
}

template <uint8_t Keyframe::*Field>
void GetFlag(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // The byte is read as 0 or 1 whatever non-zero value it holds, which matches what SetFlag
    // stores.
    if (auto* keyframe = ForRead<Keyframe>(self, OBJECT_KIND_KEYFRAME, argc))
        RValue_SetReal(result, keyframe->*Field != 0 ? 1 : 0);
}

// The value goes through the script's own truth conversion and is stored as exactly 0 or 1.
template <uint8_t Keyframe::*Field>
void SetFlag(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* keyframe = ForWrite<Keyframe>(self, OBJECT_KIND_KEYFRAME, argc);
    if (keyframe == nullptr) return;
    keyframe->*Field = RValue_ToBool(&args[0]) ? 1 : 0;
    keyframe->MarkChanged();
}

// Takes the object through Of and not ForRead, because this property may be read with an index:
// with one it answers a single key, without one a new array of them all.
void GetChannels(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    auto* keyframe = Of<Keyframe>(self, OBJECT_KIND_KEYFRAME);
    if (keyframe == nullptr) return;
    // The map cannot be indexed by position, so its entries are first laid out in a vector.
    std::vector<CTrackKeyBase*> keys;
    keyframe->channels->ForEach([&keys](KeyChannelMap::Element& entry) { keys.push_back(entry.value); });
    const auto count = static_cast<int32_t>(keys.size());
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        // With 3 keys the indexes 0 to 2 are good. Both -1 and 3 raise the error and leave the
        // result unset.
        if (index < 0 || index >= count) {
            Code_RaiseError("trying to access index %d from an array with %d elements", index, count);
            return;
        }
        Sequence_SetObjectOrMinusOne(result, keys[index]);
        return;
    }
    // Sorted by channel number; keys of equal numbers keep the map's order.
    std::stable_sort(keys.begin(), keys.end(), [](const CTrackKeyBase* a, const CTrackKeyBase* b) {
        // A null entry sorts as channel 0, so the comparison does not read through it. Channels 2,
        // 0 and 1 come out as 0, 1, 2.
        return (a != nullptr ? a->channel : 0) < (b != nullptr ? b->channel : 0);
    });
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, count);
    // Without an array there is nothing to fill. In the loop a null key is passed over, and its
    // element stays as the new array made it.
    if (array == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        if (keys[i] != nullptr) Sequence_SetArrayObject(array, i, keys[i]);
}

// Replaces all the keys of the keyframe at once; a single element cannot be set. The array is read
// and checked in full before a new map is built, so an entry of the wrong kind leaves the keyframe
// as it was.
void SetChannels(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* keyframe = Of<Keyframe>(self, OBJECT_KIND_KEYFRAME);
    if (keyframe == nullptr || argc < 1) return;
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the channels property");
        return;
    }
    std::vector<QXObjectBase*> keys;
    if (!Sequence_ReadObjectArray(&args[0], OBJECT_KIND_KEY_DATA, "Invalid array passed to channels property",
                                  "Entry %d in array passed to channels property is not an keyframe channel",
                                  &keys))
        return;
    // Made aside and taken whole: a key the map cannot take (memory refused) changes nothing.
    std::unique_ptr<KeyChannelMap> map(KeyChannelMap_New());
    for (QXObjectBase* object : keys) {
        // The cast rests on the read above, which asked for objects of the key kind only.
        auto* key = static_cast<CTrackKeyBase*>(object);
        // The throw lets the unique pointer free the half-filled map, while the keyframe still has
        // its old one.
        if (!map->Insert(key->channel, key)) throw std::bad_alloc();
    }
    // The release gives the map to the keyframe. From here the unique pointer no longer frees it.
    keyframe->TakeChannels(map.release());
    keyframe->MarkChanged();
}

// The script names differ from the fields in one place: "frame" is the position field. The two
// templates for floats and flags cover four rows, and the channels have functions of their own.
constexpr PrototypeAccessorRow kKeyframeRows[] = {
    {"frame", GetFloat<&Keyframe::position>, SetFloat<&Keyframe::position>},
    {"length", GetFloat<&Keyframe::length>, SetFloat<&Keyframe::length>},
    {"stretch", GetFlag<&Keyframe::stretch>, SetFlag<&Keyframe::stretch>},
    {"disabled", GetFlag<&Keyframe::disabled>, SetFlag<&Keyframe::disabled>},
    {"channels", GetChannels, SetChannels},
};

// --- keys ---

template <typename K> K* KeyRead(QXObjectBase* self, int32_t argc) {
    return ForRead<K>(self, OBJECT_KIND_KEY_DATA, argc);
}

// Like KeyRead, this fixes the object kind and leaves the class to the caller. K may be a base
// class: asking for CCurveTrackKey accepts any key derived from it.
template <typename K> K* KeyWrite(QXObjectBase* self, int32_t argc) {
    return ForWrite<K>(self, OBJECT_KIND_KEY_DATA, argc);
}

template <typename K, int32_t K::*Field>
void GetInt(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // The integer is answered as a real, so scripts see an ordinary number.
    if (K* key = KeyRead<K>(self, argc)) RValue_SetReal(result, key->*Field);
}

// Stores the converted number as it comes. No range is tested and no resource is looked up, so
// code that uses a sprite, sound or font index from a key must be ready for one that names
// nothing.
template <typename K, int32_t K::*Field>
void SetInt(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    K* key = KeyWrite<K>(self, argc);
    if (key == nullptr) return;
    key->*Field = RValue_ToInt32(&args[0]);
    key->MarkChanged();
}

// Answers the number 0 or 1, as GetFlag does for keyframes.
template <typename K, uint8_t K::*Field>
void GetBool(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (K* key = KeyRead<K>(self, argc)) RValue_SetReal(result, key->*Field != 0 ? 1 : 0);
}

template <typename K, uint8_t K::*Field>
void SetBool(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    K* key = KeyWrite<K>(self, argc);
    if (key == nullptr) return;
    // Stored as 0 or 1, so that the byte can be compared directly elsewhere.
    key->*Field = RValue_ToBool(&args[0]) ? 1 : 0;
    key->MarkChanged();
}

template <typename K, char* K::*Field>
void GetText(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // A key whose text was never set holds null, which scripts see as an empty string.
    if (K* key = KeyRead<K>(self, argc)) RValue_SetString(result, key->*Field != nullptr ? key->*Field : "");
}

template <typename K, char* K::*Field>
void SetText(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    K* key = KeyWrite<K>(self, argc);
    if (key == nullptr) return;
    // The field's address is passed because the helper frees the old text and stores its own copy.
    // The key thus owns its text and does not depend on how long the script's string lives.
    Sequence_ReplaceText(&(key->*Field), Arg_GetString(args, 0));
    key->MarkChanged();
}

// Text alignment: horizontal in bits 0-7, vertical from bit 8.
void GetAlignmentH(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // Only the low byte is answered: an alignment word of 0x0201 reads as 1 here and as 2 in
    // GetAlignmentV.
    if (auto* key = KeyRead<CTextTrackKey>(self, argc))
        Sequence_SetInt32Result(result, key->alignment & 0xFF);
}

void SetAlignmentH(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* key = KeyWrite<CTextTrackKey>(self, argc);
    if (key == nullptr) return;
    // Converted before the word is read: a valueOf may set the alignment itself.
    const uint32_t horizontal = static_cast<uint32_t>(RValue_ToInt32(&args[0])) & 0xFFu;
    // Only the low byte is replaced: setting 2 on 0x0201 gives 0x0202. The value was cut to 8 bits
    // above, so 300 is stored as 44 and cannot spill into the vertical part. The work is done
    // unsigned to keep the sign bit out of it.
    key->alignment = static_cast<int32_t>((static_cast<uint32_t>(key->alignment) & ~0xFFu) | horizontal);
    key->MarkChanged();
}

void GetAlignmentV(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // Answers all that lies above the low byte. After a write through SetAlignmentV that is a
    // number from 0 to 255.
    if (auto* key = KeyRead<CTextTrackKey>(self, argc)) Sequence_SetInt32Result(result, key->alignment >> 8);
}

void SetAlignmentV(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* key = KeyWrite<CTextTrackKey>(self, argc);
    if (key == nullptr) return;
    // Converted before the word is read: a valueOf may set the alignment itself.
    const uint32_t vertical = (static_cast<uint32_t>(RValue_ToInt32(&args[0])) & 0xFFu) << 8;
    // Keeps the low byte and drops the rest of the old word: setting 0 on 0x0201 gives 0x0001.
    // Bits from 16 up are therefore 0 after a vertical write.
    key->alignment = static_cast<int32_t>((static_cast<uint32_t>(key->alignment) & 0xFFu) | vertical);
    key->MarkChanged();
}

// Colour keys: [alpha, red, green, blue] in 0..1.
float ColourComponent(uint32_t word, int32_t index) {
    // Script order is alpha, red, green, blue, while the word holds red in the lowest byte, then
    // green, then blue, with alpha on top. The word 0xFF0000FF thus reads as [1, 1, 0, 0]. The
    // index must be 0 to 3; both callers see to that.
    static constexpr int32_t kShift[4] = {24, 0, 8, 16};
    return static_cast<float>((word >> kShift[index]) & 0xFFu) / 255.0f;
}

void GetColour(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    // Not through ForRead, since an index is allowed here and picks one component.
    auto* key = Of<CColorTrackKey>(self, OBJECT_KIND_KEY_DATA);
    if (key == nullptr) return;
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        // The number of components is fixed, so the bounds are constants and do not depend on the
        // key.
        if (index < 0 || index > 3) {
            Code_RaiseError("trying to access index %d from an array with 4 elements", index);
            return;
        }
        RValue_SetReal(result, ColourComponent(key->colour, index));
        return;
    }
    // Each read builds a fresh array, so a script that changes an element of it does not change
    // the key; it has to assign the array back.
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, 4);
    if (array == nullptr) return;
    for (int32_t i = 0; i < 4; ++i)
        RValue_SetReal(&array->items[i], ColourComponent(key->colour, i));
}

// The low 8 bits of the component x 255 truncated towards zero (0 for a value that is not finite).
uint32_t ComponentByte(const RValue* value) {
    // Truncated and not rounded: 0.5 gives 127.5 and so 127. A value outside 0..1 wraps and is not
    // clamped: 1.5 gives 382, whose low byte is 126.
    const double scaled = std::trunc(RValue_ToReal(value) * 255.0);
    // Stops infinities and NaN before the integer cast, which has no defined result for them.
    if (!std::isfinite(scaled)) return 0;
    // The remainder brings any finite number into the range of a 64-bit integer, so the cast is
    // defined, and it leaves the low 32 bits as they were. The sign survives until the unsigned
    // cast: -1 gives -255 and a byte of 1.
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(scaled, 4294967296.0))) & 0xFFu;
}

// Accepts either an array of four components or a single number that is the packed word itself.
// Writing one element is refused in KeyWrite, because an index would be a second argument.
void SetColour(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* key = KeyWrite<CColorTrackKey>(self, argc);
    if (key == nullptr) return;
    const RValue* value = &args[0];
    if (RValue_GetKind(value) == RVK_ARRAY) {
        const RefDynamicArrayOfRValue* array = value->arr;
        // Four readable items are needed before anything is copied; on a refusal the key keeps its
        // colour and its curve.
        if (array == nullptr || array->length != 4 || array->items == nullptr) {
            Code_RaiseErrorText("Invalid array passed to color property");
            return;
        }
        // The components are copied, then converted first to last: a struct's valueOf may resize the array.
        HeldValue items[4];
        HeldValue_CopyItems(items, array, 4);
        // Filled completely before the key is written, so the new colour arrives in one step and
        // not byte by byte.
        uint32_t bytes[4];
        for (int32_t i = 0; i < 4; ++i)
            bytes[i] = ComponentByte(&items[i].value);
        // The reverse of ColourComponent: bytes[0] is alpha and goes on top, the other three fill
        // the word from the bottom. The array [1, 1, 0.5, 0] gives the bytes 255, 255, 127, 0 and
        // the word 0xFF007FFF.
        key->colour = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[0] << 24;
    } else {
        // The number is taken with its top byte as alpha, so 255 means full red with alpha 0.
        key->colour = static_cast<uint32_t>(RValue_ToInt32(value));
    }
    // Setting a fixed colour also clears the key's curve, as SetRealValue does. The reverse does
    // not hold: SetCurve leaves the fixed value in place.
    key->ClearCurve();
    key->MarkChanged();
}

void GetRealValue(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (auto* key = KeyRead<CRealTrackKey>(self, argc)) RValue_SetReal(result, key->value);
}

void SetRealValue(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* key = KeyWrite<CRealTrackKey>(self, argc);
    if (key == nullptr) return;
    // The fixed value is kept as a float, so a script may read back a slightly different number
    // than it wrote, for instance after setting 0.1.
    key->value = Sequence_SetterFloat(&args[0]);
    key->ClearCurve();
    key->MarkChanged();
}

// Serves the real and the colour keys alike, through the base class that holds the curve fields.
void GetCurve(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    auto* key = KeyRead<CCurveTrackKey>(self, argc);
    if (key == nullptr) return;
    // The key's own curve counts only when the flag and the pointer are both set; otherwise the
    // index is looked up in the curve table. This mirrors the two forms that SetCurve writes.
    CAnimCurve* curve =
        key->embeddedFlag != 0 && key->curve != nullptr ? key->curve : AnimCurve_Get(key->curveIndex);
    Sequence_SetObjectOrMinusOne(result, curve);
}

void SetCurve(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* key = KeyWrite<CCurveTrackKey>(self, argc);
    if (key == nullptr) return;
    auto* curve = static_cast<CAnimCurve*>(Sequence_ObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVE));
    // Anything but a curve object is refused, a curve's index number included, and the key stays
    // as it was.
    if (curve == nullptr) {
        Code_RaiseErrorText("Invalid curve passed to curve property of keyframe channel");
        return;
    }
    // A curve in the table is kept by its index, any other by pointer. A table curve of index 4
    // gives index 4, flag 0 and a null pointer; a curve outside the table gives index -1, flag 1
    // and the pointer. The three fields must change together, or GetCurve would answer the old
    // curve.
    const bool inTable = AnimCurve_Contains(curve);
    key->curveIndex = inTable ? curve->index : -1;
    key->embeddedFlag = inTable ? 0 : 1;
    key->curve = inTable ? nullptr : curve;
    // Needed for both forms, since the key keeps its curve alive whether it names it by index or
    // by pointer.
    GC_WriteBarrier(key, curve);
    key->MarkChanged();
}

void GetEvents(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    auto* key = Of<CMessageEventKey>(self, OBJECT_KIND_KEY_DATA);
    if (key == nullptr) return;
    // A null entry reads as an empty string, in the indexed read and in the whole array alike.
    const auto text = [key](int32_t i) { return key->events[i] != nullptr ? key->events[i] : ""; };
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        // An empty list refuses every index, so the text is not looked up in a null list.
        if (index < 0 || index >= key->eventCount) {
            Code_RaiseError("Trying to access entry %d in an array with %d elements", index, key->eventCount);
            return;
        }
        RValue_SetString(result, text(index));
        return;
    }
    // The strings are set into a new array, which the script can change without touching the key.
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, key->eventCount);
    if (array == nullptr) return;
    for (int32_t i = 0; i < key->eventCount; ++i)
        RValue_SetString(&array->items[i], text(i));
}

void SetEvents(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* key = Of<CMessageEventKey>(self, OBJECT_KIND_KEY_DATA);
    if (key == nullptr || argc < 1) return;
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the events property");
        return;
    }
    // A value that is not an array leaves the key as it was, and raises no error.
    if (RValue_GetKind(&args[0]) != RVK_ARRAY || args[0].arr == nullptr) return;
    const RefDynamicArrayOfRValue* array = args[0].arr;
    // An array of length 0 may have no items and passes; it goes on to give the key an empty list.
    if (array->length > 0 && array->items == nullptr) {
        Code_RaiseErrorText("Invalid array passed to events property");
        return;
    }
    // The pointers are gathered first and the key is written only after the last entry has passed.
    // A number in third place of the array therefore leaves the old list whole. The pointers still
    // belong to the script's strings, so they serve only until SetEvents is done with them.
    std::vector<const char*> texts;
    for (int32_t i = 0; i < array->length; ++i) {
        const RValue* item = &array->items[i];
        // Entries are not converted: a number is refused and not turned into text. No script code
        // can run in this loop, so the array cannot change while it is being read.
        if (RValue_GetKind(item) != RVK_STRING || item->str == nullptr) {
            Code_RaiseError("Entry %d in array passed to events property is not a string", i);
            return;
        }
        texts.push_back(RValue_StringOrEmpty(item));
    }
    // A list that memory refused leaves the key's texts as they were.
    if (key->SetEvents(static_cast<int32_t>(texts.size()), texts.data())) key->MarkChanged();
}

// The key holds only an index, so each read looks the sequence up afresh. An index with no
// sequence behind it takes the helper's path for a null object.
void GetSequence(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (auto* key = KeyRead<CSequenceTrackKey>(self, argc))
        Sequence_SetObjectOrMinusOne(result, CSequenceManager::GetSequence(key->sequence));
}

void SetSequence(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    auto* key = KeyWrite<CSequenceTrackKey>(self, argc);
    if (key == nullptr) return;
    CSequence* sequence = static_cast<CSequence*>(Sequence_ObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE));
    // Tried only when the value is not a struct, so a struct of some other kind is refused and not
    // turned into a number. The value may thus be a sequence struct or a sequence index.
    if (sequence == nullptr && RValue_GetKind(&args[0]) != RVK_OBJECT)
        sequence = CSequenceManager::GetSequence(RValue_ToInt32(&args[0]));
    // The key stores an index, so a sequence outside the table is refused: its index could not
    // lead back to it.
    if (sequence == nullptr || !CSequenceManager::ContainsSequence(sequence)) {
        Code_RaiseErrorText("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    key->sequence = sequence->index;
    key->MarkChanged();
}

// The row that opens each key table below. It names the base class, so one pair of functions
// serves the channel of every key class; the macro is dropped after the last table.
#define KEY_CHANNEL                                                                                          \
    {                                                                                                        \
        "channel", GetInt<CTrackKeyBase, &CTrackKeyBase::channel>,                                           \
            SetInt<CTrackKeyBase, &CTrackKeyBase::channel>                                                   \
    }

// For keys with no values of their own in this table; the moment keys use it.
constexpr PrototypeAccessorRow kBaseRows[] = {KEY_CHANNEL};
constexpr PrototypeAccessorRow kGraphicRows[] = {KEY_CHANNEL,
                                                 {"spriteIndex",
                                                  GetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>,
                                                  SetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>}};
constexpr PrototypeAccessorRow kAudioRows[] = {
    KEY_CHANNEL,
    {"soundIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>,
     SetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>},
    {"emitterIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>,
     SetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>},
    {"playbackMode", GetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>,
     SetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>}};
constexpr PrototypeAccessorRow kBoolRows[] = {
    KEY_CHANNEL,
    {"value", GetBool<CBoolTrackKey, &CBoolTrackKey::value>, SetBool<CBoolTrackKey, &CBoolTrackKey::value>}};
// Both spellings share one pair of functions, so a write through either is seen through the other.
constexpr PrototypeAccessorRow kColourRows[] = {KEY_CHANNEL,
                                                {"color", GetColour, SetColour},
                                                {"colour", GetColour, SetColour},
                                                {"curve", GetCurve, SetCurve}};
// The value and the curve are separate properties, but writing the value clears the curve.
constexpr PrototypeAccessorRow kRealRows[] = {
    KEY_CHANNEL, {"value", GetRealValue, SetRealValue}, {"curve", GetCurve, SetCurve}};
constexpr PrototypeAccessorRow kInstanceRows[] = {
    KEY_CHANNEL,
    {"objectIndex", GetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>,
     SetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>}};
constexpr PrototypeAccessorRow kMessageRows[] = {KEY_CHANNEL, {"events", GetEvents, SetEvents}};
constexpr PrototypeAccessorRow kParticleRows[] = {
    KEY_CHANNEL,
    {"particleSystemIndex", GetInt<CParticleTrackKey, &CParticleTrackKey::particleSystemIndex>,
     SetInt<CParticleTrackKey, &CParticleTrackKey::particleSystemIndex>}};
constexpr PrototypeAccessorRow kSequenceRows[] = {KEY_CHANNEL, {"sequence", GetSequence, SetSequence}};
constexpr PrototypeAccessorRow kSpriteFramesRows[] = {
    KEY_CHANNEL,
    {"imageIndex", GetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>,
     SetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>}};
constexpr PrototypeAccessorRow kStringRows[] = {KEY_CHANNEL,
                                                {"value", GetText<CStringTrackKey, &CStringTrackKey::value>,
                                                 SetText<CStringTrackKey, &CStringTrackKey::value>}};
// The two alignment properties are halves of one word in the key, which is why they have functions
// of their own and do not use the integer templates.
constexpr PrototypeAccessorRow kTextRows[] = {
    KEY_CHANNEL,
    {"text", GetText<CTextTrackKey, &CTextTrackKey::text>, SetText<CTextTrackKey, &CTextTrackKey::text>},
    {"wrap", GetBool<CTextTrackKey, &CTextTrackKey::wrap>, SetBool<CTextTrackKey, &CTextTrackKey::wrap>},
    {"alignmentV", GetAlignmentV, SetAlignmentV},
    {"alignmentH", GetAlignmentH, SetAlignmentH},
    {"fontIndex", GetInt<CTextTrackKey, &CTextTrackKey::fontIndex>,
     SetInt<CTextTrackKey, &CTextTrackKey::fontIndex>}};

#undef KEY_CHANNEL

// The row tables differ in length and are held here by plain pointer, which loses the length, so
// each entry carries its count.
struct KeyClass {
    int32_t type;
    const char* name;
    const char* prototypeName;
    const PrototypeAccessorRow* rows;
    int32_t count;
};

// Takes the table by reference so that its length is known at compile time. A pointer does not
// compile here, which keeps a wrong count out of the tables.
template <size_t N> constexpr int32_t CountOf(const PrototypeAccessorRow (&)[N]) {
    return static_cast<int32_t>(N);
}

// Found by type and not by position, so the order of the entries is free. The names and rows of
// one entry must belong to the same class: rows of another would fail the cast in Of, and the
// properties would do nothing.
constexpr KeyClass kKeyClasses[] = {
    {TRACK_GRAPHIC, "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", kGraphicRows,
     CountOf(kGraphicRows)},
    {TRACK_AUDIO, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", kAudioRows,
     CountOf(kAudioRows)},
    {TRACK_REAL, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", kRealRows,
     CountOf(kRealRows)},
    {TRACK_COLOUR, "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", kColourRows,
     CountOf(kColourRows)},
    {TRACK_BOOL, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", kBoolRows,
     CountOf(kBoolRows)},
    {TRACK_STRING, "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", kStringRows,
     CountOf(kStringRows)},
    {TRACK_SEQUENCE, "SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", kSequenceRows,
     CountOf(kSequenceRows)},
    {TRACK_SPRITE_FRAMES, "SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype",
     kSpriteFramesRows, CountOf(kSpriteFramesRows)},
    {TRACK_INSTANCE, "SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", kInstanceRows,
     CountOf(kInstanceRows)},
    {KEY_MESSAGE_EVENT, "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype",
     kMessageRows, CountOf(kMessageRows)},
    {KEY_MOMENT, "SequenceKeyframeData", "SequenceKeyframeDataPrototype", kBaseRows, CountOf(kBaseRows)},
    {TRACK_TEXT, "SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", kTextRows,
     CountOf(kTextRows)},
    {TRACK_PARTICLE, "SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype", kParticleRows,
     CountOf(kParticleRows)},
};
constexpr int32_t kKeyClassCount = static_cast<int32_t>(std::size(kKeyClasses));

// Runs parallel to kKeyClasses: entry i holds the prototype for class i, so its size comes from
// that table.
QXObjectBase* s_keyPrototypes[kKeyClassCount] = {};

} // namespace

// Connects a keyframe to its script properties. The slot's address is passed, so the prototype can
// be kept there and shared between keyframes.
void Keyframe_InitProperties(Keyframe* keyframe) {
    keyframe->InitPrototypeAccessors(&s_keyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype",
                                     kKeyframeRows, CountOf(kKeyframeRows));
}

// Connects a key to the properties of its class, found by its keyType, which must be set before
// the call. A type with no entry runs through the loop and leaves the key without script
// properties; no error is raised.
void TrackKey_InitProperties(CTrackKeyBase* key) {
    for (int32_t i = 0; i < kKeyClassCount; ++i)
        if (kKeyClasses[i].type == key->keyType) {
            key->InitPrototypeAccessors(&s_keyPrototypes[i], kKeyClasses[i].name,
                                        kKeyClasses[i].prototypeName, kKeyClasses[i].rows,
                                        kKeyClasses[i].count);
            return;
        }
}
