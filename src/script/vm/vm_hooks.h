// What the interpreter needs from the layers above it, each installed by its provider (tests install
// their own): instance targets and `with` collection from the instance layer, the game's string table
// from the loader, and the debugger link. Without an installed hook the interpreter finds no instance, no
// string and no debugger.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

struct VMInstanceHooks {
    // Reads member id of a target (object index, instance id, -3 all); clears the no-instance flag
    // and sets it when no instance is found. False when the read failed.
    bool (*readTarget)(int32_t target, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);
    // Writes member id on every live instance the target names. False when the write failed.
    bool (*setOnTarget)(int32_t target, int32_t id, int32_t index, RValue* value);
    // The text that names a target in messages.
    const char* (*targetName)(QXObjectBase* self, QXObjectBase* other, int32_t target);
    // The name of an object index ("<undefined>" when there is none).
    const char* (*objectName)(int32_t objectIndex);
    // The object index of an instance; -1 for anything else.
    int32_t (*objectIndexOf)(const QXObjectBase* object);
    // Collects the instances that a target id (-3, an object index or an instance id) visits, as
    // compiled code's `with` does: answers their count; *first receives the one visited first and
    // *rest a memory-manager block {null, the others in collection order}, which the caller frees.
    int32_t (*collectWith)(int32_t target, QXObjectBase* self, QXObjectBase* other, QXObjectBase** first,
                           QXObjectBase*** rest);
};

void VM_SetInstanceHooks(const VMInstanceHooks& hooks);
const VMInstanceHooks& VM_InstanceHooks();

// The game data's string table: false when index lies past the table; *text receives the entry's
// text, null for an empty entry.
using VMStringReader = bool (*)(uint32_t index, const char** text);
void VM_SetStringReader(VMStringReader reader);
// The entry through the installed reader; false without one.
bool VM_GameString(uint32_t index, const char** text);
