// Resources of the sweep for further calls of the activation, animation curve and vertex buffer built-ins
// (SweepResources::DefineFurtherStates). Activation changes pending, as inside a step of the game, with an
// instance in the room's list of deactivated instances. Two instances of the object without events, far off
// the room, stand for them: the first deactivated in an earlier step (the changes applied as the frame
// applies them between phases), the second's activation changed in this one. Its key names every instance
// (-3), which the activation built-ins take as a target and the others as a flag that is off. And an
// animation curve whose channel is named as the pool's text ("sweep"), with that channel, for the look-ups
// by name and the channel's evaluation. And two vertex buffers in the pool's format, ended: one to be
// frozen, and one frozen. Included at the end of hostile_sweep_resources.h. Main thread only.
#pragma once

#include "game/hostile_sweep_resources.h"
#include "gfx/vertex/vertex_buffer.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"

#include <memory>

inline void SweepResources::DefineFurtherStates() {
    double* parked = New();
    double* changed = New();
    // Made again by each call that names it, as the value is read for the call: the changes stay
    // pending only from such a call to the next frame, as the activation built-ins' own calls leave them.
    m_resources.push_back({"activation changes pending, with an instance deactivated in an earlier step",
                           [] { return true; }, [] {}, nullptr});
    m_resources.back().key = "all_pending";
    m_resources.back().value = [=, this] {
        for (double* id : {parked, changed})
            if (!Live(static_cast<int32_t>(*id))) *id = MakeInstance(-4000);
        // Deactivated, and moved to the room's list of deactivated instances as after a phase.
        InstanceMap_Find(static_cast<int32_t>(*parked))->Deactivate();
        Run_ApplyPendingChanges();
        // The second's activation changed the other way, pending until the next phase.
        CInstance* instance = InstanceMap_Find(static_cast<int32_t>(*changed));
        if (instance->flags & INSTANCE_DEACTIVATED)
            instance->Activate();
        else
            instance->Deactivate();
        return Real(-3);
    };

    // The curve and its channel, held by global variables too so that the collector sees them live.
    struct Curve {
        testvalues::Held curve, channel;
    };
    auto named = std::make_shared<Curve>();
    m_resources.push_back({"an animation curve with a named channel",
                           [=] {
                               return RValue_GetKind(named->curve.get()) != RVK_UNDEFINED &&
                                      Answers("animcurve_exists", {*named->curve.get()});
                           },
                           [=] {
                               named->curve = SweepScript::Use("animcurve_create");
                               Keep("hostile_sweep_named_curve", named->curve);
                               named->channel = SweepScript::Use("animcurve_channel_new");
                               Keep("hostile_sweep_named_channel", named->channel);
                               std::vector<testvalues::Held> keep;
                               SetMember(named->channel, "name", SweepScript::Text("sweep", keep));
                               std::vector<RValue> points;
                               for (double x : {0.0, 0.5, 1.0}) {
                                   keep.push_back(SweepScript::Use("animcurve_point_new"));
                                   SetMember(keep.back(), "posx", Real(x));
                                   SetMember(keep.back(), "value", Real(x * x * 10));
                                   points.push_back(*keep.back().get());
                               }
                               SetMember(named->channel, "points", *ArrayOf(points).get());
                               SetMember(named->curve, "channels", *ArrayOf({*named->channel.get()}).get());
                           },
                           [=] { SweepScript::Quiet("animcurve_destroy", {*named->curve.get()}); }});
    m_resources.back().key = "animcurve_named";
    m_resources.back().value = [=] { return *named->curve.get(); };
    m_resources.push_back({"the named curve's channel", [] { return true; }, [] {}, nullptr});
    m_resources.back().key = "animcurve_channel";
    m_resources.back().value = [=] { return *named->channel.get(); };

    // Vertex buffers of three vertices in the pool's format, ended: one to be frozen, and one frozen.
    for (const bool frozen : {false, true}) {
        double* vertices = New();
        m_resources.push_back(
            {frozen ? "a frozen vertex buffer" : "an ended vertex buffer",
             [=] {
                 const ScriptVertexBuffer* buffer = VertexBuffer_Get(static_cast<int32_t>(*vertices));
                 return buffer != nullptr && (!frozen || buffer->frozen);
             },
             [=, this] {
                 RValue format = testvalues::Make(RVK_UNDEFINED);
                 ValueOf("vertex_format", &format);
                 *vertices = Made("vertex_create_buffer");
                 SweepScript::Use("vertex_begin", {Real(*vertices), format});
                 for (int32_t i = 0; i < 3; ++i) {
                     SweepScript::Use("vertex_position", {Real(*vertices), Real(i * 8), Real(i * 4)});
                     SweepScript::Use("vertex_colour", {Real(*vertices), Real(0xFFFFFF), Real(1)});
                 }
                 SweepScript::Use("vertex_end", {Real(*vertices)});
                 if (frozen) SweepScript::Use("vertex_freeze", {Real(*vertices)});
             },
             [=] { SweepScript::Quiet("vertex_delete_buffer", {Real(*vertices)}); }});
        Key(frozen ? "vertex_buffer_frozen" : "vertex_buffer_ended", vertices);
    }
}
