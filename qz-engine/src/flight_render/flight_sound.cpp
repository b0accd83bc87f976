/*
 * Carries out the flight's queued sound requests on the game's audio state. The system takes the
 * whole queue once a frame and serves it in order, so a request to load the bank takes effect for
 * the sounds queued after it, even in the same frame. Results and errors go through the say
 * callback.
 */
#include "qz-engine/src/flight_render/flight_sound.hpp"

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-game/src/audio/grain_vm.hpp"
#include "qz-game/src/audio/grains.hpp"
#include "qz-game/src/audio/voices.hpp"

namespace qz::engine::flight_render {

namespace {

constexpr int32_t kFlightSoundVolume = 1024;

// Static because callers keep a reference to it; it stands in when the level has no bank.
const formats::SoundBank& flight_sound_empty_bank() {
    static const formats::SoundBank empty;
    return empty;
}

void flight_sound_load_bank(gameplay::AudioState& audio, const std::vector<uint8_t>& lump, const FlightSoundSay& say) {
    auto cut = formats::transition_sound_bank(formats::Bytes(lump));
    if (!cut) {
        say(stderr, fmt::format("flight: sound bank: {}\n", cut.error().message()));
        return;
    }
    // Cutting and parsing both finish before anything is replaced, so a failure leaves the current
    // bank and player as they were.
    auto bank = formats::parse_sound_bank(cut.value());
    if (!bank) {
        say(stderr, fmt::format("flight: sound bank: {}\n", bank.error().message()));
        return;
    }
    replace_sound_bank(audio, std::make_shared<const formats::SoundBank>(std::move(bank.value())));
    // The replacement brings a new player, so the group volumes have to be set again from the two
    // volumes it carried over.
    const std::array<int32_t, 6> volumes = flight_group_volumes(audio.effects_volume, audio.music_volume);
    for (size_t g = 0; g < volumes.size(); ++g)
        game::set_group_volume(audio.player, static_cast<uint8_t>(g), qz::at(volumes, g), audio.spu);
    say(stdout, "flight: the flight's sound bank loaded\n");
}

void flight_sound_play(gameplay::AudioState& audio, int32_t sound, const FlightSoundSay& say) {
    int32_t handle = 0;
    // Keeps the cast to 16 bits exact: 70000 would otherwise play sound 4464. A sound outside the
    // range starts nothing and is reported with handle 0.
    if (sound >= 0 && sound <= 0xffff) {
        game::GrainInterpreter grains;
        const formats::SoundBank& bank = audio.level.bank ? *audio.level.bank : flight_sound_empty_bank();
        handle = game::sound_start(audio.player, bank, audio.spu, grains, static_cast<uint16_t>(sound),
                                   kFlightSoundVolume, 0, 0, 0);
    }
    say(stdout, fmt::format("flight: sound {} of the flight's bank (handle {})\n", sound, handle));
}

}  // namespace

void flight_sound_say(std::FILE* f, const std::string& line) {
    std::fputs(line.c_str(), f);
    std::fflush(f);
}

// Builds a whole new audio state around the bank. Only the effects and music volumes survive; they
// are copied before the assignment overwrites the old state.
void replace_sound_bank(game::AudioState& audio, std::shared_ptr<const formats::SoundBank> bank) {
    game::LevelSoundData level;
    level.bank = std::move(bank);
    game::AudioState fresh = game::audio_state_new(std::move(level));
    fresh.effects_volume = audio.effects_volume;
    fresh.music_volume = audio.music_volume;
    audio = std::move(fresh);
}

// Multiplies before dividing, and the division drops the fraction: effects 1024 and music 512 give
// 819, 512, 819, 716, 716, 1024.
std::array<int32_t, 6> flight_group_volumes(int32_t effects, int32_t music) {
    const int32_t eight = game::strict_mul(effects, 8) / 10;
    const int32_t seven = game::strict_mul(effects, 7) / 10;
    return {eight, music, eight, seven, seven, effects};
}

void serve_flight_requests(std::span<const FlightRequest> requests, gameplay::AudioState* audio,
                           const std::vector<uint8_t>* lump, const FlightSoundSay& say) {
    if (!audio) return;
    for (const FlightRequest& r : requests) {
        if (flight_request_loads_bank(r)) {
            // A load request without a lump is passed over with no message.
            if (lump) flight_sound_load_bank(*audio, *lump, say);
        } else {
            flight_sound_play(*audio, r.sound, say);
        }
    }
}

void flight_sound_system(platform::World& w) {
    // Taken before the audio state is looked up, so requests made while there is none are dropped
    // and do not sound later.
    const std::vector<FlightRequest> taken = take_flight_requests();
    auto* audio = w.resource_mut<gameplay::AudioState>();
    const TransitionLumpSlot* slot = w.resource<TransitionLumpSlot>();
    serve_flight_requests(taken, audio, slot ? slot->lump.get() : nullptr);
}

}  // namespace qz::engine::flight_render
