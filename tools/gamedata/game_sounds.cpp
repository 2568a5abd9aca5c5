/*
 * Synthesises the game's sounds from formulas instead of recordings. Each sound is a function of
 * the time in seconds, made of tones, noise and decays, which Wav samples at kGameSoundRate and
 * packs as 16-bit mono. A sound's position in the returned list is its index in the data file, so
 * the order must be kept.
 */
#include "gamedata/game_sounds.h"

#include "datawin/audio_chunks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// seconds of samples of f(t) in -1..1, kept at 0.6 of full scale for headroom.
std::vector<uint8_t> Wav(double seconds, const std::function<double(double)>& f) {
    const auto count = static_cast<size_t>(seconds * kGameSoundRate);
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kGameSoundRate;
        // Clamping comes before the conversion, so no sample can overflow 16 bits. The peak is 0.6
        // * 32767, cut to 19660.
        const auto sample = static_cast<int16_t>(std::clamp(f(t), -1.0, 1.0) * 0.6 * 32767);
        bytes[i * 2] = static_cast<uint8_t>(sample & 0xFF);
        bytes[i * 2 + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
    }
    return DataWin_MakeWav(1, kGameSoundRate, 16, bytes);
}

double Tone(double frequency, double t) {
    return std::sin(2 * kPi * frequency * t);
}

// A decaying envelope: 1 at t = 0, e^-rate t after.
double Decay(double t, double rate) {
    return std::exp(-rate * t);
}

// Notes of equal length, each with a short decay.
std::function<double(double)> Notes(std::vector<double> frequencies, double noteLength) {
    return [frequencies, noteLength](double t) {
        // The last note goes on for any t past the end, and the list must not be empty. With notes
        // of 0.3 s, t = 0.7 gives n = 2 and local = 0.1.
        const auto n = std::min(static_cast<size_t>(t / noteLength), frequencies.size() - 1);
        const double local = t - static_cast<double>(n) * noteLength;
        return Tone(frequencies[n], t) * Decay(local, 4.0);
    };
}

// White noise from a fixed seed, so every build makes the same file.
std::function<double(double)> Noise(double rate, uint32_t seed) {
    // Held by pointer, so copies of the function advance one generator. The result depends on the
    // order of calls, not on t alone.
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator, rate](double t) {
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        return uniform(*generator) * Decay(t, rate);
    };
}

} // namespace

std::vector<GameSound> GameData_Sounds() {
    // The music: a 16-second loop of eight bars over a bass line; it starts and ends on silence.
    const std::vector<double> melody = {392, 440, 494, 523, 494, 440, 392, 330,
                                        349, 392, 440, 392, 349, 330, 294, 330};
    const std::vector<double> bass = {98, 98, 110, 110, 87, 87, 98, 98};
    auto music = [melody, bass](double t) {
        const double beat = 1.0;
        // At t = 5.5 this gives n = 5: melody[5] = 440 over bass[2] = 110, as a bass note lasts
        // two beats.
        const auto n = static_cast<size_t>(t / beat) % melody.size();
        const double local = std::fmod(t, beat);
        const double lead = Tone(melody[n], t) * Decay(local, 3.0) * 0.5;
        const double low = Tone(bass[(n / 2) % bass.size()], t) * 0.35;
        // Fades in and out over 1 / 20 s. The 16.0 must match the length given to Wav below.
        return (lead + low) * std::min(1.0, std::min(t, 16.0 - t) * 20);
    };
    // The phase is frequency times t, so a falling tone drops twice as fast as its formula reads:
    // 900 - 2000 * t sounds as 900 - 4000 * t.
    return {
        {"snd_music", Wav(16.0, music), 0.6f},
        {"snd_kick", Wav(0.3, [](double t) { return Tone(900 - 2000 * t, t) * Decay(t, 10); }), 1.0f},
        {"snd_explosion", Wav(1.0, Noise(4.0, 2)), 1.0f},
        {"snd_level_start", Wav(0.9, Notes({523, 659, 784}, 0.3)), 1.0f},
        {"snd_menu_press", Wav(0.08, [](double t) { return Tone(1200, t) * Decay(t, 60); }), 1.0f},
        {"snd_token_appears", Wav(0.6, Notes({880, 1175}, 0.3)), 1.0f},
        {"snd_token_taken", Wav(1.5, Notes({523, 659, 784, 1047, 784, 1047}, 0.25)), 1.0f},
        {"snd_menu_hover", Wav(0.05, [](double t) { return Tone(2000, t) * Decay(t, 80); }), 1.0f},
        {"snd_fly_shot", Wav(0.25, [](double t) { return Tone(1600 - 4000 * t, t) * Decay(t, 12); }), 1.0f},
        {"snd_walker_shot", Wav(0.3, [](double t) { return Tone(120 - 200 * t, t) * Decay(t, 14); }), 1.0f},
        {"snd_enemy_hit", Wav(0.25, Noise(20.0, 10)), 1.0f},
        {"snd_ram_death", Wav(1.0, [](double t) { return Tone(600 - 450 * t, t) * Decay(t, 2); }), 1.0f},
    };
}
