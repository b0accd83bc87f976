// The steps of one tick besides the game logic's call: the tick input, the
// free-fly move, the instance refresh and the hero's animation entry
// (built), and the progress, help, respawn and reload steps. The tick calls
// them by name in its fixed order; where a step is not wanted the idle steps
// below take its place, so the order never moves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/hero_anim_entry.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/frame_hooks.hpp"
#include "qz-engine/src/gameplay/services/game_audio.hpp"
#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-engine/src/gameplay/services/tick_audio.hpp"
#include "qz-game/src/hero/anim/hero_anim_services.hpp"
#include "qz-engine/src/gameplay/tick_input.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::gameplay {

// What the game logic's call left for the steps after it: its outcome, and
// whether the tick was a single step that a held menu let through.
struct TickResult {
    game::TickOutcome outcome{};
    bool single_step = false;
};

class TickSteps {
public:
    virtual ~TickSteps() = default;
    // Puts the hero back at the level's uid-0 moby; clears the frozen latch.
    virtual void respawn(platform::World& w, Play& play) = 0;
    // Rebuilds the level state after a death and respawns the hero.
    virtual void death_reload(platform::World& w, Play& play) = 0;
    // The pad, free-fly input, view record and inventory view of the tick
    // (into `play.input`); the pad the game logic sees.
    virtual game::PadFrame tick_input(platform::World& w, Play& play, const game::PadFrame& chosen) {
        return build_tick_input(w, play, chosen);
    }
    virtual void progress_before(platform::World& w, Play& play) = 0;
    // The free-fly point's move and the hero at it.
    virtual void free_fly_after(platform::World&, Play& play) { free_fly_after_tick(play); }
    virtual void progress_after(platform::World& w, Play& play) = 0;
    virtual void help_and_voice(platform::World& w, Play& play, const TickResult& result) = 0;
    virtual void help_log_to_start_state(platform::World& w, Play& play) = 0;
    virtual void map_step(platform::World& w, Play& play, const TickResult& result) = 0;
    virtual void drain_hits(platform::World& w, Play& play) = 0;
    virtual void progress_writes(platform::World& w, Play& play) = 0;
    // The instance records of the mobys that changed (instance_refresh.hpp).
    virtual void instance_refresh(platform::World& w, Play& play) { refresh_moby_instances(w, play); }
    virtual void trace_line(platform::World& w, Play& play) = 0;
    virtual void water_and_checkpoints(platform::World& w, Play& play) = 0;
    virtual void death_events(platform::World& w, Play& play) = 0;
    // The hero's entry of the moby animation cache (hero_anim_entry.hpp).
    virtual void hero_anim_refresh(platform::World& w, Play& play) {
        hero_anim_entry_refresh(play, w.resource_bypass_change<MobyAnim>());
    }
    virtual void held_weapon_refresh(platform::World& w, Play& play) = 0;
};

// Leaves everything as it is, but for the respawn's frozen latch; the tick
// input, the free-fly move, the instance refresh and the hero's animation
// entry are the real ones.
class IdleTickSteps final : public TickSteps {
public:
    void respawn(platform::World&, Play& play) override { play.frozen_latch = 0; }
    void death_reload(platform::World&, Play&) override {}
    void progress_before(platform::World&, Play&) override {}
    void progress_after(platform::World&, Play&) override {}
    void help_and_voice(platform::World&, Play&, const TickResult&) override {}
    void help_log_to_start_state(platform::World&, Play&) override {}
    void map_step(platform::World&, Play&, const TickResult&) override {}
    void drain_hits(platform::World&, Play&) override {}
    void progress_writes(platform::World&, Play&) override {}
    void trace_line(platform::World&, Play&) override {}
    void water_and_checkpoints(platform::World&, Play&) override {}
    void death_events(platform::World&, Play&) override {}
    void held_weapon_refresh(platform::World&, Play&) override {}
};

// The steps the tick calls; without the resource, the idle steps.
struct TickStepsSlot {
    std::shared_ptr<TickSteps> steps;
};

// The service objects of one tick.
struct TickServices {
    game::HeroAnimServices& anim;
    game::TickHooks& hooks;
    game::GameServices& services;
    game::TickAudioHook* audio;  // absent without the audio state
    game::TickSoundServices& sound;
};
// Builds the tick's service objects around the world's records and calls
// `call` with them once; they are dropped when it returns.
using TickServicesFn = std::function<game::TickOutcome(platform::World& w, Play& play,
                                                       const std::function<game::TickOutcome(TickServices&)>& call)>;
struct TickServicesSlot {
    TickServicesFn with_services;
};

// The parts of the audio state and the particles that the tick's services
// call but that are not built yet: each is its stand-in unless a test or a
// later part puts its own here. The hero's layer source is the real one
// unless one is given.
struct TickServiceParts {
    std::shared_ptr<SoundStarts> starts = std::make_shared<GameSoundStarts>();
    std::shared_ptr<AudioTickSteps> audio = std::make_shared<GameAudioTickSteps>();
    // None: the engine's particle tick over the particle resource.
    std::shared_ptr<HeroFxParticles> particles;
    // None: the hero's layers over the play state's tables (hero_layers.hpp).
    std::shared_ptr<game::HeroLayerSource> layers;
    MobyRunFn run_moby = game::moby_frame_run;
    // The emitter mobys' step; tests put a recording stand-in here.
    Type6RunFn type6 = emitter_moby_run;
};

// The engine's service objects of one tick, over the world's records: the
// three cells (the particle resource's system, the play state's game state,
// the audio state) for the length of the call; the game, animation and sound
// services; the hooks with the moby frame hook and the hero effects hook;
// the audio hook only with an audio state.
TickServicesSlot engine_tick_services(TickServiceParts parts);
TickServicesSlot engine_tick_services();

}  // namespace qz::engine::gameplay
