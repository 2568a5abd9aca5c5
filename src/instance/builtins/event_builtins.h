// Registers event_perform, event_perform_object, event_user, event_inherited, alarm_get and
// alarm_set with the built-in function registry.
#pragma once

void Event_InitFunctions();
