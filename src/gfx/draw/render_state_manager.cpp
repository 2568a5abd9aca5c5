/*
 * Holds two copies of the drawing state, the wanted values and those last handed to the device,
 * and sends just the marked differences on Flush. Setters change the wanted copy and keep one
 * dirty bit per state. PushStates saves the wanted copy, and PopStates goes back through the
 * setters so that the bits stay right. The batcher reaches this record through the link installed
 * during static initialisation. All functions share one g_manager without locking.
 */
#include "gfx/draw/render_state_manager.h"

#include "base/console/console.h"
#include "gfx/device/render_state_link.h"
#include "gfx/device/state_objects.h"

#include <cstring>

namespace {

using RSM = RenderStateManager;

// One full set of values, copied as a whole by the stack. Sampler values lie flat, at stage x 10 +
// state.
struct StateSet {
    uint32_t render[RSM::kRenderStates];
    uint32_t sampler[RSM::kSamplerSlots];
};

// Rows of six: 0 none, z test, fill mode, kept, z write, alpha test; 6 blend factors, cull mode, z
// function, alpha reference and function; 12 blending, fog, kept, fog colour, kept, fog start 0.0; 18 fog
// end 1.0, kept, kept, lighting, kept, kept; 24 colour writes, stencil, its fail, depth-fail and pass
// operations, function; 30 stencil reference and masks, separate alpha, alpha blend factors.
// clang-format off
constexpr uint32_t kRenderDefaults[RSM::kRenderStates] = {
    0,          0,          3,          2, 1, 0,
    5,          6,          0,          4, 0, 5,
    1,          0,          0,          0, 1, 0x00000000,
    0x3f800000, 0,          0,          0, 0, 3,
    15,         0,          1,          1, 1, 8,
    0,          0xffffffff, 0xffffffff, 0, 5, 6,
};
// clang-format on
// Stage defaults: linear filters, clamped, mip filter on, lowest mip 0.0, highest 16.0, bias 0.0,
// anisotropy 16, mip mode 2.
constexpr uint32_t kSamplerDefaults[RSM::kSamplerStates] = {1, 1, 1, 1, 1, 0x00000000, 0x41800000, 0, 16, 2};
// Both masks set exactly the bits that have a state behind them: 36 for the render states and 80 -
// 64 = 16 in the second sampler word. The shifts need fewer than 64 render states and between 65
// and 127 sampler slots.
constexpr uint64_t kAllRenderBits = (uint64_t{1} << RSM::kRenderStates) - 1;
constexpr uint64_t kHighSamplerBits = (uint64_t{1} << (RSM::kSamplerSlots - 64)) - 1;

struct Manager {
    uint64_t renderDirty = 0;
    uint64_t samplerDirty[2] = {};
    uint64_t anyDirty = 0;
    // Changes only in Flush and SetDefaults; setters compare against it but leave it alone.
    StateSet applied{};
    StateSet current{};
    // The last entry is scratch space for a push on a full stack, so it never holds a set that a
    // pop restores.
    StateSet stack[RSM::kStackEntries]{};
    // Index of the entry the next push writes, 0..31; the newest saved set is at depth - 1.
    int depth = 0;
};

Manager g_manager;

// Sampler dirtiness is folded into bit 0, which is also the bit of render state 0. The word
// therefore serves for a test against zero, not for finding which state is dirty. It must be
// rebuilt after each change to the dirty words.
void RecomputeAnyDirty() {
    Manager& m = g_manager;
    m.anyDirty = m.renderDirty | ((m.samplerDirty[0] | m.samplerDirty[1]) != 0 ? 1 : 0);
}

// Does not check the slot, so callers must keep it within 0..79. The dirty word is slot / 64 and
// the bit its remainder: slot 73 is bit 9 of word 1.
void SetSamplerSlot(int slot, uint32_t value) {
    Manager& m = g_manager;
    if (m.current.sampler[slot] == value) return;
    const uint64_t bit = uint64_t{1} << (slot & 63);
    uint64_t& word = m.samplerDirty[slot >> 6];
    if (m.applied.sampler[slot] != value)
        word |= bit;
    else
        word &= ~bit;
    m.current.sampler[slot] = value;
    RecomputeAnyDirty();
}

// Marks states even where both copies agree, so the next Flush writes them regardless.
void MarkEverythingDirty() {
    Manager& m = g_manager;
    m.renderDirty = kAllRenderBits;
    m.samplerDirty[0] = ~uint64_t{0};
    m.samplerDirty[1] = kHighSamplerBits;
    RecomputeAnyDirty();
}

struct DefaultsAtStart {
    DefaultsAtStart() {
        RSM::SetDefaults();
        RSM::InstallLink();
    }
};
// Must stay below g_manager, as objects in one source file are initialised in the order of their
// definitions. The order between files is not fixed, so what the constructor calls must not depend
// on another file's dynamic initialisation.
const DefaultsAtStart g_defaultsAtStart;

} // namespace

void RenderStateManager::SetRenderState(int index, uint32_t value) {
    if (index < 0 || index >= kRenderStates) return;
    Manager& m = g_manager;
    if (m.current.render[index] == value) return;
    const uint64_t bit = uint64_t{1} << index;
    // Compared with the applied value, not the previous one. If state 6 was applied as 5, setting
    // 1 marks it, and setting 5 again before a flush clears the mark, so no device call is made.
    if (m.applied.render[index] != value)
        m.renderDirty |= bit;
    else
        m.renderDirty &= ~bit;
    m.current.render[index] = value;
    RecomputeAnyDirty();
}

uint32_t RenderStateManager::GetRenderState(int index) {
    return index >= 0 && index < kRenderStates ? g_manager.current.render[index] : 0;
}

void RenderStateManager::SetSamplerState(int stage, int state, uint32_t value) {
    if (stage < 0 || stage >= kStages || state < 0 || state >= kSamplerStates) return;
    SetSamplerSlot(stage * kSamplerStates + state, value);
}

uint32_t RenderStateManager::GetSamplerState(int stage, int state) {
    if (stage < 0 || stage >= kStages || state < 0 || state >= kSamplerStates) return 0;
    return g_manager.current.sampler[stage * kSamplerStates + state];
}

uint32_t RenderStateManager::GetAppliedSamplerState(int stage, int state) {
    if (stage < 0 || stage >= kStages || state < 0 || state >= kSamplerStates) return 0;
    return g_manager.applied.sampler[stage * kSamplerStates + state];
}

// Each value is recorded as applied right after it is sent, which is what lets later setters
// recognise a return to it. The masks are cleared once their loop is done.
void RenderStateManager::Flush() {
    Manager& m = g_manager;
    if (m.renderDirty != 0) {
        for (int i = 0; i < kRenderStates; ++i)
            if (m.renderDirty & (uint64_t{1} << i)) {
                GR_D3D_SetRenderState(i, m.current.render[i]);
                m.applied.render[i] = m.current.render[i];
            }
        m.renderDirty = 0;
    }
    if ((m.samplerDirty[0] | m.samplerDirty[1]) != 0) {
        for (int slot = 0; slot < kSamplerSlots; ++slot)
            if (m.samplerDirty[slot >> 6] & (uint64_t{1} << (slot & 63))) {
                // Undoes the flat numbering: slot 73 is stage 7, state 3.
                GR_D3D_SetSamplerState(slot / kSamplerStates, slot % kSamplerStates, m.current.sampler[slot]);
                m.applied.sampler[slot] = m.current.sampler[slot];
            }
        m.samplerDirty[0] = m.samplerDirty[1] = 0;
    }
    m.anyDirty = 0;
}

void RenderStateManager::ApplyAll() {
    MarkEverythingDirty();
    Flush();
}

void RenderStateManager::SetDefaults() {
    Manager& m = g_manager;
    // Starts at 1 because state 0 keeps its applied value, copied after the loop.
    for (int i = 1; i < kRenderStates; ++i)
        m.current.render[i] = m.applied.render[i] = kRenderDefaults[i];
    m.current.render[0] = m.applied.render[0];
    for (int slot = 0; slot < kSamplerSlots; ++slot)
        m.current.sampler[slot] = m.applied.sampler[slot] = kSamplerDefaults[slot % kSamplerStates];
    // Both copies now agree, so without these marks the defaults would not be sent. The stack and
    // its depth are left as they were.
    MarkEverythingDirty();
}

// Saves before testing for room. At depth 31 the set lands in the scratch entry and the depth
// stays, so the next pop restores entry 30 instead; nesting must not go deeper than 31.
void RenderStateManager::PushStates() {
    Manager& m = g_manager;
    m.stack[m.depth] = m.current;
    if (m.depth < kStackEntries - 1)
        ++m.depth;
    else
        DebugConsole().Output("GPU state stack has run out of space\n");
}

// Steps back first, which makes the newest saved set the one restored. On an empty stack entry 0
// is used all the same: the set last saved there, or zeros before the first push.
void RenderStateManager::PopStates() {
    Manager& m = g_manager;
    if (m.depth >= 1)
        --m.depth;
    else
        DebugConsole().Output("Attempting to drop below bottom of GPU state stack\n");
    const StateSet entry = m.stack[m.depth];
    // Going through the setters keeps the dirty bits right. States that were clean at the push,
    // changed and then popped with no flush between end up clean again and cost no device call.
    for (int i = 0; i < kRenderStates; ++i)
        if (entry.render[i] != m.current.render[i]) SetRenderState(i, entry.render[i]);
    for (int slot = 0; slot < kSamplerSlots; ++slot)
        if (entry.sampler[slot] != m.current.sampler[slot]) SetSamplerSlot(slot, entry.sampler[slot]);
}

uint32_t RenderStateManager::PeekPrevState(int index) {
    const Manager& m = g_manager;
    if (m.depth < 1) {
        DebugConsole().Output(
            "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return index >= 0 && index < kRenderStates ? m.stack[m.depth - 1].render[index] : 0;
}

// State 0 is skipped, so out[i] holds state i + 1; cull mode, state 8, is at out[7].
int RenderStateManager::WriteStates(uint32_t* out) {
    std::memcpy(out, g_manager.current.render + 1, sizeof(uint32_t) * (kRenderStates - 1));
    return kRenderStates - 1;
}

uint64_t RenderStateManager::AnyDirty() {
    return g_manager.anyDirty;
}

uint64_t RenderStateManager::RenderDirtyMask() {
    return g_manager.renderDirty;
}

uint64_t RenderStateManager::SamplerDirtyWord(int word) {
    return word == 0 || word == 1 ? g_manager.samplerDirty[word] : 0;
}

int RenderStateManager::StackDepth() {
    return g_manager.depth;
}

void RenderStateManager::InstallLink() {
    RenderStateLink link;
    link.anyDirty = [] { return g_manager.anyDirty != 0; };
    link.flush = Flush;
    // Reports what the device was last given, so a sampler value set since the last flush does not
    // show yet.
    link.samplerState = [](int stage, int state) { return GetAppliedSamplerState(stage, state); };
    GR_SetRenderStateLink(link);
}

// Reaches the device at the next flush. The mip filter, sampler state 4, is not touched.
void GR_D3D_SetTexInterpolation(bool on) {
    for (int stage = 0; stage < RSM::kStages; ++stage) {
        RSM::SetSamplerState(stage, 0, on ? 1 : 0);
        RSM::SetSamplerState(stage, 1, on ? 1 : 0);
    }
}

bool GR_D3D_GetTexInterpolation() {
    return RSM::GetSamplerState(0, 0) == 1;
}

// Colour and alpha get the same pair of factors. Blending itself, state 12, is left alone, so it
// must be on for the factors to matter.
void GR_SetBlendKind(int kind) {
    uint32_t source = 5, destination = 6;
    switch (kind) {
    case 1:
        destination = 2;
        break;
    case 2:
        destination = 4;
        break;
    case 3:
        source = 1, destination = 4;
        break;
    default:
        break;
    }
    RSM::SetRenderState(6, source);
    RSM::SetRenderState(7, destination);
    RSM::SetRenderState(34, source);
    RSM::SetRenderState(35, destination);
}

void GR_SetLighting(bool on) {
    RSM::SetRenderState(21, on ? 1 : 0);
}
