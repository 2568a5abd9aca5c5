/*
 * Describes the built-in state of an instance as a table of rows, each with a slot, the formats
 * that store it and functions that read and write it as raw 32-bit values. Gather copies an
 * instance into an array of such values and Apply writes them back, both walking the same table,
 * so a field added as a row is covered in both directions. The order of the rows matters: it must
 * match the slots, and the path index has to come before the other path rows. Rows without a write
 * function are gathered but not applied.
 */
#include "instance/saving/instance_saved_fields.h"

#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"

#include <type_traits>

namespace {

// Formats are bits: a row takes part when it shares at least one with the formats asked for.
constexpr uint8_t kBoth = kInstanceFieldInSavedGames | kInstanceFieldInSnapshots;
// The bits that describe the instance's place in the engine's lists, not its state: stored clear.
constexpr uint32_t kListFlags = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE;

// Keeps the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, not 1, so
// fractions, -0 and infinities survive the round trip.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
// Negative values wrap: -1 is stored as 0xFFFFFFFF, and FromBits<int32_t> turns that back into -1.
uint32_t Bits(int32_t value) {
    return static_cast<uint32_t>(value);
}
uint32_t Bits(uint32_t value) {
    return value;
}

// The inverse of Bits. T must be the type the value was stored from, as nothing in the bits tells
// a float from an integer.
template <typename T> T FromBits(uint32_t bits) {
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(bits);
    else
        return static_cast<T>(bits);
}

// The type of the field a member pointer names, without the reference that decltype adds to the
// expression; FromBits needs the bare type to choose its branch.
template <auto Member> using MemberType = std::remove_cvref_t<decltype(std::declval<CInstance&>().*Member)>;
template <auto Member>
using PathMemberType = std::remove_cvref_t<decltype(std::declval<CInstancePathState&>().*Member)>;
// Left without a definition, so that a setter of any other shape than one argument and no result
// fails to compile.
template <typename> struct SetterArgument;
template <typename T> struct SetterArgument<void (CInstance::*)(T)> { using type = T; };

// A plain field of the instance.
template <auto Member> uint32_t Get(const CInstance& instance, int) {
    // The index is ignored: single-value rows share the signature that the alarms need.
    return Bits(instance.*Member);
}
// Writes the field itself and calls no setter. Speed, direction, hspeed and vspeed each have a
// row, so each comes back as stored and none is worked out again from the others.
template <auto Member> void Set(CInstance& instance, int, uint32_t bits) {
    instance.*Member = FromBits<MemberType<Member>>(bits);
}
// A field of the path state, set through the instance's setter (which makes the state and clamps the
// positions) where it has one, else directly: the path index row, first of the path rows, made it.
template <auto Member> uint32_t GetPath(const CInstance& instance, int) {
    // Needs a path state: Gather reaches these rows only when the instance has one.
    return Bits(instance.pathState->*Member);
}
template <auto Setter> void SetThrough(CInstance& instance, int, uint32_t bits) {
    (instance.*Setter)(FromBits<typename SetterArgument<decltype(Setter)>::type>(bits));
}
// Creates nothing, so the path state must exist by now, either from before or made by the path
// index row.
template <auto Member> void SetPath(CInstance& instance, int, uint32_t bits) {
    instance.pathState->*Member = FromBits<PathMemberType<Member>>(bits);
}

using Kind = InstanceFieldType;
using C = CInstance;
using P = CInstancePathState;

// The fifth value of a row marks fields that live in the path state, the timeline's among them. A
// null last entry leaves the field to the caller: id, flags, object index and whether there is a
// path. As the flags are not written back, persistence has a row of its own that restores just
// that bit. The text names are labels and play no part in Gather or Apply.
constexpr InstanceSavedField kFields[] = {
    {IF_ID, 1, Kind::I32, kInstanceFieldInSavedGames, false, "id", Get<&C::id>, nullptr},
    {IF_FLAGS, 1, Kind::U32, kBoth, false, "m_Instflags",
     [](const C& instance, int) { return instance.flags & ~kListFlags; }, nullptr},
    {IF_OBJECT_INDEX, 1, Kind::I32, kBoth, false, "i_objectindex", Get<&C::object_index>, nullptr},
    {IF_SPRITE_INDEX, 1, Kind::I32, kBoth, false, "i_spriteindex", Get<&C::sprite_index>,
     Set<&C::sprite_index>},
    {IF_SEQUENCE_POSITION, 1, Kind::F32, kInstanceFieldInSnapshots, false, "i_sequencePos",
     Get<&C::sequencePosition>, Set<&C::sequencePosition>},
    {IF_SEQUENCE_POSITION_PREVIOUS, 1, Kind::F32, kInstanceFieldInSnapshots, false, "i_lastSequencePos",
     Get<&C::sequencePositionPrevious>, Set<&C::sequencePositionPrevious>},
    {IF_SEQUENCE_SPEED_SCALE, 1, Kind::F32, kInstanceFieldInSnapshots, false, "i_sequenceDir",
     Get<&C::sequenceSpeedScale>, Set<&C::sequenceSpeedScale>},
    {IF_IMAGE_INDEX, 1, Kind::F32, kBoth, false, "i_imageindex", Get<&C::image_index>, Set<&C::image_index>},
    {IF_IMAGE_SPEED, 1, Kind::F32, kBoth, false, "i_imagespeed", Get<&C::image_speed>, Set<&C::image_speed>},
    {IF_IMAGE_XSCALE, 1, Kind::F32, kBoth, false, "i_imagescalex", Get<&C::image_xscale>,
     Set<&C::image_xscale>},
    {IF_IMAGE_YSCALE, 1, Kind::F32, kBoth, false, "i_imagescaley", Get<&C::image_yscale>,
     Set<&C::image_yscale>},
    {IF_IMAGE_ANGLE, 1, Kind::F32, kBoth, false, "i_imageangle", Get<&C::image_angle>, Set<&C::image_angle>},
    {IF_IMAGE_ALPHA, 1, Kind::F32, kBoth, false, "i_imagealpha", Get<&C::image_alpha>, Set<&C::image_alpha>},
    {IF_IMAGE_BLEND, 1, Kind::U32, kBoth, false, "i_imageblend", Get<&C::image_blend>, Set<&C::image_blend>},
    {IF_MASK_INDEX, 1, Kind::I32, kBoth, false, "i_maskindex", Get<&C::mask_index>, Set<&C::mask_index>},
    {IF_DEPTH, 1, Kind::F32, kBoth, false, "i_depth", Get<&C::depth>, Set<&C::depth>},
    {IF_X, 1, Kind::F32, kBoth, false, "i_x", Get<&C::x>, Set<&C::x>},
    {IF_Y, 1, Kind::F32, kBoth, false, "i_y", Get<&C::y>, Set<&C::y>},
    {IF_XSTART, 1, Kind::F32, kBoth, false, "i_xstart", Get<&C::xstart>, Set<&C::xstart>},
    {IF_YSTART, 1, Kind::F32, kBoth, false, "i_ystart", Get<&C::ystart>, Set<&C::ystart>},
    {IF_XPREVIOUS, 1, Kind::F32, kBoth, false, "i_xprevious", Get<&C::xprevious>, Set<&C::xprevious>},
    {IF_YPREVIOUS, 1, Kind::F32, kBoth, false, "i_yprevious", Get<&C::yprevious>, Set<&C::yprevious>},
    {IF_DIRECTION, 1, Kind::F32, kBoth, false, "i_direction", Get<&C::direction>, Set<&C::direction>},
    {IF_SPEED, 1, Kind::F32, kBoth, false, "i_speed", Get<&C::speed>, Set<&C::speed>},
    {IF_FRICTION, 1, Kind::F32, kBoth, false, "i_friction", Get<&C::friction>, Set<&C::friction>},
    {IF_GRAVITY_DIRECTION, 1, Kind::F32, kBoth, false, "i_gravitydir", Get<&C::gravity_direction>,
     Set<&C::gravity_direction>},
    {IF_GRAVITY, 1, Kind::F32, kBoth, false, "i_gravity", Get<&C::gravity>, Set<&C::gravity>},
    {IF_HSPEED, 1, Kind::F32, kBoth, false, "i_hspeed", Get<&C::hspeed>, Set<&C::hspeed>},
    {IF_VSPEED, 1, Kind::F32, kBoth, false, "i_vspeed", Get<&C::vspeed>, Set<&C::vspeed>},
    {IF_BBOX_LEFT, 1, Kind::F32, kBoth, false, "i_bbox.left", Get<&C::bbox_left>, Set<&C::bbox_left>},
    {IF_BBOX_RIGHT, 1, Kind::F32, kBoth, false, "i_bbox.right", Get<&C::bbox_right>, Set<&C::bbox_right>},
    {IF_BBOX_TOP, 1, Kind::F32, kBoth, false, "i_bbox.top", Get<&C::bbox_top>, Set<&C::bbox_top>},
    {IF_BBOX_BOTTOM, 1, Kind::F32, kBoth, false, "i_bbox.bottom", Get<&C::bbox_bottom>, Set<&C::bbox_bottom>},
    {IF_PERSISTENT, 1, Kind::I32, kBoth, false, "persistent",
     [](const C& instance, int) { return (instance.flags & INSTANCE_PERSISTENT) != 0 ? 1u : 0u; },
     [](C& instance, int, uint32_t bits) {
         // A value above 0.5 counts as true: a stored -1 does not.
         if (static_cast<int32_t>(bits) > 0)
             instance.flags |= INSTANCE_PERSISTENT;
         else
             instance.flags &= ~INSTANCE_PERSISTENT;
     }},
    {IF_ALARMS, 12, Kind::I32, kBoth, false, "timer[]",
     [](const C& instance, int i) { return Bits(instance.alarm[i]); },
     [](C& instance, int i, uint32_t bits) { instance.alarm[i] = static_cast<int32_t>(bits); }},
    {IF_HAS_PATH, 1, Kind::I32, kBoth, false, "path",
     [](const C& instance, int) { return instance.pathState != nullptr ? 1u : 0u; }, nullptr},
    {IF_PATH_INDEX, 1, Kind::I32, kBoth, true, "pPath->i_pathindex", GetPath<&P::path_index>,
     SetThrough<&C::SetPathIndex>},
    {IF_PATH_POSITION, 1, Kind::F32, kBoth, true, "pPath->i_pathposition", GetPath<&P::path_position>,
     SetThrough<&C::SetPathPosition>},
    {IF_PATH_POSITION_PREVIOUS, 1, Kind::F32, kBoth, true, "pPath->i_pathpositionprevious",
     GetPath<&P::path_positionprevious>, SetThrough<&C::SetPathPositionPrevious>},
    {IF_PATH_SPEED, 1, Kind::F32, kBoth, true, "pPath->i_pathspeed", GetPath<&P::path_speed>,
     SetPath<&P::path_speed>},
    {IF_PATH_SCALE, 1, Kind::F32, kBoth, true, "pPath->i_pathscale", GetPath<&P::path_scale>,
     SetPath<&P::path_scale>},
    {IF_PATH_ORIENTATION, 1, Kind::F32, kBoth, true, "pPath->i_pathorientation",
     GetPath<&P::path_orientation>, SetPath<&P::path_orientation>},
    {IF_PATH_END_ACTION, 1, Kind::I32, kBoth, true, "pPath->i_pathend", GetPath<&P::path_endaction>,
     SetPath<&P::path_endaction>},
    {IF_PATH_START_X, 1, Kind::F32, kBoth, true, "pPath->i_pathxstart", GetPath<&P::pathStartX>,
     SetPath<&P::pathStartX>},
    {IF_PATH_START_Y, 1, Kind::F32, kBoth, true, "pPath->i_pathystart", GetPath<&P::pathStartY>,
     SetPath<&P::pathStartY>},
    {IF_TIMELINE_INDEX, 1, Kind::I32, kBoth, true, "pPath->i_timelineindex", GetPath<&P::timeline_index>,
     SetPath<&P::timeline_index>},
    {IF_TIMELINE_POSITION_PREVIOUS, 1, Kind::F32, kBoth, true, "pPath->i_timelineprevposition",
     GetPath<&P::timelinePositionPrevious>, SetPath<&P::timelinePositionPrevious>},
    {IF_TIMELINE_POSITION, 1, Kind::F32, kBoth, true, "pPath->i_timelineposition",
     GetPath<&P::timeline_position>, SetPath<&P::timeline_position>},
    {IF_TIMELINE_SPEED, 1, Kind::F32, kBoth, true, "pPath->i_timelinespeed", GetPath<&P::timeline_speed>,
     SetPath<&P::timeline_speed>},
    {IF_LAYER_ID, 1, Kind::I32, kInstanceFieldInSavedGames, false, "layer", Get<&C::layerId>,
     Set<&C::layerId>},
    {IF_MOUSE_OVER, 1, Kind::I16, kInstanceFieldInSnapshots, false, "m_nMouseOver",
     [](const C& instance, int) {
         // Narrowed to 16 bits with a sign first, so the sign fills the upper half: 0xFFFF is
         // stored as 0xFFFFFFFF. The write function keeps the low 16 bits and gets 0xFFFF back.
         return Bits(static_cast<int32_t>(static_cast<int16_t>(instance.mouseOverState)));
     },
     [](C& instance, int, uint32_t bits) { instance.mouseOverState = static_cast<uint16_t>(bits); }},
    {IF_LAST_IMAGE_NUMBER, 1, Kind::F32, kInstanceFieldInSnapshots, false, "i_lastImageNumber",
     Get<&C::imageFrameCount>, Set<&C::imageFrameCount>},
};

// Every slot belongs to exactly one row, in order.
constexpr bool RowsCoverSlots() {
    // The slot the next row must start at. The rows up to persistence take slots 0 to 33, the 12
    // alarms 34 to 45, so the row after them has to be slot 46. A gap, an overlap or two swapped
    // rows breaks the chain.
    int next = 0;
    for (const InstanceSavedField& field : kFields) {
        if (field.slot != next) return false;
        next += field.count;
    }
    // Catches slots left over at the end, which the loop cannot see.
    return next == IF_SLOT_COUNT;
}
// Checked while compiling: a new slot without its row, or a row out of place, stops the build.
static_assert(RowsCoverSlots());

} // namespace

// The span views a constant array that lasts as long as the program, so it may be kept.
std::span<const InstanceSavedField> InstanceFields_Table() {
    return kFields;
}

// Slots of skipped rows are left as they were in out. A reader must therefore look at the
// IF_HAS_PATH slot before using any path slot.
void InstanceFields_Gather(CInstance* instance, uint8_t formats, InstanceFieldValues* out) {
    // Comes before the rows are read, because the four bounding box rows copy the fields as they
    // stand.
    instance->RefreshBox();
    const bool withPath = instance->pathState != nullptr;
    for (const InstanceSavedField& field : kFields) {
        // A request for saved games alone passes over the sequence and mouse rows, one for
        // snapshots alone over the id and the layer. The path test also keeps GetPath from reading
        // through a null path state.
        if ((field.formats & formats) == 0 || (field.withPath && !withPath)) continue;
        for (int i = 0; i < field.count; ++i)
            out->bits[field.slot + i] = field.get(*instance, i);
    }
}

// The caller says whether the values include a path, since the instance may have no path state
// yet. Pass true only for values gathered from an instance that had one. With false, a path state
// the instance already has stays untouched.
void InstanceFields_Apply(CInstance* instance, uint8_t formats, const InstanceFieldValues& values,
                          bool withPath) {
    // Table order is needed here: the path index row runs through its setter, which makes the path
    // state that the later path rows write into.
    for (const InstanceSavedField& field : kFields) {
        if ((field.formats & formats) == 0 || field.set == nullptr || (field.withPath && !withPath)) continue;
        for (int i = 0; i < field.count; ++i)
            field.set(*instance, i, values.bits[field.slot + i]);
    }
}
