#include "audio/emitter.h"

#include "audio/audio_bus_manager.h"

CEmitter::CEmitter() {
    if (AudioBusManager* registry = g_pAudioBusManager.load()) registry->ResetEmitterBus(this);
}

CEmitter::~CEmitter() {
    if (AudioBusManager* registry = g_pAudioBusManager.load()) registry->ForgetEmitter(this);
}

void CEmitter::SetBus(AudioBus* newBus) {
    bus = newBus;
}
