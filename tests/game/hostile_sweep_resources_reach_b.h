// More of the sweep's resources (SweepResources::DefineMore) and the pool values made from them
// (SweepMorePoolValues): records in the states that the working calls of the layer elements, the fonts
// and the files need, and those that the further calls (hostile_sweep_further_calls.h) sweep: a
// freetype font, the element of self's instance, a list holding a value of every kind with its text, the
// texts of the older list and map forms, and a sequence with a track of every kind. The destroying
// conversion leaves them open: making them again after each would cost more than the calls that name
// them. Included at the end of hostile_sweep_resources.h. Main thread only.
#pragma once

#include "game/hostile_sweep_resources.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A container text of this engine's form, word by word: the hex of its little-endian bytes.
class SweepDsText {
  public:
    SweepDsText& Word(int32_t word) { return Bytes(static_cast<uint64_t>(static_cast<uint32_t>(word)), 4); }
    SweepDsText& Wide(int64_t wide) { return Bytes(static_cast<uint64_t>(wide), 8); }
    SweepDsText& Number(double number) {
        uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        return Bytes(bits, 8);
    }
    SweepDsText& Text(const char* text) {
        Word(static_cast<int32_t>(std::strlen(text)));
        for (const char* c = text; *c != '\0'; ++c)
            Bytes(static_cast<uint8_t>(*c), 1);
        return *this;
    }
    const std::string& Hex() const { return m_hex; }
    // The hex of a text's bytes and of a number's bits, as the oldest map form writes its fields.
    static std::string HexOf(const char* text) {
        SweepDsText hex;
        for (const char* c = text; *c != '\0'; ++c)
            hex.Bytes(static_cast<uint8_t>(*c), 1);
        return hex.m_hex;
    }
    static std::string BitsOf(double number) {
        uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        static const char kDigits[] = "0123456789ABCDEF";
        std::string hex;
        for (int shift = 60; shift >= 0; shift -= 4)
            hex.push_back(kDigits[(bits >> shift) & 0xF]);
        return hex;
    }

  private:
    SweepDsText& Bytes(uint64_t value, int count) {
        static const char kDigits[] = "0123456789ABCDEF";
        for (int i = 0; i < count; ++i) {
            const auto byte = static_cast<uint8_t>(value >> (8 * i));
            m_hex.push_back(kDigits[byte >> 4]);
            m_hex.push_back(kDigits[byte & 0xF]);
        }
        return *this;
    }
    std::string m_hex;
};

// The kinds of value in a container text (runtime/values/rvalue.h), and one no engine writes.
enum SweepDsKind : int32_t {
    kSweepDsNumber = 0,
    kSweepDsString = 1,
    kSweepDsArray = 2,
    kSweepDsPtr = 3,
    kSweepDsUndefined = 5,
    kSweepDsInt32 = 7,
    kSweepDsInt64 = 10,
    kSweepDsNull = 12,
    kSweepDsBool = 13,
    kSweepDsRef = 15,
    kSweepDsUnknown = 99,
};

// The list texts of the older forms: the first (values past numbers, texts and arrays carry no
// payload; an array is written as rows), the second (an array as rows, a single row as a plain array)
// and the legacy form (each value a kind, a number and a text).
inline std::string SweepListTextFirst() {
    SweepDsText text;
    text.Word(301).Word(11);
    text.Word(kSweepDsNumber).Number(1.5);
    text.Word(kSweepDsString).Text("sweep");
    text.Word(kSweepDsString).Text("");
    text.Word(kSweepDsArray).Word(2).Word(1).Word(kSweepDsNumber).Number(2).Word(0);
    for (int32_t kind : {kSweepDsPtr, kSweepDsInt32, kSweepDsInt64, kSweepDsNull, kSweepDsBool, kSweepDsRef})
        text.Word(kind);
    text.Word(kSweepDsUnknown);
    return text.Hex();
}
inline std::string SweepListTextSecond() {
    SweepDsText text;
    text.Word(302).Word(8);
    text.Word(kSweepDsArray).Word(1).Word(2).Word(kSweepDsNumber).Number(1).Word(kSweepDsUndefined);
    text.Word(kSweepDsArray).Word(2).Word(1).Word(kSweepDsString).Text("").Word(0);
    text.Word(kSweepDsBool).Number(1);
    text.Word(kSweepDsInt64).Wide(INT64_C(1) << 40);
    text.Word(kSweepDsPtr).Wide(64);
    text.Word(kSweepDsRef).Wide(0);
    text.Word(kSweepDsInt32).Word(-7);
    text.Word(kSweepDsUnknown);
    return text.Hex();
}
inline std::string SweepListTextLegacy() {
    SweepDsText text;
    text.Word(303).Word(3);
    text.Word(kSweepDsNumber).Number(1).Text("");
    text.Word(kSweepDsString).Number(0).Text("sweep");
    text.Word(kSweepDsArray).Number(0).Text("words");
    return text.Hex();
}
// The oldest map form: entries "F:key:value" separated by ',', bit 0 of F saying the key is a text and
// bit 1 the value; the last entry lacks its value.
inline std::string SweepMapTextOldest() {
    return "0:" + SweepDsText::BitsOf(1) + ":" + SweepDsText::BitsOf(2) + ",3:" + SweepDsText::HexOf("key") + ":" +
           SweepDsText::HexOf("value") + ",1:" + SweepDsText::HexOf("half");
}

inline void SweepResources::DefineMore() {
    // A font drawn by the freetype renderer, from the font files the machine has.
    double* freetype = New();
    m_resources.push_back({"a freetype font", [=] { return Answers("font_exists", {Real(*freetype)}); },
                           [=] {
                               std::vector<testvalues::Held> keep;
                               *freetype = Made("font_add", {SweepScript::Text("DejaVuSans.ttf", keep), Real(12),
                                                             Real(0), Real(0), Real(32), Real(127)});
                           },
                           nullptr});
    Key("ft_font", freetype);

    // The element by which self is on the sweep's layer: found again whenever self was made again.
    double* instanceElement = New();
    m_resources.push_back(
        {"self's instance element",
         [=, this] {
             testvalues::Held bound;
             return SweepScript::Quiet("layer_instance_get_instance", {Real(*instanceElement)}, &bound) &&
                    SweepScript::Number(bound) == m_selfId;
         },
         [=, this] {
             testvalues::Held elements = SweepScript::Use("layer_get_all_elements", {Real(m_layer)});
             for (int32_t i = 0; RValue_GetKind(elements.get()) == RVK_ARRAY && i < elements->arr->length; ++i) {
                 const double element = RValue_ToReal(&elements->arr->items[i]);
                 testvalues::Held bound;
                 if (SweepScript::Quiet("layer_instance_get_instance", {Real(element)}, &bound) &&
                     SweepScript::Number(bound) == m_selfId)
                     *instanceElement = element;
             }
         },
         nullptr});
    Key("instance_element", instanceElement);

    // A second path and a second surface, for the built-ins that take two (one may not be copied onto
    // itself).
    double* pathB = New();
    m_resources.push_back({"a second path", [=] { return Answers("path_exists", {Real(*pathB)}); },
                           [=] {
                               *pathB = Made("path_add");
                               SweepScript::Use("path_add_point", {Real(*pathB), Real(8), Real(0), Real(100)});
                               SweepScript::Use("path_add_point", {Real(*pathB), Real(8), Real(64), Real(50)});
                           },
                           nullptr});
    Key("path_b", pathB);
    double* surfaceB = New();
    m_resources.push_back({"a second surface", [=] { return Answers("surface_exists", {Real(*surfaceB)}); },
                           [=] { *surfaceB = Made("surface_create", {Real(16), Real(16)}); },
                           nullptr});
    Key("surface_b", surfaceB);

    // A second layer, for the built-ins that move an element from one layer to another.
    double* layerB = New();
    m_resources.push_back({"a second layer", [=] { return Answers("layer_exists", {Real(*layerB)}); },
                           [=] {
                               std::vector<testvalues::Held> keep;
                               *layerB = Made("layer_create", {Real(-50), SweepScript::Text("hostile_sweep_b", keep)});
                           },
                           nullptr});
    Key("layer_b", layerB);

    // A copy of the run-time sprite with its nine-slice enabled.
    double* sliced = New();
    m_resources.push_back({"a sprite with a nine-slice", [=] { return Answers("sprite_exists", {Real(*sliced)}); },
                           [=, this] {
                               RValue sprite = testvalues::Make(RVK_UNDEFINED);
                               if (!ValueOf("sprite", &sprite)) return;
                               *sliced = Made("sprite_duplicate", {sprite});
                               testvalues::Held slice = SweepScript::Use("sprite_nineslice_create");
                               SetMember(slice, "enabled", Real(1));
                               SweepScript::Use("sprite_set_nineslice", {Real(*sliced), *slice.get()});
                           },
                           nullptr});
    Key("sprite_sliced", sliced);

    // The sequence instance that the sweep's sequence element plays, found again with its element.
    struct Played {
        double element = -1;
        testvalues::Held instance;
    };
    auto played = std::make_shared<Played>();
    m_resources.push_back(
        {"the sequence element's instance",
         [=, this] {
             RValue element = testvalues::Make(RVK_UNDEFINED);
             return ValueOf("seq_element", &element) && RValue_ToReal(&element) == played->element &&
                    Answers("layer_sequence_exists", {Real(m_layer), Real(played->element)});
         },
         [=, this] {
             RValue element = testvalues::Make(RVK_UNDEFINED);
             if (!ValueOf("seq_element", &element)) return;
             played->element = RValue_ToReal(&element);
             played->instance = SweepScript::Use("layer_sequence_get_instance", {Real(played->element)});
             Keep("hostile_sweep_sequence_instance", played->instance);
         },
         nullptr});
    m_resources.back().key = "seq_instance";
    m_resources.back().value = [=] { return *played->instance.get(); };

    // A list holding a value of every kind a script can put there: a number, a text, an empty text, an
    // array holding an array and itself, a bool, an int64, a pointer, an instance reference, undefined and
    // a struct (which its text form does not carry).
    double* kinds = New();
    m_resources.push_back({"a ds list of every kind of value",
                           [=] { return Answers("ds_exists", {Real(*kinds), Real(2)}); },
                           [=, this] {
                               std::vector<testvalues::Held> values;
                               values.push_back(testvalues::Held(Real(1.5)));
                               values.push_back(testvalues::Held::Text("sweep"));
                               values.push_back(testvalues::Held::Text(""));
                               testvalues::Held inner = SweepScript::Use("array_create", {Real(1), Real(2)});
                               testvalues::Held outer = ArrayOf({Real(1), *inner.get()});
                               SweepScript::Use("array_push", {*outer.get(), *outer.get()});
                               values.push_back(std::move(outer));
                               values.push_back(SweepScript::Use("bool", {Real(1)}));
                               values.push_back(SweepScript::Use("int64", {Real(1099511627776.0)}));
                               values.push_back(SweepScript::Use("ptr", {Real(64)}));
                               values.push_back(SweepScript::Use("instance_find", {Real(OBJ_SCREENSHOT), Real(0)}));
                               values.push_back(testvalues::Held());
                               values.push_back(SweepScript::Use(
                                   "json_parse", {*testvalues::Held::Text("{\"a\":1}").get()}));
                               *kinds = Made("ds_list_create");
                               for (const testvalues::Held& value : values)
                                   SweepScript::Use("ds_list_add", {Real(*kinds), *value.get()});
                           },
                           nullptr});
    Key("ds_kinds", kinds);

    // A map of 16 buckets past the size at which it keeps an index (more pairs than buckets), with keys of
    // every kind (texts, numbers, a bool, an int64, a pointer, an array) and a list and a map nested in it.
    double* bigMap = New();
    m_resources.push_back({"a ds map with keys of every kind",
                           [=] { return Answers("ds_exists", {Real(*bigMap), Real(1)}); },
                           [=] {
                               *bigMap = Made("ds_map_create", {Real(16)});
                               const RValue map = Real(*bigMap);
                               std::vector<testvalues::Held> keep;
                               for (int32_t i = 0; i < 40; ++i) {
                                   const std::string key = "key" + std::to_string(i);
                                   SweepScript::Use("ds_map_add", {map, SweepScript::Text(key.c_str(), keep), Real(i)});
                                   SweepScript::Use("ds_map_add", {map, Real(i), SweepScript::Text(key.c_str(), keep)});
                               }
                               keep.push_back(SweepScript::Use("bool", {Real(1)}));
                               keep.push_back(SweepScript::Use("int64", {Real(1099511627776.0)}));
                               keep.push_back(SweepScript::Use("ptr", {Real(64)}));
                               keep.push_back(SweepScript::Use("array_create", {Real(1), Real(1)}));
                               for (size_t i = keep.size() - 4; i < keep.size(); ++i)
                                   SweepScript::Use("ds_map_add", {map, *keep[i].get(), *keep[i].get()});
                               SweepScript::Use("ds_map_add_list",
                                                {map, SweepScript::Text("list", keep), Real(Made("ds_list_create"))});
                               SweepScript::Use("ds_map_add_map",
                                                {map, SweepScript::Text("map", keep), Real(Made("ds_map_create"))});
                           },
                           nullptr});
    Key("ds_map_big", bigMap);

    // A sequence with a track of every kind, each with a keyframe whose key names what it plays: a
    // sequence track plays the pool's sequence, a group and a clip mask hold tracks of their own, and the
    // real track's key follows the pool's curve. A track of each kind is a key of the pool.
    struct Tracks {
        testvalues::Held sequence;
        std::map<int32_t, testvalues::Held> byType;
    };
    auto tracks = std::make_shared<Tracks>();
    m_resources.push_back(
        {"a sequence with a track of every kind",
         [=] { return Answers("sequence_exists", {*tracks->sequence.get()}); },
         [=, this] {
             tracks->byType.clear();
             tracks->sequence = SweepScript::Use("sequence_create");
             Keep("hostile_sweep_every_track", tracks->sequence);
             SetMember(tracks->sequence, "length", Real(60));
             const auto track = [&](int32_t type, const std::vector<std::pair<const char*, RValue>>& members) {
                 testvalues::Held made = SweepScript::Use("sequence_track_new", {Real(type)});
                 testvalues::Held keyframe = SweepScript::Use("sequence_keyframe_new", {Real(type)});
                 testvalues::Held key = SweepScript::Use("sequence_keyframedata_new", {Real(type)});
                 for (const auto& [name, value] : members)
                     SetMember(key, name, value);
                 SetMember(keyframe, "length", Real(30));
                 SetMember(keyframe, "channels", *ArrayOf({*key.get()}).get());
                 SetMember(made, "keyframes", *ArrayOf({*keyframe.get()}).get());
                 return made;
             };
             std::vector<testvalues::Held> keep;
             tracks->byType[2] = track(2, {{"soundIndex", Real(0)}});
             tracks->byType[3] = track(3, {{"value", Real(2)}, {"curve", *m_curve.get()}});
             tracks->byType[4] = track(4, {{"colour", Real(0xFF00FF)}});
             tracks->byType[5] = track(5, {{"value", Real(1)}});
             tracks->byType[6] = track(6, {{"value", SweepScript::Text("sweep", keep)}});
             tracks->byType[7] = track(7, {{"sequence", *m_sequence.get()}});
             tracks->byType[13] = track(13, {{"imageIndex", Real(0)}});
             tracks->byType[14] = track(14, {{"objectIndex", Real(OBJ_SCREENSHOT)}});
             tracks->byType[17] = track(17, {{"text", SweepScript::Text("sweep", keep)}});
             tracks->byType[18] = track(18, {{"particleSystemIndex", Real(0)}});
             // A group holding an instance track of its own.
             tracks->byType[11] = SweepScript::Use("sequence_track_new", {Real(11)});
             SetMember(tracks->byType[11], "tracks",
                       *ArrayOf({*track(14, {{"objectIndex", Real(OBJ_SCREENSHOT)}}).get()}).get());
             std::vector<RValue> all;
             for (const auto& [type, made] : tracks->byType)
                 all.push_back(*made.get());
             SetMember(tracks->sequence, "tracks", *ArrayOf(all).get());
         },
         nullptr});
    m_resources.back().key = "every_track";
    m_resources.back().value = [=] { return *tracks->sequence.get(); };
    // The tracks: made with their sequence, there while it is.
    for (const auto& [type, key] : std::vector<std::pair<int32_t, const char*>>{
             {2, "track_audio"}, {3, "track_real"}, {4, "track_colour"}, {5, "track_bool"}, {6, "track_string"},
             {7, "track_sequence"}, {11, "track_group"}, {13, "track_frames"}, {14, "track_instance"},
             {17, "track_text"}, {18, "track_particle"}}) {
        m_resources.push_back({key, [] { return true; }, [] {}, nullptr});
        m_resources.back().key = key;
        m_resources.back().value = [=, type = type] { return *tracks->byType[type].get(); };
    }
}

// The pool's values made from the resources above: the text of the list of every kind, the list texts
// of the older forms and the oldest map text.
inline std::vector<std::pair<std::string, testvalues::Held>> SweepMorePoolValues(const SweepResources& resources) {
    std::vector<std::pair<std::string, testvalues::Held>> values;
    RValue kinds = testvalues::Make(RVK_UNDEFINED);
    if (resources.ValueOf("ds_kinds", &kinds))
        values.emplace_back("ds_kinds_text", SweepScript::Use("ds_list_write", {kinds}));
    values.emplace_back("ds_list_first_text", testvalues::Held::Text(SweepListTextFirst().c_str()));
    values.emplace_back("ds_list_second_text", testvalues::Held::Text(SweepListTextSecond().c_str()));
    values.emplace_back("ds_list_legacy_text", testvalues::Held::Text(SweepListTextLegacy().c_str()));
    values.emplace_back("ds_map_oldest_text", testvalues::Held::Text(SweepMapTextOldest().c_str()));
    // An array of a value of every kind for the JSON writer, held by a global too; a JSON text of the
    // tokens the reader turns into numbers of their own.
    testvalues::Held kindsArray = SweepScript::Use("array_create", {testvalues::Real(0)});
    std::vector<testvalues::Held> elements;
    elements.push_back(SweepScript::Use("bool", {testvalues::Real(0)}));
    elements.push_back(SweepScript::Use("int64", {testvalues::Real(7)}));
    elements.push_back(SweepScript::Use("int64", {testvalues::Real(9007199254740993.0)}));
    elements.push_back(SweepScript::Use("int64", {testvalues::Real(-1e18)}));
    elements.push_back(SweepScript::Use("ptr", {testvalues::Real(64)}));
    elements.push_back(SweepScript::Use("ptr", {testvalues::Real(0)}));
    elements.push_back(SweepScript::Use("instance_find", {testvalues::Real(OBJ_SCREENSHOT), testvalues::Real(0)}));
    elements.push_back(testvalues::Held());
    for (const testvalues::Held& element : elements)
        SweepScript::Use("array_push", {*kindsArray.get(), *element.get()});
    SweepScript::Use("variable_global_set",
                     {*testvalues::Held::Text("hostile_sweep_array_kinds").get(), *kindsArray.get()});
    values.emplace_back("array_kinds", std::move(kindsArray));
    values.emplace_back("json_tokens_text",
                        testvalues::Held::Text("{\"i\":\"@i64@fffffffffffffff0$i64$\",\"j\":\"@i64@ 0x10$i64$\","
                                               "\"k\":\"@i64@-zz$i64$\",\"n\":\"@@nan$$\",\"p\":\"@@infinity$$\","
                                               "\"m\":\"@@-infinity$$\",\"t\":true,\"z\":null,\"e\":[],"
                                               "\"a\":[1,\"x\",[2]],\"d\":1.5,\"b\":12345678901234}"));
    // The sweep's layer by its name, and the object of self and other.
    values.emplace_back("layer_name", testvalues::Held::Text("hostile_sweep"));
    values.emplace_back("self_object", testvalues::Held(testvalues::Real(OBJ_SCREENSHOT)));
    return values;
}
