#include "qz-engine/src/gameplay/level_start.hpp"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "qz-engine/src/env.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-game/src/moby_runtime/moby_table_build.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

namespace {

constexpr uint32_t kHeroSeed = 1234;

LevelStartSteps& start_steps_of(World& w) {
    static LevelStartStepsStandIn stand_in;
    if (const LevelStartStepsSlot* slot = w.resource<LevelStartStepsSlot>(); slot && slot->steps) return *slot->steps;
    return stand_in;
}

}  // namespace

Res<LevelMobyTable> moby_table_from_level(const LevelData& level, const AdoptedInstance* adopted, const StartState*,
                                          uint32_t level_number) {
    // The class templates of the level's moby classes; their header fields
    // and class data come with the moby level data.
    std::vector<game::LevelClassSource> classes;
    classes.reserve(level.moby_class_ids.size());
    for (uint32_t id : level.moby_class_ids) {
        game::LevelClassSource c;
        c.class_id = static_cast<uint16_t>(id);
        classes.push_back(c);
    }
    auto templates = std::make_shared<game::ClassTemplateTable>(
        game::build_class_templates(classes, {}, game::registry_maps_empty()));
    const std::optional<uint64_t> adopt =
        adopted && adopted->present != 0 ? std::optional<uint64_t>(adopted->index) : std::nullopt;
    QZ_TRY(game::MobyTableBuild built,
           game::build_moby_table(game::MobyTableInput{level.moby_instances, level.gameplay}, *templates, adopt,
                                  std::nullopt, level_number, nullptr, std::nullopt));
    LevelMobyTable out;
    out.table = std::move(built.table);
    out.instance_map = std::move(built.instance_map);
    out.adopted = built.adopted;
    out.adopted_index = built.adopted_index;
    out.templates = std::move(templates);
    return out;
}

std::optional<uint64_t> hero_instance(const LevelData& level) {
    const uint64_t n = std::min<uint64_t>(level.moby_instances.size(), level.spawn_records.size());
    for (uint64_t i = 0; i < n; ++i)
        if (level.moby_instances[i].i32(24) == 0 && level.spawn_records[i]) return i;
    return std::nullopt;
}

std::optional<int32_t> parse_hud_help(std::string_view value) {
    const auto v = parse_signed(trim_ws(value), INT32_MIN, INT32_MAX);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::vector<PendingHit> parse_debug_hits(std::string_view value, uint64_t hero_row) {
    std::vector<PendingHit> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        const std::string_view piece =
            trim_ws(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (const size_t at = piece.find('@'); at != std::string_view::npos) {
            const std::string_view who = trim_ws(piece.substr(0, at));
            const std::optional<uint64_t> row = who == "hero" ? std::optional<uint64_t>(hero_row) : parse_unsigned(who);
            const std::optional<uint64_t> stamp = parse_unsigned(piece.substr(at + 1));
            if (row && stamp) out.emplace_back(*row, *stamp);
        }
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

bool play_trace_enabled() { return env_counts_as("QZ_PLAY_TRACE", "1"); }

std::variant<Play, StartFailure> build_play(World& w, const LevelData& level) {
    // 1, 2: the collision mesh and the hero's placed instance.
    if (!level.collision) return StartFailure{"gameplay: no collision mesh: no game tick\n"};
    const std::optional<uint64_t> hero = hero_instance(level);
    if (!hero) return StartFailure{"gameplay: no placed class-0 (Brannik) instance on this level: no game tick\n"};
    const SpawnedInstance& spawned = *level.spawn_records[*hero];
    if (spawned.class_slot >= level.mobys.class_count)
        return StartFailure{fmt::format("gameplay: Brannik's class slot {} is past the level's {} class records: no "
                                        "game tick\n",
                                        spawned.class_slot, level.mobys.class_count)};

    // 3, 4: the moby table and the hero's moby in it.
    const AdoptedInstance* adopted = w.resource<AdoptedInstance>();
    const MobyTableSlot* table_slot = w.resource<MobyTableSlot>();
    auto built = table_slot && table_slot->build
                     ? table_slot->build(level, adopted, w.resource<StartState>(), level.level)
                     : moby_table_from_level(level, adopted, w.resource<StartState>(), level.level);
    if (!built) return StartFailure{fmt::format("gameplay: moby table not built ({}): no game tick\n",
                                                built.error().alternate())};
    LevelMobyTable table = std::move(built).value();
    const std::optional<uint64_t> row =
        *hero < table.instance_map.size() ? table.instance_map[*hero] : std::optional<uint64_t>{};
    if (!row)
        return StartFailure{fmt::format(
            "gameplay: Brannik's instance {} was not created by the spawn test: no game tick\n", *hero)};

    // 6: the tick state, with the fixed hero seed.
    Play play;
    play.collision = std::make_shared<const game::CollisionWorld>(game::CollisionWorld{*level.collision});
    play.adopted = AdoptedMoby{table.adopted ? 1u : 0u, table.adopted_index,
                               adopted && adopted->present != 0 ? adopted->index : 0};
    play.hero_moby = *row;
    play.hero_class_slot = spawned.class_slot;
    play.hero_scale = spawned.scale;
    play.level = level.level;
    play.class_templates = table.templates;
    play.instance_map = table.instance_map;
    play.game.tick = game::tick_state_new(game::HeroSource{{}, play.collision.get()}, std::move(table.table), *row,
                                          game::TickOptions{}, formats::Ps2Float::from_host(level.death_height),
                                          kHeroSeed);
    if (const HeroStatus* status = w.resource<HeroStatus>()) play.game.tick.hero.health = status->hit_points;

    // 4, 7 to 12: placement, hand items, seeding, cameras, joint lists, load pass, meshes.
    LevelStartSteps& steps = start_steps_of(w);
    steps.hero_placement(w, play);
    play.saved_hero_moby = play.game.tick.mobys[play.hero_moby];
    steps.hand_items(w, play);
    steps.game_state_seeding(w, play);
    steps.level_cameras(w, play);
    steps.joint_lists(w, play);
    steps.load_pass(w, play);
    steps.hero_meshes(w, play);
    // The bound mobys are refreshed every tick, the others once they change.
    play.refresh = instance_refresh_start(play.game.tick.mobys, table.instance_map, play.instance_bindings);

    // 13: the switches.
    if (const auto help = env_text("QZ_HUD_HELP"); help) {
        if (const auto id = parse_hud_help(*help)) play.hud_help = HudHelpRequest{1, *id};
    }
    if (const auto hits = env_text("QZ_DEBUG_HIT"); hits) play.pending_hits = parse_debug_hits(*hits, play.hero_moby);
    play.play_trace = play_trace_enabled() ? 1 : 0;
    return play;
}

SystemFn level_start_system() {
    return [started = false, seen = std::optional<uint64_t>{}](World& w) mutable {
        const LevelGeneration* generation = w.resource<LevelGeneration>();
        const LevelData* level = w.resource<LevelData>();
        if (!generation || !level) return;
        if (seen != generation->value) {
            seen = generation->value;
            started = false;
        } else if (started) {
            return;
        }
        if (!w.has_resource<MobyOcclusion>()) return;
        started = true;

        auto built = build_play(w, *level);
        if (auto* failure = std::get_if<StartFailure>(&built)) {
            std::fflush(stdout);
            std::fputs(failure->line.c_str(), stderr);
            std::fflush(stderr);
            return;
        }
        Play play = std::get<Play>(std::move(built));
        w.commands().insert_resource(PlayView{play.game.tick.camera.view, 0.63f, 745472.0f});
        // 15: the instance records of the mobys, then 16: the play state goes in whole.
        if (w.has_resource<MobyAnim>()) w.resource_mut<MobyAnim>();
        w.resource_mut<MobyOcclusion>();
        start_steps_of(w).instance_refresh(w, play);
        w.commands().insert_resource(std::move(play));
    };
}

}  // namespace qz::engine::gameplay
