// CEmitter: an audio emitter. Here it carries the bus its voices are mixed into; a new emitter is
// routed to the main bus, and a deleted one leaves its bus's emitter list.
#pragma once

class AudioBus;

class CEmitter {
  public:
    // On the main bus when there is a bus registry.
    CEmitter();
    ~CEmitter();
    CEmitter(const CEmitter&) = delete;
    CEmitter& operator=(const CEmitter&) = delete;

    // Stores the bus; the bus registry calls it when the emitter changes bus (null: no bus).
    void SetBus(AudioBus* newBus);

    AudioBus* bus = nullptr;
};
