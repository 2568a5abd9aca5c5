// Changing an object's parent at run time (object_set_parent).
#pragma once

#include <cstdint>

// Re-parents object o under p (p < 0: no parent): o's inherited events are taken again from the new
// chain, the instances of o and its descendants move from the old ancestors' all-instance lists to the
// new ones', and the object lists are rebuilt. Nothing when o = p or o does not exist. A missing parent
// ("Setting a non-existing parent.") or a cycle ("Creating a cycle in the parent relation.") is raised
// with o's parent kept; where errors are muted o then takes its inherited events again from the kept
// chain. The change is whole or not made: everything it needs is had before anything changes, and
// memory refused on the way leaves every object and list as it was, raising "Out of memory: object
// parent not changed" where the refusal itself did not raise.
void Object_SetParent(int32_t objectIndex, int32_t parentIndex);
