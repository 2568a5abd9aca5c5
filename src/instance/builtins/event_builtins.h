// Registers event_perform, event_perform_object, event_perform_async (kind, ds map: the map posted
// as a finished asynchronous result of that kind, io/async_queue.h), event_user, event_inherited,
// alarm_get and alarm_set with the built-in function registry.
#pragma once

void Event_InitFunctions();
