// The rooms' side of layer effects: attaching the effects that room data declares to their layers, the
// per-frame step of a room's effect layers, the calls of one method on all of them at room start and end,
// and the release at game end. A room lists the ids of its layers that carry an effect
// (CRoom::effectLayerIds); the effect objects themselves come from the effects manager
// (gfx/effects/effects_manager.h). Main thread only.
#pragma once

#include <cstdint>

class CRoom;

// Game start, once: constructor scripts get a new root instance; then for every layer of every room
// resource that has effect settings or whose name starts with "effect_" or "filter_", its effect.
void LayerEffects_Init();
// The declared effect of layer layerId of room resource roomIndex: from its settings (type name,
// parameters, single-layer flag), else for a layer named "effect_..." or "filter_..." whose effect value
// is undefined, the effect "_" + name with "kvAffectsSingleLayerOnly" 0. A made effect becomes the
// layer's effect value and the layer joins the room's effect layers. The room and the layer are found by
// index and id, again after a scripted effect's constructor ran: one that destroyed the layer leaves
// the effect unattached.
void LayerEffects_Create(int32_t roomIndex, int32_t layerId);
// The frame's step (null: the current room): each listed layer's effect-hooks flag follows its
// effect-enabled flag; each effect of a visible layer with hooks on steps once per frame however many
// layers share it; then the manager's step ends (temporary surfaces, frame counter).
void LayerEffects_Step(CRoom* room);
// Calls the method of that name (no arguments) of every effect of the room's listed layers (null: the
// current room).
void Effect_CallOnAllLayers(const char* name, CRoom* room);
// Game end: every listed layer of every room resource drops its effect and the lists empty; then the
// manager releases its root instance and surfaces.
void LayerEffects_ReleaseAll();

// Installs the effects manager's link to scripts, sprites, instances and events.
void LayerEffects_InstallLinks();
