// The two callbacks the game logic's tick calls through its hooks: the moby
// frame hook, which builds the services context over the tick's cells and
// runs every moby once, and the hero effects hook, which hands the hero and
// the camera to the particles, steps them and steps the bolt glints.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-engine/src/gameplay/services/unported_hook.hpp"
#include "qz-game/src/core/borrow_cell.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::engine::gameplay {

// The three records a tick lends its service operations, each in a cell for
// the length of one game_tick call.
struct TickCells {
    game::BorrowCell<game::ParticleSystem>* particles = nullptr;  // absent without the particle resource
    game::BorrowCell<game::GameState>* game = nullptr;
    game::BorrowCell<AudioState>* audio = nullptr;  // absent while audio is not running
};

// The moby run of one tick; tests put a recording stand-in here.
using MobyRunFn = std::function<uint64_t(game::MobyRunHolder& holder, game::ServicesContext& ctx)>;

// What the moby frame hook holds for one tick.
struct MobyFrameHookData {
    TickCells cells;
    uint64_t hero_row = 0;
    uint32_t emitter_mode = 0;  // the particle resource's, handed to every emitter step
    const std::unordered_map<uint64_t, uint64_t>* unported_routines = nullptr;
    const ViewRecordBytes* view_record = nullptr;  // absent without a camera
    const game::InventoryCopy* inventory = nullptr;
    std::shared_ptr<const game::ClassTemplateTable> classes;
    const game::LevelGroupTable* groups = nullptr;  // absent: the neutral table
    const std::vector<PendingHit>* pending_hits = nullptr;
    uint32_t pending_hit_flags = 0x10000;  // their flag word on mobys other than the hero
    uint64_t* result = nullptr;
    game::MobyRunHolder* run = nullptr;
    std::vector<uint32_t>* unported_met = nullptr;  // the routine addresses met so far; the run adds to it
    const game::RegistryMaps* maps = nullptr;             // the level's class-routine maps
    std::function<const game::RegistryMaps&()> level_maps;  // without `maps`: fetched once, when first asked
    SoundStarts* starts = nullptr;
    MobyRunFn run_moby = game::moby_frame_run;
    const game::MobyRoutines* routines = nullptr;  // the engine's set; none: the game logic's defaults
    Type6RunFn type6 = emitter_moby_run;
    const game::ItemModel* item_model = nullptr;  // the tick's held-item classes
};

// Once per tick, in this order: borrows the particle, game-state and audio
// cells; builds the sound provider (only with an audio state), the
// unported-routine hook and the inventory copy refreshed from the hero (his
// per-item counts as the amounts, his owned bytes as 0 or 1); the
// services context with the camera's view values; delivers the pending hits
// due; runs the timed-mode step; runs the mobys and stores the run's result;
// on every 600th tick reports the unported routines met under QZ_UNPORTED=1.
void moby_frame_hook(MobyFrameHookData& data, game::MobyArray& table, game::HeroRecord& hero, uint32_t& seed,
                     const game::CameraOutput& camera, const game::CollisionWorld* collision, uint64_t tick);

// The particle side's step of the hero effects hook.
class HeroFxParticles {
public:
    virtual ~HeroFxParticles() = default;
    // One tick of the particle simulation.
    virtual void tick_particle_sim(game::ParticleSystem& particles, uint32_t& seed) = 0;
};

struct HeroFxHookData {
    game::BorrowCell<game::ParticleSystem>* particles = nullptr;
    const uint8_t* skip_glints = nullptr;  // set: the glints wait this tick
    game::BorrowCell<game::GameState>* game = nullptr;
    HeroFxParticles* steps = nullptr;  // none: the particles are not stepped
};

// With a particle system: the tick counter, the camera position, its view
// float and the hero's water level (each finite) into it, the hero's inputs
// and his queued effect requests (hero_fx_drain), one particle tick. Then,
// unless the tick skips them, the bolt glints step.
void hero_fx_hook(HeroFxHookData& data, const game::HeroRecord& hero, const game::CameraOutput& camera,
                  uint32_t& seed, uint64_t tick);

}  // namespace qz::engine::gameplay
