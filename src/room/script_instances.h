// The two instances made outside every room: the one on which layer begin and end scripts run and the
// one on which camera scripts run. Their owners clear the pointers when they free the instances; the
// collector keeps both alive while a room is current.
#pragma once

class CInstance;

extern CInstance* LayerScriptInstance;
extern CInstance* CameraScriptInstance;

struct GCGeneration;
// The collector's root source for both instances: adds those that exist while a room is current.
void Room_CollectRoots(GCGeneration& record);
