// The 31 script properties of evaluation nodes. Writes of values that playback computes set the
// parameter's bit in the node's setMask where the property says so (matrix, colours, text layout);
// transform writes rebuild the local matrix.
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sequence/tracks/sequence_track.h"

#include <iterator>

namespace {

// Its address goes into every TrackEvalNode_InitProperties call, so that the nodes can share one
// prototype.
QXObjectBase* s_prototype = nullptr;

// Rotation, position and scale: what a matrix write stands for.
constexpr uint32_t kMatrixBits = Sequence_ParameterBit(PARAM_ROTATION) |
                                 Sequence_ParameterBit(PARAM_POSITION) | Sequence_ParameterBit(PARAM_SCALE);

// The accessors below all get their node through this check, which makes the cast valid; for any
// other self they do nothing and raise no error.
TrackEvalNode* NodeOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_EVAL_NODE ? static_cast<TrackEvalNode*>(self)
                                                                        : nullptr;
}

// A read has its optional index in args[0], so a single argument already raises the error. On null
// the getter returns with result as it was passed in.
TrackEvalNode* ForRead(QXObjectBase* self, int32_t argc) {
    TrackEvalNode* node = NodeOf(self);
    return node != nullptr && !Sequence_RejectIndex(argc, 0) ? node : nullptr;
}

// A write has the value in args[0] and an optional index in args[1]. A call without arguments is
// turned down here, so setters may read args[0] without a check of their own.
TrackEvalNode* ForWrite(QXObjectBase* self, int32_t argc) {
    TrackEvalNode* node = NodeOf(self);
    return node != nullptr && argc >= 1 && !Sequence_RejectIndex(argc, 1) ? node : nullptr;
}

// A node may have no track; it then answers -1 instead of being read through null.
int32_t TrackType(const TrackEvalNode* node) {
    return node->track != nullptr ? node->track->type : -1;
}

// The whole matrix is computed anew from the scalar fields, so elements a script wrote through the
// matrix property are lost at the next transform write.
void RebuildMatrix(TrackEvalNode* node) {
    Sequence_BuildLocalMatrix(&node->matrix, node->posx, node->posy, node->scalex, node->scaley,
                              node->rotation, node->xorigin, node->yorigin);
}

template <float TrackEvalNode::*Field>
void GetFloat(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (TrackEvalNode* node = ForRead(self, argc)) RValue_SetReal(result, node->*Field);
}

// A transform value: stored, then the matrix rebuilt; an origin write also marks it set by script.
template <float TrackEvalNode::*Field, uint8_t Flag>
void SetTransform(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    // ForWrite comes first, so a rejected call changes neither the field nor the matrix.
    TrackEvalNode* node = ForWrite(self, argc);
    if (node == nullptr) return;
    node->*Field = Sequence_SetterFloat(&args[0]);
    // Flag is 0 for position, rotation and scale, where this line changes nothing; only the two
    // origin rows pass a real bit.
    node->valueFlags |= Flag;
    RebuildMatrix(node);
}

// For values that take no part in the local matrix, such as gain or imagespeed, so there is
// nothing to rebuild after the write.
template <float TrackEvalNode::*Field>
void SetFloat(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    if (TrackEvalNode* node = ForWrite(self, argc))
        node->*Field = Sequence_SetterFloat(&args[0]);
}

// An index is allowed here, so the node comes from NodeOf and not from ForRead, which would raise
// an error for it.
void GetMatrix(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr) return;
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        if (index < 0 || index > 15) {
            Code_RaiseError("trying to access index %d from an array with 16 elements", index);
            return;
        }
        RValue_SetReal(result, node->matrix.m[index]);
        return;
    }
    // The script gets a copy: changing an element of the returned array does not reach the node
    // until the array is assigned back. When its memory is refused, the result stays undefined.
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, 16);
    if (array == nullptr) return;
    for (int32_t i = 0; i < 16; ++i)
        RValue_SetReal(&array->items[i], node->matrix.m[i]);
}

void SetMatrix(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || argc < 1) return;
    if (argc >= 2) {
        const int32_t index = Sequence_IndexArgument(args, 1);
        if (index < 0 || index > 15) {
            Code_RaiseError("Trying to access index %d from an array with 16 elements", index);
            return;
        }
        // One element sets the bits of rotation, position and scale together, as a whole matrix
        // does, because the elements of a matrix mix rotation with scale. The scalar fields such
        // as posx and rotation keep their old values, so they no longer need to agree with the
        // matrix.
        node->matrix.m[index] = Sequence_SetterFloat(&args[0]);
        node->setMask |= kMatrixBits;
        return;
    }
    const RValue* value = &args[0];
    // Exactly 16 items are required: 15 or 17 raise the error, and the node is still unchanged at
    // this point.
    if (RValue_GetKind(value) != RVK_ARRAY || value->arr == nullptr || value->arr->length != 16 ||
        value->arr->items == nullptr) {
        Code_RaiseErrorText("Invalid array passed to matrix property");
        return;
    }
    // The items are copied, then converted: a struct's valueOf may resize the array.
    HeldValue items[16];
    HeldValue_CopyItems(items, value->arr, 16);
    // Filled completely before the node is touched, so a script error in one of the conversions
    // leaves the old matrix whole.
    Matrix4 matrix;
    for (int32_t i = 0; i < 16; ++i)
        matrix.m[i] = Sequence_SetterFloat(&items[i].value);
    node->matrix = matrix;
    node->setMask |= kMatrixBits;
}

// Node colours are red, green, blue, alpha; scripts see [alpha, red, green, blue].
constexpr int32_t kScriptOrder[4] = {3, 0, 1, 2};

template <float (TrackEvalNode::*Colour)[4]>
void GetColour(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr) return;
    // Points into the node's own storage, so the single read and the loop below both see the
    // current components.
    const float* colour = node->*Colour;
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        if (index < 0 || index > 3) {
            Code_RaiseError("trying to access index %d from an array with 4 elements", index);
            return;
        }
        // Script index 0 is alpha and reads colour[3]; script index 1 is red and reads colour[0].
        RValue_SetReal(result, colour[kScriptOrder[index]]);
        return;
    }
    // As with the matrix, the array is a copy that has to be assigned back to have an effect.
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, 4);
    if (array == nullptr) return;
    for (int32_t i = 0; i < 4; ++i)
        RValue_SetReal(&array->items[i], colour[kScriptOrder[i]]);
}

template <float (TrackEvalNode::*Colour)[4], int32_t Parameter>
void SetColour(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || argc < 1) return;
    // Colour and Parameter have to name the same property: one selects the storage, the other the
    // setMask bit and the error text.
    float* colour = node->*Colour;
    if (argc >= 2) {
        const int32_t index = Sequence_IndexArgument(args, 1);
        if (index < 0 || index > 3) {
            Code_RaiseError("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        colour[kScriptOrder[index]] = Sequence_SetterFloat(&args[0]);
        return;
    }
    const RValue* value = &args[0];
    if (RValue_GetKind(value) == RVK_ARRAY) {
        if (value->arr == nullptr || value->arr->length != 4 || value->arr->items == nullptr) {
            Code_RaiseErrorText(Parameter == PARAM_BLEND_ADD
                                    ? "Invalid array passed to colorAdd property"
                                    : "Invalid array passed to colorMultiply property");
            return;
        }
        // The components are copied, then converted: a struct's valueOf may resize the array.
        HeldValue items[4];
        HeldValue_CopyItems(items, value->arr, 4);
        float components[4];
        // A script's [1, 0.5, 0.25, 0] becomes red 0.5, green 0.25, blue 0 and alpha 1. The
        // components are not limited to the range 0 to 1.
        for (int32_t i = 0; i < 4; ++i)
            components[kScriptOrder[i]] = Sequence_SetterFloat(&items[i].value);
        // Copied only after all four conversions are done, so a script error in one of them leaves
        // the old colour whole.
        for (int32_t c = 0; c < 4; ++c)
            colour[c] = components[c];
    } else {
        // Any value that is not an array is taken as a packed colour with alpha in the top byte,
        // then red, green and blue. The word 0x80FF0000 gives red 1, green 0, blue 0 and alpha
        // 128/255, about 0.5; a word with an empty top byte gives alpha 0.
        const auto word = static_cast<uint32_t>(RValue_ToInt32(value));
        colour[0] = static_cast<float>((word >> 16) & 0xFFu) / 255.0f;
        colour[1] = static_cast<float>((word >> 8) & 0xFFu) / 255.0f;
        colour[2] = static_cast<float>(word & 0xFFu) / 255.0f;
        colour[3] = static_cast<float>((word >> 24) & 0xFFu) / 255.0f;
    }
    node->setMask |= Sequence_ParameterBit(Parameter);
}

// Values that only tracks of one type carry; other nodes read the default.
template <int32_t TrackEvalNode::*Field, int32_t Type, int32_t Default>
void GetGatedInt(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // The type is compared at each read, so whatever the field holds stays hidden on a track of
    // another type. instanceID falls back to -4, the other rows to -1.
    if (TrackEvalNode* node = ForRead(self, argc))
        RValue_SetReal(result, TrackType(node) == Type ? node->*Field : Default);
}

void GetNestedSequence(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // Both a track of another type and a missing nested sequence end up as null here, which
    // scripts read as -1.
    if (TrackEvalNode* node = ForRead(self, argc))
        Sequence_SetObjectOrMinusOne(result, TrackType(node) == TRACK_SEQUENCE ? node->sequence : nullptr);
}

template <float TrackEvalNode::*Field>
void GetTextValue(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // Other nodes read -1, and a text node whose field holds -1 reads the same, so the number
    // alone does not tell the two apart.
    if (TrackEvalNode* node = ForRead(self, argc))
        RValue_SetReal(result, TrackType(node) == TRACK_TEXT ? node->*Field : -1.0f);
}

template <float TrackEvalNode::*Field, int32_t Parameter>
void SetTextValue(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    TrackEvalNode* node = ForWrite(self, argc);
    // A write to a node of another type is ignored without an error, but ForWrite comes first, so
    // an index raises its error whatever the type.
    if (node == nullptr || TrackType(node) != TRACK_TEXT) return;
    node->*Field = Sequence_SetterFloat(&args[0]);
    // frameSizeX and frameSizeY share one parameter, so writing either of them marks the pair as
    // set.
    node->setMask |= Sequence_ParameterBit(Parameter);
}

void GetTrack(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (TrackEvalNode* node = ForRead(self, argc)) Sequence_SetObjectOrMinusOne(result, node->track);
}

void GetParent(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    // A node without a parent reads as -1, so a script walking upwards can stop there.
    if (TrackEvalNode* node = ForRead(self, argc)) Sequence_SetObjectOrMinusOne(result, node->parent);
}

void GetChildren(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    // argc and args are handed on, so an index is not rejected here as it is for track and parent.
    if (TrackEvalNode* node = NodeOf(self)) TrackEvalNode_ListResult(node->firstChild, result, argc, args);
}

using N = TrackEvalNode;

// Each row holds a name, its getter and its setter; a null setter marks a property that has no
// write function. The two spellings of each colour property share their accessors, so a change to
// one row has to be made in its twin as well. New rows need no other change here, because the
// count is taken from the array.
constexpr PrototypeAccessorRow kRows[] = {
    {"posx", GetFloat<&N::posx>, SetTransform<&N::posx, 0>},
    {"posy", GetFloat<&N::posy>, SetTransform<&N::posy, 0>},
    {"rotation", GetFloat<&N::rotation>, SetTransform<&N::rotation, 0>},
    {"scalex", GetFloat<&N::scalex>, SetTransform<&N::scalex, 0>},
    {"scaley", GetFloat<&N::scaley>, SetTransform<&N::scaley, 0>},
    {"xorigin", GetFloat<&N::xorigin>, SetTransform<&N::xorigin, NODE_XORIGIN_SET>},
    {"yorigin", GetFloat<&N::yorigin>, SetTransform<&N::yorigin, NODE_YORIGIN_SET>},
    {"gain", GetFloat<&N::gain>, SetFloat<&N::gain>},
    {"pitch", GetFloat<&N::pitch>, SetFloat<&N::pitch>},
    {"falloff", GetFloat<&N::falloff>, SetFloat<&N::falloff>},
    {"imageindex", GetFloat<&N::imageindex>, SetFloat<&N::imageindex>},
    {"imagespeed", GetFloat<&N::imagespeed>, SetFloat<&N::imagespeed>},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<&N::colourMultiply>, SetColour<&N::colourMultiply, PARAM_BLEND_MULTIPLY>},
    {"colourmultiply", GetColour<&N::colourMultiply>, SetColour<&N::colourMultiply, PARAM_BLEND_MULTIPLY>},
    {"coloradd", GetColour<&N::colourAdd>, SetColour<&N::colourAdd, PARAM_BLEND_ADD>},
    {"colouradd", GetColour<&N::colourAdd>, SetColour<&N::colourAdd, PARAM_BLEND_ADD>},
    {"spriteIndex", GetGatedInt<&N::spriteIndex, TRACK_GRAPHIC, -1>, nullptr},
    {"emitterIndex", GetGatedInt<&N::emitterIndex, TRACK_AUDIO, -1>, nullptr},
    {"soundIndex", GetGatedInt<&N::soundIndex, TRACK_AUDIO, -1>, nullptr},
    {"instanceID", GetGatedInt<&N::instanceID, TRACK_INSTANCE, -4>, nullptr},
    {"sequenceID", GetGatedInt<&N::sequenceID, TRACK_SEQUENCE, -1>, nullptr},
    {"sequence", GetNestedSequence, nullptr},
    {"frameSizeX", GetTextValue<&N::frameSizeX>, SetTextValue<&N::frameSizeX, PARAM_FRAME_SIZE>},
    {"frameSizeY", GetTextValue<&N::frameSizeY>, SetTextValue<&N::frameSizeY, PARAM_FRAME_SIZE>},
    {"characterSpacing", GetTextValue<&N::characterSpacing>,
     SetTextValue<&N::characterSpacing, PARAM_CHARACTER_SPACING>},
    {"lineSpacing", GetTextValue<&N::lineSpacing>, SetTextValue<&N::lineSpacing, PARAM_LINE_SPACING>},
    {"paragraphSpacing", GetTextValue<&N::paragraphSpacing>,
     SetTextValue<&N::paragraphSpacing, PARAM_PARAGRAPH_SPACING>},
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetChildren, nullptr},
};

} // namespace

void TrackEvalNode_InitProperties(TrackEvalNode* node) {
    // kRows is static data, so its address stays valid however long the prototype uses it.
    node->InitPrototypeAccessors(&s_prototype, "SequenceEvalNode", "SequenceEvalNodePrototype", kRows,
                                 static_cast<int32_t>(std::size(kRows)));
}
