// QXObjectBase: the base of every garbage-collected script object (structs, instances, arrays,
// method objects, weak references, accessors and engine proxies). Values point at objects; the
// collector owns them.
#pragma once

class QXObjectBase {};
