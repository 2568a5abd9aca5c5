/*
 * Moves one instance's animation on by a step: it picks a rate, adds it to image_index, then wraps
 * the index and raises Animation End if it left the frame range.
 */
#include "runner/run/image_advance.h"

#include "base/time/game_clock.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "runtime/state/loaded_game.h"
#include "sequence/playback/sprite_sequence.h"
#include "sprite/sprite.h"

namespace {
constexpr int32_t kAnimationEnd = 7;
} // namespace

void Run_AdvanceImageIndex(CInstance* instance) {
    if (SpriteSequence_AdvanceInstance(instance)) return;
    const CSprite* sprite = Sprite_Get(instance->sprite_index);
    if (g_LoadedGame.newerLayout && sprite != nullptr) {
        if (sprite->playbackSpeedType == 1) {
            instance->image_index += instance->image_speed * sprite->playbackSpeed;
        } else {
            const double rate = GameClock_GetFps();
            // A rate of 0 would divide by zero, so the index stays put. Speed 30 at rate 60 with
            // image_speed 1 adds 0.5.
            if (rate != 0)
                instance->image_index +=
                    static_cast<float>(sprite->playbackSpeed / rate * instance->image_speed);
        }
    } else {
        instance->image_index += instance->image_speed;
    }
    const float frames = instance->GetImageNumber();
    if (frames <= 0) return;
    // With 10 frames, 10.5 becomes 0.5, but 25 becomes 15 and wraps again next step.
    if (instance->image_index >= frames) {
        instance->image_index -= frames;
    } else if (instance->image_index < 0) {
        instance->image_index += frames;
    } else {
        return;
    }
    // Comes last, so the event's code sees the wrapped index.
    Event_Perform(instance, instance, EVENT_OTHER, kAnimationEnd);
}
