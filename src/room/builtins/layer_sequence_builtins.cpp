#include "room/builtins/layer_sequence_builtins.h"

#include "base/console/console.h"
#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "sequence/layers/sequence_layer_access.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_events.h"

#include <algorithm>
#include <vector>

namespace {

using Sequence = CSequenceLayerElement;

constexpr uint32_t kAngleSet = 0x100;
constexpr uint32_t kPositionSet = 0x4000;
constexpr uint32_t kScaleSet = 0x8000;
constexpr uint32_t kHeadPositionSet = 0x4000000;

Sequence* Find(CRoom* room, const RValue* args) {
    return static_cast<Sequence*>(LayerArgs_Element(room, args, 0, LAYER_ELEMENT_SEQUENCE));
}

// The element's instance index with its state; false when the element or its instance is missing.
bool Playback(const RValue* args, Sequence** element, LayerSequencePlayback* state) {
    *element = Find(LayerArgs_Room(), args);
    return *element && Sequence_GetInstancePlayback((*element)->instanceIndex, state);
}

// A playback setter's prologue: the element's instance is reached, its value argument converted, and
// the element and state taken again after it (the conversion may run script code that changes or
// removes them). False, with nothing converted, when there is no instance to reach; false after the
// conversion when it is gone.
bool PlaybackWithValue(const RValue* args, Sequence** element, LayerSequencePlayback* state, float* value) {
    const RValue target[1] = {LayerArgs_Target(args)};
    if (!Playback(target, element, state)) return false;
    *value = Arg_GetFloat(args, 1);
    return Playback(target, element, state);
}

void Store(const Sequence* element, const LayerSequencePlayback& state) {
    Sequence_SetInstancePlayback(element->instanceIndex, state);
}

template <LayerBuiltinName Name, auto Field, uint32_t Bit>
void F_Place(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count(Name.text, argc, 2)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    if (!Find(room, target)) {
        DebugConsole().Output("%s() - invalid sequence element specified", Name.text);
        return;
    }
    const float value = Arg_GetFloat(args, 1);
    // Found again: converting a struct argument runs script code, which may destroy the element.
    Sequence* element = Find(room, target);
    if (!element) return;
    element->changeMask |= Bit;
    element->*Field = value;
}

template <LayerBuiltinName Name, auto Field>
void F_GetPlace(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count(Name.text, argc, 1)) return;
    if (const Sequence* element = Find(LayerArgs_Room(), args)) LayerArgs_Default(result, element->*Field);
}

// A playback getter: the state's field as a number, else its default.
template <LayerBuiltinName Name, auto Field, int Default>
void F_GetPlayback(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, Default);
    if (!LayerArgs_Count(Name.text, argc, 1)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    if (Playback(args, &element, &state)) LayerArgs_Default(result, LayerArgs_Load(state.*Field));
}

void F_Headpos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_headpos", argc, 2)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    float position = 0;
    if (!PlaybackWithValue(args, &element, &state, &position)) return;
    if (!(position > 0)) position = 0;
    float length = 0;
    if (Sequence_GetLength(state.sequenceIndex, &length) && position >= length) position = length;
    if (position == state.headPosition && position == state.previousHeadPosition) return;
    state.headPosition = state.previousHeadPosition = position;
    element->changeMask |= kHeadPositionSet;
    Store(element, state);
}

void F_Headdir(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_headdir", argc, 2)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    float direction = 0;
    if (!PlaybackWithValue(args, &element, &state, &direction)) return;
    if (direction > 0)
        state.headDirection = 1;
    else if (direction < 0)
        state.headDirection = -1;
    else
        return;
    Store(element, state);
}

void F_Speedscale(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_speedscale", argc, 2)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    float scale = 0;
    if (!PlaybackWithValue(args, &element, &state, &scale)) return;
    state.speedScale = scale;
    Store(element, state);
}

void F_Pause(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_pause", argc, 1)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    if (Playback(args, &element, &state)) Sequence_PauseInstance(element->instanceIndex);
}

// Resumes; a finished instance starts again from its end when it plays backwards, else from 0.
void F_Play(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_play", argc, 1)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    if (!Playback(args, &element, &state)) return;
    Sequence_PlayInstance(element->instanceIndex);
    Sequence_GetInstancePlayback(element->instanceIndex, &state);
    if (!state.finished) return;
    float length = 0;
    if (state.headDirection < 0) {
        if (Sequence_GetLength(state.sequenceIndex, &length))
            state.headPosition = state.previousHeadPosition = length - 1;
    } else {
        state.headPosition = state.previousHeadPosition = 0;
    }
    state.finished = 0;
    Store(element, state);
}

void F_GetLength(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_get_length", argc, 1)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    float length = 0;
    if (Playback(args, &element, &state) && Sequence_GetLength(state.sequenceIndex, &length))
        LayerArgs_Default(result, length);
}

void SetObject(RValue* result, QXObjectBase* object) {
    if (!object) return;
    RValue value{};
    value.obj = object;
    value.kind = RVK_OBJECT;
    RValue_Copy(result, &value);
}

void F_GetSequence(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_get_sequence", argc, 1)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    if (Playback(args, &element, &state)) SetObject(result, Sequence_GetObject(state.sequenceIndex));
}

void F_GetInstance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_get_instance", argc, 1)) return;
    Sequence* element = nullptr;
    LayerSequencePlayback state;
    if (Playback(args, &element, &state)) SetObject(result, Sequence_GetInstanceObject(element->instanceIndex));
}

void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_create", argc, 4)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    if (!LayerArgs_Layer(room, target, 0)) {
        Code_RaiseError("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    const int32_t sequence = Sequence_IndexFromValue(&args[3]);
    if (sequence < 0) {
        Code_RaiseError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    const double x = Arg_GetReal(args, 1), y = Arg_GetReal(args, 2);
    // Found again: converting a struct argument runs script code, which may destroy the layer.
    CLayer* layer = LayerArgs_Layer(room, target, 0);
    if (!layer) return;
    Sequence* element = CLayerManager::NewSequenceElement();
    element->x = Double_ToFloat(x);
    element->y = Double_ToFloat(y);
    element->sequenceIndex = sequence;
    LayerArgs_Default(result, CLayerManager::AddNewElement(room, layer, element, room == Run_GetCurrentRoom()));
}

// The elements whose "event_destroy" method runs. Destroying one of them again from inside that method
// removes it without running the method a second time, which would call itself without end.
std::vector<int32_t> s_destroying;

// Marks the element as being destroyed for the scope, however the method ends.
class DestroyingScope {
  public:
    explicit DestroyingScope(int32_t id) { s_destroying.push_back(id); }
    ~DestroyingScope() { s_destroying.pop_back(); }
    DestroyingScope(const DestroyingScope&) = delete;
    DestroyingScope& operator=(const DestroyingScope&) = delete;
};

bool Destroying(int32_t id) {
    return std::find(s_destroying.begin(), s_destroying.end(), id) != s_destroying.end();
}

void F_Destroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_destroy", argc, 1)) return;
    CRoom* room = LayerArgs_Room();
    const int32_t id = Arg_GetInt32(args, 0);
    const auto* element = static_cast<const Sequence*>(CLayerManager::GetElementFromID(room, id));
    if (element && element->kind == LAYER_ELEMENT_SEQUENCE && element->instanceIndex >= 0 && !Destroying(id)) {
        if (CSequenceInstance* instance = CSequenceManager::GetInstance(element->instanceIndex)) {
            DestroyingScope destroying(id);
            CSequenceManager::PerformInstanceEvent(instance, 1, 0);
        }
    }
    CLayerManager::RemoveElement(room, id, true, false);
}

void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_sequence_exists", argc, 2)) return;
    LayerArgs_Default(result, 0);
    // The id first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t id = Arg_GetInt32(args, 1);
    const CLayer* layer = LayerArgs_Layer(LayerArgs_Room(), target, 0);
    if (!layer) return;
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->id == id)
            return LayerArgs_Default(result, element->kind == LAYER_ELEMENT_SEQUENCE ? 1 : 0);
}

void F_InstanceExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_ReplaceWithBool(result, false);
    if (!LayerArgs_Count("sequence_instance_exists", argc, 1)) return;
    CRoom* room = LayerArgs_Room();
    const int32_t sequence = Arg_GetInt32(args, 0);
    if (!room) return;
    for (int32_t id : room->sequenceElementIds) {
        const auto* element = static_cast<const Sequence*>(CLayerManager::GetElementFromID(room, id));
        if (element && element->kind == LAYER_ELEMENT_SEQUENCE && element->sequenceIndex == sequence)
            return RValue_ReplaceWithBool(result, true);
    }
}

using P = LayerSequencePlayback;

} // namespace

void LayerSequence_InitFunctions() {
    Function_Add("layer_sequence_create", F_Create, 4);
    Function_Add("layer_sequence_destroy", F_Destroy, 1);
    Function_Add("layer_sequence_exists", F_Exists, 2);
    Function_Add("layer_sequence_x", F_Place<"layer_sequence_x", &Sequence::x, kPositionSet>, 2);
    Function_Add("layer_sequence_y", F_Place<"layer_sequence_y", &Sequence::y, kPositionSet>, 2);
    Function_Add("layer_sequence_angle", F_Place<"layer_sequence_angle", &Sequence::angle, kAngleSet>, 2);
    Function_Add("layer_sequence_xscale", F_Place<"layer_sequence_xscale", &Sequence::xscale, kScaleSet>, 2);
    Function_Add("layer_sequence_yscale", F_Place<"layer_sequence_yscale", &Sequence::yscale, kScaleSet>, 2);
    Function_Add("layer_sequence_headpos", F_Headpos, 2);
    Function_Add("layer_sequence_headdir", F_Headdir, 2);
    Function_Add("layer_sequence_pause", F_Pause, 1);
    Function_Add("layer_sequence_play", F_Play, 1);
    Function_Add("layer_sequence_speedscale", F_Speedscale, 2);
    Function_Add("layer_sequence_get_x", F_GetPlace<"layer_sequence_get_x", &Sequence::x>, 1);
    Function_Add("layer_sequence_get_y", F_GetPlace<"layer_sequence_get_y", &Sequence::y>, 1);
    Function_Add("layer_sequence_get_angle", F_GetPlace<"layer_sequence_get_angle", &Sequence::angle>, 1);
    Function_Add("layer_sequence_get_xscale", F_GetPlace<"layer_sequence_get_xscale", &Sequence::xscale>, 1);
    Function_Add("layer_sequence_get_yscale", F_GetPlace<"layer_sequence_get_yscale", &Sequence::yscale>, 1);
    Function_Add("layer_sequence_get_headpos",
                 F_GetPlayback<"layer_sequence_get_headpos", &P::headPosition, -1>, 1);
    Function_Add("layer_sequence_get_headdir",
                 F_GetPlayback<"layer_sequence_get_headdir", &P::headDirection, 1>, 1);
    Function_Add("layer_sequence_get_sequence", F_GetSequence, 1);
    Function_Add("layer_sequence_get_instance", F_GetInstance, 1);
    Function_Add("layer_sequence_is_paused", F_GetPlayback<"layer_sequence_is_paused", &P::paused, -1>, 1);
    Function_Add("layer_sequence_is_finished",
                 F_GetPlayback<"layer_sequence_is_finished", &P::finished, -1>, 1);
    Function_Add("layer_sequence_get_speedscale",
                 F_GetPlayback<"layer_sequence_get_speedscale", &P::speedScale, -1>, 1);
    Function_Add("layer_sequence_get_length", F_GetLength, 1);
    Function_Add("sequence_instance_exists", F_InstanceExists, 1);
}
