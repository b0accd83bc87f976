// The headless tick with its real stages: the tick state services over the
// game state's cell, the tick context and view, the override slots and the
// camera stage, the per-frame moby run in the moby frame hook (with the
// class updates' stand-ins), and recording fakes of the hero core, the items,
// the cheats and the follow camera. The level holds mobys for every list of
// the tick context and level cameras for every watch map.
//
//   auto level = TickLevel::make(500);
//   TickOutcome o = level->tick();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/moby_runtime/initial_pass.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {

// Rows of the level's special mobys.
namespace tick_rows {
inline constexpr uint64_t kPlatform = 1;  // a trigger record and a trigger row
inline constexpr uint64_t kTarget = 2;    // a target header, flag 0x1000, class 520
inline constexpr uint64_t kSpecial = 3;   // class 758
inline constexpr uint64_t kFocus = 4;     // group 2's focus moby with a path at its block byte 136
inline constexpr uint64_t kFirstPlain = 5;
}  // namespace tick_rows

// What the hero frame update read through the tick view.
struct ViewReading {
    std::optional<TriggerView> platform;
    bool platform_is_trigger_row = false;
    uint64_t targets = 0;
    uint64_t special = 0;
    uint16_t target_word = 0;
    uint64_t held_slot = 0;
    bool held = false;
    std::optional<size_t> path_points;
    std::optional<ReferenceView> reference;
    std::vector<SwingTarget> swing_targets;
    std::vector<std::vector<Ps2Vec>> grind_paths;
    std::optional<TrackRecord> track;
};

// The hero core's recording fake, reading the view in each frame update.
struct ViewReadingHero final : HeroCoreRoutines {
    explicit ViewReadingHero(CallLog& log) : core(log) {}
    RecordingHeroCore core;
    std::vector<ViewReading> readings;
    HeroRecord hero_init_from_moby(MobyRecord& m, const HeroSource& s, uint32_t& seed) override {
        return core.hero_init_from_moby(m, s, seed);
    }
    HeroFrameResult hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickContext& ctx,
                                      HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) override;
    bool hero_set_state(Play& p, const HeroFrameArgs& e, uint32_t s, uint8_t f) override {
        return core.hero_set_state(p, e, s, f);
    }
    bool hero_reset(Play& p, const HeroFrameArgs& e, uint8_t b, uint32_t s, const BodySwitchRequest& r,
                    const ItemCallback* c) override {
        return core.hero_reset(p, e, b, s, r, c);
    }
    void hero_set_transform(Play& p, const HeroFrameArgs& e, const Ps2Vec& pos, const Ps2Vec& rot, uint32_t w,
                            uint32_t f) override {
        core.hero_set_transform(p, e, pos, rot, w, f);
    }
    void hero_start_anim(Play& p, HeroAnimServices& a, uint32_t& s, uint32_t q, uint8_t b, int32_t v) override {
        core.hero_start_anim(p, a, s, q, b, v);
    }
    void hero_end_body(Play& p, const HeroFrameArgs& e, uint32_t r) override { core.hero_end_body(p, e, r); }
    void hero_moby_commands_apply(Play& p, MobyArray& t, uint64_t r, GameServices& g, uint64_t f) override {
        core.hero_moby_commands_apply(p, t, r, g, f);
    }
    std::vector<uint64_t> hero_effect_spawns(Play& p, MobyArray& t, uint64_t r, GameServices& g,
                                             TickSoundServices& s, uint32_t& seed, uint64_t f) override {
        return core.hero_effect_spawns(p, t, r, g, s, seed, f);
    }
    void hero_body_tick(Play& p, MobyArray& t, uint64_t r, HeroAnimServices& a, GameServices& g,
                        TickSoundServices& s, uint32_t& seed, uint64_t f) override {
        core.hero_body_tick(p, t, r, a, g, s, seed, f);
    }
    void hero_flush_moby_requests(Play& p, MobyArray& t, uint64_t r, GameServices& g) override {
        core.hero_flush_moby_requests(p, t, r, g);
    }
    void hero_item_step(Play& p, const HeroFrameArgs& e, const ItemModel* m) override {
        core.hero_item_step(p, e, m);
    }
    void hero_scale_step(Play& p) override { core.hero_scale_step(p); }
    void hero_fade_step(HeroRecord& h, Ps2Float& l) override { core.hero_fade_step(h, l); }
};

struct TickLevel {
    SyntheticLevel level;
    GameStateCell cell;
    GameStateTickServices services;
    MobyRunHolder holder;
    CollisionWorld world;
    CallLog log;
    ViewReadingHero hero{log};
    RecordingCameras cameras{log};
    RecordingItems items{log};
    RecordingCheats cheats{log};
    TickStages stages{hero, cameras};
    RecordingHeroAnim anim{log};
    RecordingGameServices game_services{log};
    RecordingTickSound sound{log};
    TickHooks hooks;
    // Runs before every tick (the tick number), for a test's own edits.
    std::function<void(TickLevel&, uint64_t)> before_tick;

    explicit TickLevel(SyntheticLevel built);
    TickLevel(const TickLevel&) = delete;
    TickLevel& operator=(const TickLevel&) = delete;

    // About `mobys` mobys: the special rows, then plain ones in groups 2 and
    // 5, a quarter of them with flag 0x1000, and eight free slots.
    static std::unique_ptr<TickLevel> make(uint64_t mobys);

    Play& play() { return *level.play; }
    GameState& game() { return level.play->game; }
    TickOutcome tick();
};

void digest_fields(Digest& d, const std::unique_ptr<TickLevel>& level);

}  // namespace qz::game::test
