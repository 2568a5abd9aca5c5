// The "instances" family of the integrity check, over the rooms this layer keeps: the current room, the
// run-time rooms kept for a later visit, the room templates and the persistent instances carried between
// rooms (the rules are the instance layer's, instance/instances/instance_integrity.h).
#pragma once

class IntegrityReport;

void Room_CheckInstanceIntegrity(IntegrityReport& report);
