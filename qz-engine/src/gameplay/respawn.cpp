#include "qz-engine/src/gameplay/respawn.hpp"

#include "qz-engine/src/gameplay/interaction_tables.hpp"

#include <bit>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-engine/src/gameplay/hero_anim_entry.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/level_state.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/hero/tick_side.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/visit/visit_entries.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::gameplay {

namespace {

constexpr int32_t kFirstWeapon = 10;

formats::Ps2Float zero_exponent_as_zero(formats::Ps2Float f) {
    return f.exponent() == 0 ? formats::Ps2Float::from_bits(f.bits & 0x80000000u) : f;
}

// The hero at the checkpoint: position and rotation (fourth components 0)
// and the rotation rows from the angles (the console's top exponent read as
// the largest float of its sign), written into his moby row with the
// checkpoint's moby word when it kept one (the row's render word, then its
// colour bytes); then a follow camera made anew for him there.
void place_at_checkpoint(game::TickState& tick, const game::RestartRecord& at) {
    game::HeroRecord& hero = tick.hero;
    std::array<formats::Ps2Float, 3> p{}, r{};
    for (size_t i = 0; i < 3; ++i) {
        p[i] = zero_exponent_as_zero(at.position[i]);
        r[i] = zero_exponent_as_zero(at.rotation[i]);
    }
    const formats::Ps2Mat4 rows = game::matrix_from_euler_ps2(r);
    for (size_t i = 0; i < 3; ++i) hero.rotation_matrix[i] = rows[i];
    hero.position = formats::Ps2Vec{p[0], p[1], p[2], {}};
    hero.rotation = formats::Ps2Vec{r[0], r[1], r[2], {}};
    game::MobyRecord& row = tick.mobys[tick.hero_row];
    game::hero_sync_moby(hero, row);
    if (at.hero_moby_flag == 1) {
        row.render_word = static_cast<uint32_t>(at.hero_moby_word);
        for (size_t i = 0; i < 4; ++i) row.colour[i] = static_cast<uint8_t>(at.hero_moby_word >> (32 + 8 * i));
    }
    game::CameraContext creation{};
    creation.tag = 0;
    creation.hero = &tick.hero;
    tick.camera = game::default_tick_routines().cameras->follow_camera_new(creation, tick.camera_settings);
}

// What the new tick state takes over from the old one: a copy of the play
// state's item-to-class table, the level's volume shapes (shared, not
// copied), the hero record's joint lists that level start installed (shared
// too), the level's back items and number, his hand item and the items of
// his feet, back and head (the ids; their channels start again).
void carry_level_parts(const game::TickState& old, game::TickState& fresh, const Play& play) {
    fresh.level_tables.item_classes = play.item_classes;
    if (play.item_classes) fresh.item_model = old.item_model ? *old.item_model : game::ItemModel{};
    fresh.level_tables.shapes = old.level_tables.shapes;
    game::HeroRecord& hero = fresh.hero;
    hero.equipment_joint_groups = old.hero.equipment_joint_groups;
    hero.class_sequences = old.hero.class_sequences;
    hero.joint_groups = old.hero.joint_groups;
    hero.model_joint_groups = old.hero.model_joint_groups;
    hero.body_joint_groups = old.hero.body_joint_groups;
    install_back_packs(fresh, play.back_items, play.level);
    hero.held_item_id = old.hero.held_item_id;
    hero.boots_item = old.hero.boots_item;
    hero.pack_item = old.hero.pack_item;
    hero.head_item = old.hero.head_item;
}

// The level camera records of the old follow camera, installed into the new
// one as at a spawn point.
void carry_level_cameras(const game::FollowCamera& old, game::FollowCamera& fresh) {
    game::reset_from_spawn_point(fresh, game::FollowCameraLevelSet{old.level_cameras, old.level_camera_handle,
                                                                   old.level_camera_extra, old.level_camera_values,
                                                                   old.level_views});
}

// The created instances of a table, from its instance map.
std::set<uint64_t> created_instances(const std::vector<std::optional<uint64_t>>& map) {
    std::set<uint64_t> out;
    for (uint64_t i = 0; i < map.size(); ++i)
        if (map[i]) out.insert(i);
    return out;
}

// The particle side's per-level parts start again.
void particles_reset(ParticleSim& particles) {
    particles.entries.clear();
    particles.marker = 0xFFFFFFFF00000000u;
    particles.count = 0;
    particles.block = {};
    for (std::vector<uint64_t>& handles : particles.asset_handles) handles.clear();
}

// The steps of the reload that replace the moby table; on failure the old
// table stays and the answer is false.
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
    // The missions as this visit knows them decide which mobys a mission
    // ties, whatever the saved progress says by now.
    const std::optional<std::array<uint8_t, 16>> missions = play.missions;
    auto built = game::build_moby_table(game::MobyTableInput{level.moby_instances, level.gameplay}, *templates, adopt,
                                        std::span(level_table), play.level, &play.visit, missions);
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
    // The instances gone and come back.
    const std::set<uint64_t> before = created_instances(play.instance_map);
    const std::set<uint64_t> after = created_instances(built->instance_map);
    // A gone instance's record is written hidden at the origin, and the
    // animation entry its slot draws with is marked changed.
    uint64_t gone = 0;
    MobyOcclusion* store = w.resource_bypass_change<MobyOcclusion>();
    MobyAnim* anim = w.resource_bypass_change<MobyAnim>();
    static const std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (uint64_t i : before) {
        if (after.count(i) != 0) continue;
        ++gone;
        play.slots_to_hide.push_back(i);
        if (!store) continue;
        store->write_moby_instance(i, {0, 0, 0}, kIdentity, 1.0f, nullptr, 1);
        const std::optional<uint64_t> entry = i < store->anim_links.size() ? store->anim_links[i] : std::nullopt;
        if (entry && anim) at(anim->changed, *entry) = 1;
    }
    std::vector<uint64_t> came_back;
    for (uint64_t i : after)
        if (before.count(i) == 0) came_back.push_back(i);

    // The new table, the hero's row in it and the adopted moby.
    const uint64_t tick_before = play.tick();
    play.game.tick.mobys = std::move(built->table);
    play.hero_moby = *row;
    play.game.tick.hero_row = *row;
    play.saved_hero_moby = play.game.tick.mobys[*row];
    play.adopted.present = adopt && built->adopted ? 1 : 0;
    if (play.adopted.present != 0) play.adopted.moby = built->adopted_index;
    game::GameState& state = play.game.game;
    state.ship.present = static_cast<uint8_t>(play.adopted.present);
    if (play.adopted.present != 0) state.ship.slot = play.adopted.moby;
    play.instance_map = std::move(built->instance_map);
    play.class_templates = std::move(templates);

    // What level start builds on the table: the ship adopted after the
    // escape, the scheduler-driven statics (with the adopted moby) and the
    // instance refresh over them.
    if (play.class_templates) {
        const game::TemplateClassProvider classes(play.class_templates);
        adopt_level13_ship(play.game.tick.mobys, state.ship, play.level, classes);
    }
    const MobyAnim* instance_store = w.resource<MobyAnim>();
    bind_scheduler_statics(play, instance_store);
    if (play.adopted.present != 0) {
        InstanceBinding b{play.adopted.moby, play.adopted.instance, 0, play.adopted.instance};
        if (instance_store)
            if (const auto k = instance_store->instance_of(play.adopted.instance); k && *k < instance_store->instances.size()) {
                b.anim_present = 1;
                b.anim_index = *k;
            }
        play.instance_bindings.push_back(b);
    }
    play.refresh = play_instance_refresh(play);
    // Level start puts nothing in the tick's spawn list or the handle set, so
    // a new table starts both empty.
    play.reload_lists.spawn_list.clear();
    play.reload_lists.handles.clear();
    if (ParticleSim* particles = w.resource_mut<ParticleSim>()) particles_reset(*particles);

    // The gameplay file read again: paths and trigger volumes (a part that
    // does not read keeps what there was, silently), the shared data (empty
    // when it does not read).
    if (auto paths = formats::read_paths(level.gameplay)) install_paths(state, *paths);
    install_shared_data(state, level.gameplay);
    if (auto shapes = formats::read_level_shapes(level.gameplay)) install_level_shapes(play.game, *shapes);

    // The game state seeded again for the new table.
    seed_life(state, level_respawn_block(level), tick_before);
    install_group_lists(state, play.game.tick.mobys, level.gameplay);
    state.damage_table = damage_table_new();
    if (data_dir) {
        const InteractionInstall talk = install_interaction_tables(state, *data_dir, play.level, level.moby_instances,
                                                                   play.instance_map, w.resource<StartState>());
        lines.out += talk.out;
        lines.err += talk.err;
    }
    install_level_text(state, level.hud ? std::span<const formats::TextMessage>(level.hud->messages)
                                        : std::span<const formats::TextMessage>{});
    note_adopted_moby_value(state, play.adopted, ship_adopted_env());
    rebuild_spatial_grid(state, play.game.tick.mobys);
    play.came_back = std::move(came_back);
    lines.out += fmt::format("gameplay: death reload: {} static mobys ({} gone this visit, {} back)\n",
                             play.game.tick.mobys.first_dynamic, gone, play.came_back.size());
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

DeathReloadLines death_reload(platform::World& w, Play& play, const std::optional<std::filesystem::path>& data_dir,
                              AudioReload* audio) {
    DeathReloadLines lines;
    const bool checkpoint = play.game.game.restart_record.set == 1;
    w.resource_mut<MobyOcclusion>();  // marked changed when present
    w.resource_mut<MobyAnim>();
    w.resource_mut<ParticleSim>();
    const LevelData* level = w.resource<LevelData>();
    const bool rebuilt = level && rebuild_moby_table(w, play, *level, lines, data_dir);
    // The visit goes back to what the restart point kept (its visit entries
    // and the deaths it made final); without one, this visit's entries are
    // gone and its deaths since the level began count again.
    game::VisitRecord& entries = play.game.game.visit_record;
    if (checkpoint) {
        entries = play.game.game.visit_record_saved;
        play.visit.killed_this_visit = play.visit.never_again;
    } else {
        entries.entries.clear();
        play.visit.killed_this_visit.clear();
    }
    rebuild_after_death_reload(play, w.resource_mut<StartState>(), w.resource_mut<HeroStatus>());
    // The kept entries replayed on the rebuilt table.
    if (checkpoint) game::visit_apply(play.game.tick.mobys, entries.entries, entries.entries.size());
    // The camera records go to the follow camera the respawn made: one made
    // before it would be replaced.
    if (rebuilt) reload_level_cameras(play, *level, lines);
    // The load pass as at level start; it also advances the tick counter.
    ParticleSim* particles = w.resource_mut<ParticleSim>();
    play.game.game.life.cleared_word = 0;
    run_load_pass(play, particles, w.resource<StartState>(), level_palette_matrices(w.resource<LevelData>()),
                  &engine_moby_routines(w));
    // The load pass's services context fills no moby id lists: the play
    // state's become empty.
    play.reload_lists.moby_ids = {};
    lines.out += fmt::format("gameplay: death reload: {} run by the load pass\n",
                             play.load_pass ? play.load_pass->mobys_run : 0);
    if (AudioState* state = w.resource_mut<AudioState>()) {
        LevelAudioReload level_reload;
        (audio ? *audio : static_cast<AudioReload&>(level_reload)).audio_reload(*state, checkpoint);
    }
    if (HudFeed* hud = w.resource_mut<HudFeed>()) hud->reload_serial = game::wrapping_add(hud->reload_serial, 1);
    lines.out += fmt::format("gameplay: death reload done: respawned at {}\n",
                             checkpoint ? "the checkpoint" : "the uid-0 moby");
    return lines;
}

void rebuild_after_death_reload(Play& play, StartState* start, HeroStatus* status) {
    game::TickState& old = play.game.tick;
    game::MobyArray table = std::exchange(old.mobys, game::MobyArray{});
    if (play.hero_moby >= table.records.size())
        fatal_line(fmt::format("{}:{}: the hero's moby {} is past the moby table's {} rows", __FILE__, __LINE__,
                               play.hero_moby, table.records.size()));
    table.records[play.hero_moby] = play.saved_hero_moby;

    // The random sequence goes on: the new tick state starts from the seed
    // the old one held (level start alone gives it 1234).
    game::TickState fresh = game::tick_state_new(game::HeroSource{{}, play.collision.get()}, std::move(table),
                                                 play.hero_moby, old.options, old.level_value, old.seed,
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
    const game::RestartRecord& at = play.game.game.restart_record;
    const bool checkpoint = at.set == 1;
    if (checkpoint) place_at_checkpoint(fresh, at);
    carry_level_cameras(old.camera, fresh.camera);
    old = std::move(fresh);
    play.game.game.hero_snapshot_cache.reset();
    play.anim_override.reset();
    // A checkpoint taken in a body links the hero to the first moby of that body's class.
    if (checkpoint && (at.body == 1 || at.body == 2))
        game::body_switch_request_from_moby(play.game.tick.hero, play.game.tick.mobys, at.body,
                                            std::bit_cast<uint32_t>(at.word));
    // The hero's animation state starts again from his class record, with
    // copies of the level's kept joint lists; it keeps the holding classes
    // it held and takes the byte level start kept from the options.
    play.hero_anim = hero_anim_state_for_level(play.sequences.hero ? play.sequences.hero->record.get() : nullptr,
                                               play.pose_byte_lists, play.hero_anim.holding, play.kept_anim_byte);
    play.frozen_latch = 0;
}

}  // namespace qz::engine::gameplay
