// Chooses SDL's audio driver for one test, whatever the environment says: "dummy" runs a silent
// system device at the real rate; an unknown name fails, as on a machine with no usable output.
#pragma once

#include <SDL.h>

class AudioDriver {
  public:
    explicit AudioDriver(const char* name) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, name, SDL_HINT_OVERRIDE);
    }
    ~AudioDriver() { SDL_ResetHint(SDL_HINT_AUDIODRIVER); }
    AudioDriver(const AudioDriver&) = delete;
    AudioDriver& operator=(const AudioDriver&) = delete;
};
