#include "room/script_instances.h"

CInstance* LayerScriptInstance = nullptr;
CInstance* CameraScriptInstance = nullptr;
