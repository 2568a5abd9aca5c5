// Warns about references from persistent managed instances to instances outside the room: a
// snapshot cannot hold them, so they load back as undefined.
#pragma once

void Rollback_ReferenceCheck();
