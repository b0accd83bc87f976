#include "qz-engine/src/gameplay/respawn.hpp"

#include "qz-engine/src/gameplay/interaction_tables.hpp"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/level_state.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/hero/tick_side.hpp"
#include "qz-game/src/moby_runtime/visit_patches.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::gameplay {

namespace {

// The hero seed level start gives the hero's initialisation.
constexpr uint32_t kHeroSeed = 1234;
constexpr int32_t kFirstWeapon = 10;

formats::Ps2Float zero_exponent_as_zero(formats::Ps2Float f) {
    return f.exponent() == 0 ? formats::Ps2Float::from_bits(f.bits & 0x80000000u) : f;
}

// The hero at the restart point: position and rotation (fourth components
// 0) and the rotation rows from the angles, then written into its moby row.
void place_at_checkpoint(game::TickState& tick, const game::RestartRecord& at) {
    game::HeroRecord& hero = tick.hero;
    std::array<formats::Ps2Float, 3> p{}, r{};
    for (size_t i = 0; i < 3; ++i) {
        p[i] = zero_exponent_as_zero(at.position[i]);
        r[i] = zero_exponent_as_zero(at.rotation[i]);
    }
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(r[0], r[1], r[2]);
    for (size_t i = 0; i < 3; ++i) hero.rotation_matrix[i] = rows[i];
    hero.position = formats::Ps2Vec{p[0], p[1], p[2], {}};
    hero.rotation = formats::Ps2Vec{r[0], r[1], r[2], {}};
    game::hero_sync_moby(hero, tick.mobys[tick.hero_row]);
}

// What the new tick state takes over from the old one: the hero record's
// joint lists that level start installed (shared, not copied), the level's
// back items and number, and the level camera records of the follow camera,
// installed into the new one as at a spawn point.
void carry_level_parts(const game::TickState& old, game::TickState& fresh, const Play& play) {
    game::HeroRecord& hero = fresh.hero;
    hero.equipment_joint_groups = old.hero.equipment_joint_groups;
    hero.joint_groups = old.hero.joint_groups;
    hero.model_joint_groups = old.hero.model_joint_groups;
    hero.body_joint_groups = old.hero.body_joint_groups;
    install_back_packs(fresh, play.back_items, play.level);
    const game::FollowCamera& camera = old.camera;
    game::reset_from_spawn_point(fresh.camera, game::FollowCameraLevelSet{camera.level_cameras, camera.level_camera_handle,
                                                                          camera.level_camera_extra,
                                                                          camera.level_camera_values});
}

// The created instances of a table, from its instance map.
std::set<uint64_t> created_instances(const std::vector<std::optional<uint64_t>>& map) {
    std::set<uint64_t> out;
    for (uint64_t i = 0; i < map.size(); ++i)
        if (map[i]) out.insert(i);
    return out;
}

// Steps of the reload that replace the moby table; on failure the old table
// stays and the answer is false.
bool rebuild_moby_table(platform::World& w, Play& play, const LevelData& level, DeathReloadLines& lines,
                        const std::optional<std::filesystem::path>& data_dir) {
    auto templates = play.class_templates ? std::make_shared<game::ClassTemplateTable>(*play.class_templates)
                                          : std::make_shared<game::ClassTemplateTable>();
    const std::optional<uint64_t> adopt =
        play.adopted.present != 0 ? std::optional<uint64_t>(play.adopted.instance) : std::nullopt;
    // The saved progress of the level, as at level start; this visit's on top.
    const StartState* start = w.resource<StartState>();
    const std::vector<std::vector<uint8_t>> level_table =
        start ? moby_level_table(*start) : std::vector<std::vector<uint8_t>>{};
    auto built = game::build_moby_table(game::MobyTableInput{level.moby_instances, level.gameplay}, *templates, adopt,
                                        std::span(level_table), play.level, &play.visit, std::nullopt);
    if (!built.ok()) {
        lines.err += fmt::format("gameplay: death reload: moby table not rebuilt ({}): the old table stays\n",
                                 built.error().alternate());
        return false;
    }
    // The hero's instance: the one whose row the hero holds.
    std::optional<uint64_t> hero_instance;
    for (uint64_t i = 0; i < play.instance_map.size() && !hero_instance; ++i)
        if (play.instance_map[i] == play.hero_moby) hero_instance = i;
    const std::optional<uint64_t> row = hero_instance && *hero_instance < built->instance_map.size()
                                            ? built->instance_map[*hero_instance]
                                            : std::nullopt;
    if (!row) {
        lines.err += "gameplay: death reload: Brannik's instance not created: the old table stays\n";
        return false;
    }
    const std::set<uint64_t> before = created_instances(play.instance_map);
    const std::set<uint64_t> after = created_instances(built->instance_map);
    uint64_t gone = 0, back = 0;
    MobyOcclusion* store = w.resource_bypass_change<MobyOcclusion>();
    static const std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (uint64_t i : before) {
        if (after.count(i) != 0) continue;
        ++gone;
        if (store && i < store->slots.size()) store->write_moby_instance(i, {0, 0, 0}, kIdentity, 1.0f, nullptr, 1);
        play.slots_to_hide.push_back(i);
    }
    for (uint64_t i : after) back += before.count(i) == 0 ? 1 : 0;

    play.game.tick.mobys = std::move(built->table);
    play.hero_moby = *row;
    play.game.tick.hero_row = *row;
    play.saved_hero_moby = play.game.tick.mobys[*row];
    play.adopted.present = adopt && built->adopted ? 1 : 0;
    if (play.adopted.present != 0) play.adopted.moby = built->adopted_index;
    play.instance_map = std::move(built->instance_map);
    play.class_templates = std::move(templates);
    // The game state's parts that name rows of the old table.
    play.game.game.damage_table = game::DamageTable{};
    if (data_dir) {
        const InteractionInstall talk = install_interaction_tables(play.game.game, *data_dir, play.level,
                                                                   level.moby_instances, play.instance_map,
                                                                   w.resource<StartState>());
        lines.out += talk.out;
        lines.err += talk.err;
    }
    // What level start builds from the table and the gameplay file: the ship
    // adopted after the escape, the paths, the trigger volumes (a file that
    // does not read keeps what there was, silently) and the group lists.
    game::GameState& state = play.game.game;
    if (play.class_templates) {
        const game::TemplateClassProvider classes(play.class_templates);
        adopt_level13_ship(play.game.tick.mobys, state.ship, play.level, classes);
    }
    // The particle side's per-level blocks start empty again.
    if (ParticleSim* particles = w.resource_mut<ParticleSim>()) {
        particles->count = 0;
        particles->block = {};
        for (std::vector<uint64_t>& handles : particles->asset_handles) handles.clear();
    }
    if (auto paths = formats::read_paths(level.gameplay)) install_paths(state, *paths);
    if (auto shapes = formats::read_level_shapes(level.gameplay)) install_level_shapes(state, *shapes);
    install_group_lists(state, play.game.tick.mobys, level.gameplay);
    rebuild_spatial_grid(play.game.game, play.game.tick.mobys);
    lines.out += fmt::format("gameplay: death reload: {} static mobys ({} gone this visit, {} back)\n",
                             play.game.tick.mobys.first_dynamic, gone, back);
    return true;
}

}  // namespace

void reload_level_cameras(Play& play, const LevelData& level, DeathReloadLines& lines) {
    if (!level_cameras_enabled()) return;
    auto records = formats::read_level_cameras(level.gameplay);
    if (!records) return;
    if (const CameraInstall done = install_level_cameras(play, *records, level.gameplay); done.remap_error)
        lines.err += fmt::format("gameplay: death reload: camera moby links not remapped ({})\n", *done.remap_error);
}

DeathReloadLines death_reload(platform::World& w, Play& play, const std::optional<std::filesystem::path>& data_dir) {
    DeathReloadLines lines;
    const bool checkpoint = play.game.game.restart_record.set == 1;
    w.resource_mut<MobyOcclusion>();  // marked changed when present
    w.resource_mut<MobyAnim>();
    w.resource_mut<ParticleSim>();
    const LevelData* level = w.resource<LevelData>();
    const bool rebuilt = level && rebuild_moby_table(w, play, *level, lines, data_dir);
    // The visit record goes back to what the restart point kept; without
    // one, this visit's patches are gone and its deaths since the level
    // began count again.
    if (checkpoint) {
        play.visit.pvar_patches = play.visit.checkpoint_patches;
        play.visit.killed_this_visit = play.visit.never_again;
    } else {
        play.visit.pvar_patches.clear();
        play.visit.killed_this_visit.clear();
    }
    rebuild_after_death_reload(play, w.resource_mut<StartState>(), w.resource_mut<HeroStatus>());
    // The kept patches go into the private blocks of the rebuilt table.
    if (checkpoint) game::moby_visit_patches(play.game.tick.mobys, play.visit.pvar_patches);
    // The camera records go to the follow camera the respawn made: one made
    // before it would be replaced.
    if (rebuilt) reload_level_cameras(play, *level, lines);
    // The load pass as at level start; it also advances the tick counter.
    ParticleSim* particles = w.resource_mut<ParticleSim>();
    run_load_pass(play, particles, w.resource<StartState>(), w.resource<MobyAnim>(),
                  level_palette_matrices(w.resource<LevelData>()));
    lines.out += fmt::format("gameplay: death reload: {} run by the load pass\n",
                             play.load_pass ? play.load_pass->mobys_run : 0);
    if (HudFeed* hud = w.resource_mut<HudFeed>()) hud->reloads += 1;
    lines.out += fmt::format("gameplay: death reload done: respawned at {}\n",
                             checkpoint ? "the checkpoint" : "the uid-0 moby");
    return lines;
}

game::HeroAnimState hero_anim_at_start(uint8_t kept_anim_byte) {
    game::HeroAnimState s;
    s.kept_anim_byte = kept_anim_byte;
    return s;
}

void rebuild_after_death_reload(Play& play, StartState* start, HeroStatus* status) {
    game::TickState& old = play.game.tick;
    game::MobyArray table = std::exchange(old.mobys, game::MobyArray{});
    if (play.hero_moby >= table.records.size())
        fatal_line(fmt::format("{}:{}: the hero's moby {} is past the moby table's {} rows", __FILE__, __LINE__,
                               play.hero_moby, table.records.size()));
    table.records[play.hero_moby] = play.saved_hero_moby;

    game::TickState fresh = game::tick_state_new(game::HeroSource{{}, play.collision.get()}, std::move(table),
                                                 play.hero_moby, old.options, old.level_value, kHeroSeed,
                                                 play.camera_settings);
    carry_level_parts(old, fresh, play);
    if (start && status) {
        game::StartState& s = start->progress;
        status->hit_points = progress_field::max_hit_points(s);
        fresh.hero.health = status->hit_points;
        status->hand_item = 0;
        status->words = {};
        status->half = 0;
        status->flag = 0;
        fresh.hero.owned_items = s.owned_items;
        fresh.hero.item_counts = s.ammo;
        if (s.weapon_words[0] == 0) s.weapon_words[0] = kFirstWeapon;
        s.weapon_words[2] = 0;
    }
    if (play.game.game.restart_record.set == 1) place_at_checkpoint(fresh, play.game.game.restart_record);
    old = std::move(fresh);
    play.game.game.hero_snapshot_cache.reset();
    play.anim_override.reset();
    play.hero_anim = hero_anim_at_start(play.kept_anim_byte);
    play.frozen_latch = 0;
}

}  // namespace qz::engine::gameplay
