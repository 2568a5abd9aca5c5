// How the script layer finds the instance or object that a target number designates (self, other,
// all, an object index, an instance id): the instance layer above installs the resolver at start-up.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// The first instance or object that a target designates (Instance_FirstTarget, which the instance layer
// installs); null when there is none, or no resolver is installed.
using TargetResolver = QXObjectBase* (*)(QXObjectBase* self, QXObjectBase* other, int32_t target);
void Script_SetTargetResolver(TargetResolver resolver);
QXObjectBase* Script_FirstTarget(QXObjectBase* self, QXObjectBase* other, int32_t target);

// The object a value names by itself: an object value's, or a pointer value's when the collector holds
// a live object at its address; null for any other pointer (ptr(), a buffer's address, a handle) and
// for other kinds.
QXObjectBase* Script_ObjectOfValue(const RValue& value);
