/*
 * Answers a script's read of the main bus from the bus manager, with undefined while there is no
 * manager or no main bus.
 */
#include "audio/builtins/audio_variables.h"

#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "runtime/values/rvalue.h"

bool GV_AudioBusMain(QXObjectBase*, int32_t, RValue* out) {
    // Loaded once, so the null test and the read of mainBus use the same pointer.
    AudioBusManager* registry = g_pAudioBusManager.load();
    AudioBus* main = registry != nullptr ? registry->mainBus : nullptr;
    out->v64 = 0;
    out->flags = 0;
    if (main != nullptr) {
        out->obj = main;
        out->kind = RVK_OBJECT;
    } else {
        out->kind = RVK_UNDEFINED;
    }
    return true;
}
