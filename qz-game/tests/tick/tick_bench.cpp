// The frame of the game logic per tick (the time column is the time of one
// tick): the update-code lookup and dispatch of 500 mobys (target: under
// 20 us) and the tick's own steps over 500 mobys with neutral neighbours
// (target: under 50 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

// 500 mobys whose routines spread over the built-in kinds, the manager tables,
// the units and addresses without a code.
test::SyntheticLevel synthetic_level_of_500() {
    test::SyntheticLevelBuilder b;
    for (int i = 0; i < 499; ++i) b.static_moby(static_cast<uint16_t>(i));
    test::SyntheticLevel level = b.build();
    MobyArray& t = level.play->tick.mobys;
    for (uint64_t slot = 0; slot < t.size(); ++slot) {
        UpdateCode code;
        switch (slot % 5) {
            case 0: code = slot % 75; break;
            case 1: code = entry_code(75 + slot % 3, slot % 7); break;
            case 2: code = unit_code(static_cast<uint32_t>(slot)); break;
            case 3: code = unit_code(static_cast<uint32_t>(606 - slot)); break;
            default: code = kNoUpdateCode; break;
        }
        t.records[slot].has_update = 1;
        t.records[slot].routine_address = code == kNoUpdateCode ? 0x123450 + 4 * static_cast<uint32_t>(slot)
                                                                : update_code_packed_address(code);
    }
    return level;
}

void BM_LookupAndDispatch500(benchmark::State& state) {
    test::SyntheticLevel level = synthetic_level_of_500();
    Play& play = *level.play;
    ServicesContext ctx = services_context_new(play.tick.mobys, play.tick.hero, play.tick.seed, *level.classes,
                                               play.game, 0);
    for (auto _ : state) {
        for (uint64_t slot = 0; slot < ctx.table.size(); ++slot) {
            const UpdateCode code = update_code_for_address(ctx.table.records[slot].routine_address);
            if (code != kNoUpdateCode) moby_update_dispatch(code, ctx, slot);
            benchmark::DoNotOptimize(code);
        }
    }
    state.SetItemsProcessed(state.iterations() * ctx.table.size());
}
BENCHMARK(BM_LookupAndDispatch500);

// State services that answer at once.
struct QuietStateServices final : TickStateServices {
    explicit QuietStateServices(GameState& g) : game(g) {}
    GameState& game;
    std::shared_ptr<const MobyAnimSnapshot> anim_snapshot(const MobyArray&) override { return nullptr; }
    void refresh_moby(MobyArray&, uint64_t) override {}
    void submit_damage(MobyArray&, uint64_t, const HitTemplate&) override {}
    std::shared_ptr<const WaterQuery> water_query() override { return nullptr; }
    std::optional<DamageRecord> damage_of(const MobyArray&, uint64_t) override { return std::nullopt; }
    std::optional<HeroSnapshot> take_hero_snapshot() override { return std::nullopt; }
    std::optional<PathPoints> path_copy(uint64_t) override { return std::nullopt; }
    std::vector<CameraOverride> take_camera_overrides() override { return {}; }
    std::vector<CameraCommand> take_camera_commands() override { return {}; }
    std::optional<std::vector<uint64_t>> active_mobys_near(const MobyArray&, const Ps2Vec&) override {
        return std::nullopt;
    }
    std::shared_ptr<const SharedLevelRecord> shared_level_record() override { return game.shared_level_record; }
    std::vector<uint64_t> group_members(uint8_t) override { return {}; }
    SlotSpawn spawn_moby(MobyArray&, uint16_t, uint64_t) override { return {}; }
    void despawn_moby(MobyArray&, uint64_t, uint64_t) override {}
    uint32_t flow_mode() override { return game.flow_mode; }
    std::optional<HeldMobyRecord> held_moby_record(const MobyArray&, uint64_t) override { return std::nullopt; }
    void queue_moby_commands(std::vector<MobyCommand>) override {}
    Ps2Float fade_level() override { return game.fade_level; }
    void set_fade_level(Ps2Float level) override { game.fade_level = level; }
    Ps2Float hud_projection_factor() override { return game.hud_projection_factor; }
    void set_hud_projection_factor(Ps2Float factor) override { game.hud_projection_factor = factor; }
    void set_camera_word(uint8_t word) override { game.camera_word = word; }
    void push_scene_request_263(uint32_t) override {}
    void push_camera_request(const CameraRequest&) override {}
    std::shared_ptr<const HeldMobyQueryContext> moby_collision(const MobyArray&) override { return nullptr; }
};

// The hero core ran (kind 0), so every step of the tick takes its full road.
struct RunningHero final : HeroCoreRoutines {
    HeroRecord hero_init_from_moby(MobyRecord& m, const HeroSource&, uint32_t&) override {
        HeroRecord hero;
        hero.position = m.position;
        hero.rotation = m.rotation;
        return hero;
    }
    HeroFrameResult hero_frame_update(Play&, MobyRecord&, const HeroTickContext&, HeroAnimServices&, uint32_t&,
                                      TickSoundServices&) override {
        return {0, 0};
    }
    bool hero_set_state(Play&, const HeroFrameArgs&, uint32_t, uint8_t) override { return false; }
    bool hero_reset(Play&, const HeroFrameArgs&, uint8_t, uint32_t, const BodySwitchRequest&,
                    const ItemCallback*) override {
        return false;
    }
    void hero_set_transform(Play&, const HeroFrameArgs&, const Ps2Vec&, const Ps2Vec&, uint32_t, uint32_t) override {}
    void hero_start_anim(Play&, HeroAnimServices&, uint32_t&, uint32_t, uint8_t, int32_t) override {}
    void hero_end_body(Play&, const HeroFrameArgs&, uint32_t) override {}
    void hero_moby_commands_apply(Play&, MobyArray&, uint64_t, GameServices&, uint64_t) override {}
    std::vector<uint64_t> hero_effect_spawns(Play&, MobyArray&, uint64_t, GameServices&, TickSoundServices&,
                                             uint32_t&, uint64_t) override {
        return {};
    }
    void hero_body_tick(Play&, MobyArray&, uint64_t, HeroAnimServices&, GameServices&, TickSoundServices&, uint32_t&,
                        uint64_t) override {}
    void hero_flush_moby_requests(Play&, MobyArray&, uint64_t, GameServices&) override {}
    void hero_item_step(Play&, const HeroFrameArgs&, const ItemModel*) override {}
    void hero_scale_step(Play&) override {}
    void hero_fade_step(HeroRecord&, Ps2Float&) override {}
};

void BM_TickOwnSteps(benchmark::State& state) {
    test::SyntheticLevel level = synthetic_level_of_500();
    Play& play = *level.play;
    play.tick.mobys.records[300].class_id = 758;  // the special-class scan takes its road too
    QuietStateServices services(play.game);
    TickHooks hooks;
    hooks.moby_frame_hook = [](MobyArray&, Play&, uint32_t&, const CameraOutput&, const CollisionWorld&, uint64_t) {};
    hooks.hero_fx_hook = [](Play&, const CameraOutput&, uint32_t&, uint64_t) {};
    hooks.state_services = &services;
    test::HeroAnimFake anim;
    test::QuietGameServices game_services;
    test::QuietTickSound sound;
    RunningHero hero;
    TickRoutines routines = default_tick_routines();
    routines.hero = &hero;
    const CollisionWorld world;
    const PadReport report = pad_frame_to_ps2_report(PadFrame{});
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            game_tick_with(routines, play, report, world, anim, hooks, game_services, nullptr, sound));
    }
}
BENCHMARK(BM_TickOwnSteps);

}  // namespace
}  // namespace qz::game
