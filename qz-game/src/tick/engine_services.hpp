// The engine's service objects that arrive with every tick. The game logic
// declares them; the engine side implements them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/hero/hero_record.hpp"

namespace qz::game {

struct CameraView;
struct MobyArray;
struct MobyRecord;
struct Play;
struct ServicesContext;

// Starts, stops and queries the hero's animation sequences.
class HeroAnimServices {
public:
    virtual ~HeroAnimServices() = default;
    // 1: starts a sequence with a blend time.
    virtual void start(uint32_t sequence, uint8_t blend, int32_t value) = 0;
    // 2: stops the hero's animation layers.
    virtual void stop() = 0;
    // 3: the hero's animation summary.
    virtual HeroAnimSummary summary() = 0;
    // The current and the target sequence numbers.
    virtual std::pair<uint32_t, uint32_t> sequences() = 0;
};

// Moby services and game-state access for the hero and item code.
class GameServices {
public:
    virtual ~GameServices() = default;
    // The last operation: builds a services context for the tick and calls
    // the closure with it once.
    virtual void run_with_services(const std::function<void(ServicesContext&)>& body) = 0;
};

// Plays, queries and stops class sounds on the 30 voices.
class TickSoundServices {
public:
    virtual ~TickSoundServices() = default;
    // 1: plays a class sound for the moby; the voice, negative when none.
    virtual int32_t play(const MobyRecord& moby, uint32_t sound, uint32_t second, uint32_t& seed) = 0;
    virtual bool voice_active(uint32_t voice) = 0;
    virtual void stop(uint32_t voice) = 0;
};

// Receives the finished tick for the engine's debug view.
class TickDebugHook {
public:
    virtual ~TickDebugHook() = default;
    virtual void tick_done(const MobyArray& table, const Play& play, const CameraView& view, uint32_t seed,
                           uint64_t frame) = 0;
};

}  // namespace qz::game
