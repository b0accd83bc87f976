// The flight's sounds: once a frame the flight request queue is taken
// whole and served in order. A bank request swaps the flight's own sound
// bank (cut from the transition lump) into the audio state and sets the six
// flight sound groups' volumes; any other request starts one sound of the
// audio state's current bank.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/flight_render/flight_requests.hpp"
#include "qz-engine/src/gameplay/seams.hpp"

namespace qz::engine::flight_render {

inline constexpr platform::SystemLabel kFlightSoundSystem{"flight_sound_system"};
// The planet system it runs before.
inline constexpr platform::SystemLabel kFlightSoundBeforePlanet{"flight_planet_system"};

// Where a line goes: standard output or standard error, flushed per line.
using FlightSoundSay = std::function<void(std::FILE*, const std::string&)>;
void flight_sound_say(std::FILE* f, const std::string& line);

// A fresh audio state around `bank` alone, keeping the old state's effects
// and music volumes; the old state's voices and queued commands are dropped.
void replace_sound_bank(game::AudioState& audio, std::shared_ptr<const formats::SoundBank> bank);

// The groups 0 to 5 of the flight's bank: 8/10 of the effects volume, the
// music volume, 8/10, 7/10 and 7/10 of the effects volume, the effects volume.
std::array<int32_t, 6> flight_group_volumes(int32_t effects, int32_t music);

// The taken requests in order over `audio` (absent: they are lost) with the
// unpacked transition lump (absent: bank requests are ignored).
void serve_flight_requests(std::span<const FlightRequest> requests, gameplay::AudioState* audio,
                           const std::vector<uint8_t>* lump, const FlightSoundSay& say = flight_sound_say);

// The queue taken whole, served over the world's audio state and the
// transition lump of `TransitionLumpSlot`.
void flight_sound_system(platform::World& w);

}  // namespace qz::engine::flight_render
