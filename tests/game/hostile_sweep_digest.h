// A digest of what scripts can read, family by family, for the working-calls sweep: taken before a call,
// after the call without a refusal and after each refused site, it tells whether a refused call left
// what scripts read as before, as after, or (a finding) neither, and names the family that differs.
//
// Each family's digest is the sum, modulo 2^64, of a 64-bit FNV-1a hash of each of its records' script-
// visible contents: a record's own id (its table slot, an instance's id) is left out, as are names the
// engine numbers after that id and the ids of nested data structures that their holders store, so that a record made again in another slot hashes the same and the
// change a call makes (after less before) can be compared between two runs of it that started from
// different slots. Values are hashed by content: arrays and structs recursively, each visited once per
// record (a cycle hashes a mark), instances and engine proxies by what they are, never by address.
// Reading changes nothing and runs no script code: the engine's records are read directly, with the
// heap's test switches paused.
//
// kSweepKeepsPart lists the built-ins whose refused call keeps part of its work by design, each with
// why; a refused call of any other built-in that leaves a family neither as before nor as after is a
// finding. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum SweepFamily : int32_t {
    SWEEP_FAMILY_INSTANCES,
    SWEEP_FAMILY_GLOBALS,
    SWEEP_FAMILY_DS,
    SWEEP_FAMILY_BUFFERS,
    SWEEP_FAMILY_LAYERS,
    SWEEP_FAMILY_PATHS,
    SWEEP_FAMILY_TIME_LINES,
    SWEEP_FAMILY_HIGH_SCORES,
    SWEEP_FAMILY_SURFACES,
    SWEEP_FAMILY_PARTICLES,
    SWEEP_FAMILY_SEQUENCES,
    SWEEP_FAMILY_AUDIO_EMITTERS,
    SWEEP_FAMILY_SPRITES,
    SWEEP_FAMILY_COUNT,
};

struct SweepDigest {
    std::array<uint64_t, SWEEP_FAMILY_COUNT> families{};

    bool operator==(const SweepDigest&) const = default;
    // This digest less before, family by family: the change a call made.
    SweepDigest Less(const SweepDigest& before) const {
        SweepDigest change;
        for (int32_t f = 0; f < SWEEP_FAMILY_COUNT; ++f)
            change.families[static_cast<size_t>(f)] =
                families[static_cast<size_t>(f)] - before.families[static_cast<size_t>(f)];
        return change;
    }
    bool IsNone() const { return *this == SweepDigest(); }
};

// Reads every family now.
SweepDigest SweepDigest_Take();
// Tells how many digests were taken and what they took (a "sweep-note" line).
void SweepDigest_Note();
const char* SweepDigest_FamilyName(int32_t family);

// The families in which a refused call's change is neither none nor the change of the call without a
// refusal, joined by ", "; "" when the refused call left every family as before or every family as
// after. A mix (some families as before, others as after) names the families left as before.
std::string SweepDigest_Differs(const SweepDigest& refusedChange, const SweepDigest& doneChange);

// A built-in whose refused call keeps part of its work, and why.
struct SweepKeepsPart {
    const char* builtin;
    const char* why;
};
inline constexpr SweepKeepsPart kSweepKeepsPart[] = {
    // The new instance runs its object's create event, which is script code: memory refused inside it
    // raises (or, muted, answers null) where the event is, as any error of a script's does, and the
    // instance stays with what the event had done by then.
    {"instance_create_depth", "its create event is script code, which an error ends where it is"},
    {"instance_create_layer", "its create event is script code, which an error ends where it is"},
};

// The reason of the built-in's line in kSweepKeepsPart; null when it has none.
const char* SweepKeepsPartOf(const char* builtin);
