// Rollback input definitions and per-player input blocks.
//
// A game declares once which inputs it reads (labels bound to key codes); every frame the local
// devices are sampled into a small bit-packed block in the definition's order (ascending key code),
// the back end hands back the blocks of every player, and rollback_get_input builds one script struct
// per player from them. A player's block holds at most kRollbackMaxInputBytes bytes. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QXObjectBase;
struct RValue;

constexpr int32_t kRollbackMaxInputBytes = 30;

struct RollbackInputBinding {
    std::string label;
    int32_t keyCode = 0;
};

// Bits a key code takes in a block: mouse buttons, gamepad buttons, keys and the wheel 1; gamepad
// trigger values 8 (x 250); gamepad axes 9 ((v + 1) x 250); room mouse positions 32; window mouse
// positions 14.
int32_t RollbackInput_Width(int32_t keyCode);

// Replaces the definition with the struct's members (a number, or an array of numbers, each a key
// code), sorted by key code. Raises "Empty input definition.", "Input definition with label %s is
// not a real value or array of reals.", "Input definition contains constant %d twice which is not
// allowed." and, for a definition whose block would pass kRollbackMaxInputBytes, "Input definition
// needs %d bits, more than the 240 bits a player's input can hold."; a raise that ends the call leaves
// the definition and its input size as they were (with errors muted the rest is still taken).
void Rollback_DefineInput(QXObjectBase* definition);
// Replaces a player's mock definition (read from the local devices in a sync test, taking no bits).
void Rollback_DefineMockInput(int32_t player, QXObjectBase* definition);
// Installs the twelve default bindings (w a s d z x c space and the arrows) when none are defined.
void Rollback_SetDefaultInput();
bool Rollback_HasInputDefinition();
const std::vector<RollbackInputBinding>& Rollback_GetInputDefinition();
// Bytes of one player's block.
int32_t Rollback_GetInputSize();

// Sizes the local, applied and incoming blocks and the per-player buffers for n players; buffers of
// the right size keep their bytes, the others are replaced by zeroed ones.
void Rollback_PrepareInputBuffers(int32_t players);
int32_t Rollback_GetInputPlayers();
// Samples the local devices into the local block and answers it (input size bytes).
const std::vector<uint8_t>& Rollback_GatherInput();
// Every player's block of the frame about to run, filled by the back end (input size x players).
std::vector<uint8_t>& Rollback_IncomingBlock();
// Every player's block of the last frame run; saved and loaded with each game state.
std::vector<uint8_t>& Rollback_AppliedBlock();
// Moves the applied blocks into the players' previous buffers and the incoming ones into their
// current buffers, then the incoming block over the applied one.
void Rollback_UpdatePlayerInputs();
// out := a new struct of the player's inputs (label, label_pressed, label_released for one-bit
// inputs); a player out of range raises "Input player_id %d is out of range." and answers an empty
// struct. In a sync test a player's mock bindings are read from the local devices instead.
void Rollback_GetInput(RValue* out, int32_t player, bool syncTest);
// Empties the mock definitions and the per-player buffers; the definition and the blocks stay.
void Rollback_ClearInput();
