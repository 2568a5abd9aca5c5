// Resources of the sweep for the built-ins that need a record in a particular state: an effect struct
// made from an effect's information (a filter on the game's own shader), a vertex format holding an
// element of every type with a buffer begun on it, two joints a gear can couple, the game's extension
// library and a function of it by name, a second surface to copy from, and a list of points that make
// a polygon. Defined
// with the others (SweepResources::Define); included at the end of hostile_sweep_resources.h. Main
// thread only.
#pragma once

#include "gfx/effects/effects_manager.h"
#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format.h"
#include "physics/physics_joint.h"

inline void SweepResources::DefineStates() {
    // An effect struct: a filter whose information a global variable gives (its shader is the game's
    // signed-distance font shader), with a parameter named as the pool's text ("sweep").
    m_resources.push_back(
        {"an effect struct",
         [this] {
             EffectInstance* effect = nullptr;
             return Effect_FromValue(m_effect.get(), &effect) && effect != nullptr;
         },
         [this] {
             std::vector<testvalues::Held> keep;
             SweepScript::Use("variable_global_set",
                              {SweepScript::Text("hostile_sweep_fx_info", keep),
                               SweepScript::Text(R"({"name": "__qx_sdf", "type": "filter", "parameters": [
                                   {"name": "sweep", "type": "float", "elements": 4, "arraysize": 0,
                                    "defaults": [0, 0.5, 1, 1], "min": [0, 0, 0, 0], "max": [1, 1, 1, 1]},
                                   {"name": "count", "type": "int", "elements": 1, "arraysize": 0,
                                    "defaults": 2}]})",
                                                 keep)});
             m_effect = SweepScript::Use("fx_create", {SweepScript::Text("hostile_sweep_fx", keep)});
             Keep("hostile_sweep_fx", m_effect);
         },
         [this] {
             // An effect struct lives while a value holds it.
             m_effect = testvalues::Held();
             Keep("hostile_sweep_fx", m_effect);
         }});
    m_resources.back().key = "fx";
    m_resources.back().value = [this] { return *m_effect.get(); };

    // A format of every element type and usage the writers fill, and a buffer begun on it: each
    // writer finds its element unwritten once the buffer is made again (the key is used up by a call).
    double* format = New();
    m_resources.push_back(
        {"a vertex format of every element",
         [=] { return *format >= 0 && VertexFormat_Find(static_cast<uint32_t>(*format)) != nullptr; },
         [=] {
             SweepScript::Quiet("vertex_format_end");
             SweepScript::Use("vertex_format_begin");
             for (const char* add : {"vertex_format_add_position_3d", "vertex_format_add_colour",
                                     "vertex_format_add_normal", "vertex_format_add_texcoord"})
                 SweepScript::Use(add);
             // A float, four floats and four bytes, as custom elements.
             for (double type : {1, 4, 6})
                 SweepScript::Use("vertex_format_add_custom", {Real(type), Real(7)});
             *format = Made("vertex_format_end");
         },
         [=] { SweepScript::Quiet("vertex_format_delete", {Real(*format)}); }});
    Key("vertex_format_full", format);
    double* begun = New();
    m_resources.push_back({"a vertex buffer begun on the format of every element",
                           [=] { return VertexBuffer_Get(static_cast<int32_t>(*begun)) != nullptr; },
                           [=] {
                               *begun = Made("vertex_create_buffer");
                               SweepScript::Use("vertex_begin", {Real(*begun), Real(*format)});
                           },
                           [=] { SweepScript::Quiet("vertex_delete_buffer", {Real(*begun)}); }});
    Key("vertex_buffer_full", begun);

    // A revolute and a prismatic joint between self and other: a gear couples two such joints.
    for (const char* kind : {"physics_joint_revolute_create", "physics_joint_prismatic_create"}) {
        const bool revolute = kind[14] == 'r';
        double* joint = New();
        m_resources.push_back(
            {revolute ? "a revolute joint" : "a prismatic joint",
             [=] { return PhysicsJoint::Find(static_cast<int32_t>(*joint)) != nullptr; },
             [=, this] {
                 std::vector<RValue> args = {Real(m_selfId), Real(m_otherId), Real(420), Real(300)};
                 // The prismatic joint's axis, its translation limits; then the limit and motor settings.
                 if (!revolute)
                     for (double value : {1, 0, -8, 8})
                         args.push_back(Real(value));
                 for (double value : {0, 1, 0, 0, 0, 0, 0})
                     args.push_back(Real(value));
                 args.resize(revolute ? 11 : 13, Real(0));
                 *joint = Made(kind, args);
             },
             [=] { SweepScript::Quiet("physics_joint_delete", {Real(*joint)}); }});
        Key(revolute ? "revolute_joint" : "prismatic_joint", joint);
    }

    // The game's extension library by its file name, and a function it exports.
    m_resources.push_back({"an extension library's name", [] { return true; }, [] {}, nullptr});
    m_resources.back().key = "extension_library";
    m_resources.back().value = [this] { return *m_library.get(); };
    m_resources.push_back({"a function the library exports", [] { return true; }, [] {}, nullptr});
    m_resources.back().key = "extension_function";
    m_resources.back().value = [this] { return *m_libraryFunction.get(); };

    // A second surface, which a copy takes its pixels from.
    double* source = New();
    m_resources.push_back({"a second surface", [=] { return Answers("surface_exists", {Real(*source)}); },
                           [=] { *source = Made("surface_create", {Real(16), Real(16)}); },
                           [=] { SweepScript::Quiet("surface_free", {Real(*source)}); }});
    Key("surface_source", source);

    // A list of three points, x and y in turn: a polygon.
    double* points = New();
    m_resources.push_back({"a list of polygon points",
                           [=] {
                               return Answers("ds_exists", {Real(*points), Real(2 /* list */)});
                           },
                           [=] {
                               *points = Made("ds_list_create");
                               for (double coordinate : {0, 0, 64, 0, 64, 64})
                                   SweepScript::Use("ds_list_add", {Real(*points), Real(coordinate)});
                           },
                           [=] { SweepScript::Quiet("ds_list_destroy", {Real(*points)}); }});
    Key("point_list", points);
}
