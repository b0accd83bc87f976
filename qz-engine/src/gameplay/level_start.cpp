/*
 * Turns a loaded level into the play state that the game tick runs on, once for each level
 * generation the system sees. The system waits for the moby render state, then build_play finds
 * the hero's placed instance, builds the moby table, maps the instance to its moby row and makes
 * the tick state from that row. The steps object held in the world then works on the play state in
 * a fixed order, and the printed summary and the instance refresh read the result. A start that
 * cannot go on comes back as a finished line of text, before the first step has run.
 */
#include "qz-engine/src/gameplay/level_start.hpp"

#include "qz-engine/src/gameplay/hero_anim_entry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "core/src/log.hpp"
#include "core/src/text_format.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/level_cheats.hpp"
#include "qz-engine/src/gameplay/respawn.hpp"
#include "qz-engine/src/gameplay/sequence_sets.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

namespace {

constexpr uint32_t kHeroSeed = 1234;

// With no slot, or a slot whose pointer is empty, the shared do-nothing steps are returned, so
// callers need no null test. The reference owns nothing: the slot has to hold its pointer for as
// long as the caller uses the steps.
LevelStartSteps& start_steps_of(World& w) {
    static NoLevelStartSteps none;
    if (const LevelStartStepsSlot* slot = w.resource<LevelStartStepsSlot>(); slot && slot->steps) return *slot->steps;
    return none;
}

// Row 12 reads as Some(12) and an empty value as None, so row 0 cannot be mistaken for no row.
std::string optional_text(std::optional<uint64_t> v) { return v ? fmt::format("Some({})", *v) : "None"; }

}  // namespace

// Sections keep the order of the saved levels: section 3 belongs to progress.levels[3], and a
// level number past the saved levels has no section.
std::vector<std::vector<uint8_t>> moby_level_table(const StartState& start) {
    // The spans follow each other without a gap: there is room for 256 bytes of killed bits before
    // 2304, and 64 slot words of 4 bytes end at 2560. The copies below rely on the source fields
    // fitting these spans.
    constexpr size_t kKilledBits = 2048, kSlotWords = 2304, kMissionBytes = 2560;
    std::vector<std::vector<uint8_t>> table;
    table.reserve(start.progress.levels.size());
    for (const game::LevelProgress& level : start.progress.levels) {
        std::vector<uint8_t> section(game::kLevelSaveSectionSize, 0);
        std::copy(level.killed_bits.begin(), level.killed_bits.end(), section.begin() + kKilledBits);
        for (size_t i = 0; i < level.short_pairs.size(); ++i) {
            // Each slot word is the pair, its first value in the low half.
            const auto& pair = level.short_pairs[i];
            // Low byte first: for i = 3 and k = 1 the value 0x1234 puts 0x34 at 2304 + 12 + 2 =
            // 2318 and 0x12 at 2319. The unsigned cast keeps the bit pattern of a negative value,
            // so -2 is stored as fe ff.
            for (size_t k = 0; k < pair.size(); ++k) {
                const auto half = static_cast<uint16_t>(pair[k]);
                section[kSlotWords + 4 * i + 2 * k] = static_cast<uint8_t>(half & 0xff);
                section[kSlotWords + 4 * i + 2 * k + 1] = static_cast<uint8_t>(half >> 8);
            }
        }
        std::copy(level.flags_3004.begin(), level.flags_3004.end(), section.begin() + kMissionBytes);
        table.push_back(std::move(section));
    }
    return table;
}

Res<LevelMobyTable> moby_table_from_level(const LevelData& level, const AdoptedInstance* adopted,
                                          const StartState* start, uint32_t level_number) {
    // The class templates of the level's moby classes; their header fields
    // (glow colour, scale, mode bits, whether the class has collision, metal
    // packets or a skinned low-detail set) and class data come with the moby
    // level data. No header byte is known to hold a single-frame byte, a
    // pass-through byte or a class word: they stay 0.
    std::vector<game::LevelClassSource> classes;
    classes.reserve(level.moby_class_ids.size());
    for (uint32_t id : level.moby_class_ids) {
        game::LevelClassSource c;
        c.class_id = static_cast<uint16_t>(id);
        // The first parsed class of the id gives its scale and class data.
        for (size_t k = 0; k < level.mobys.classes.size(); ++k) {
            // An id without a parsed class runs through the loop with no match and still gets an
            // entry, with just its class id set.
            if (static_cast<uint32_t>(level.mobys.classes[k].class_id) != id) continue;
            const formats::LevelMobyClass& cls = level.mobys.classes[k];
            c.manipulation_word = moby_class::glow_word(cls);
            c.manipulation_present = moby_class::glow_flag(cls);
            c.scale = moby_class::scale(cls);
            c.flags_word = moby_class::mode_bits(cls);
            c.grid = moby_class::grid_byte(cls);
            c.marker_a = moby_class::metal_marker(cls);
            c.marker_b = moby_class::low_detail_marker(cls);
            // Class data is matched by position in the parsed class list, not by id. That list may
            // be shorter, and then the entry keeps its default.
            if (k < level.class_data.size()) c.class_data = level.class_data[k];
            break;
        }
        classes.push_back(c);
    }
    auto templates = std::make_shared<game::ClassTemplateTable>(
        game::build_class_templates(classes, level.extra_class_ids, level_class_routine_maps(start_level_from_env())));
    // The present mark decides, not the index: 0 could be a real instance, so the index alone
    // cannot say that nothing was adopted.
    const std::optional<uint64_t> adopt =
        adopted && adopted->present != 0 ? std::optional<uint64_t>(adopted->index) : std::nullopt;
    // Without a start state no level has saved progress.
    const std::vector<std::vector<uint8_t>> level_table =
        start ? moby_level_table(*start) : std::vector<std::vector<uint8_t>>{};
    // The build borrows the templates, so they are moved into the result only after it. An error
    // leaves the function here, and build_play puts it into its failure line.
    QZ_TRY(game::MobyTableBuild built,
           game::build_moby_table(game::MobyTableInput{level.moby_instances, level.gameplay}, *templates, adopt,
                                  std::span(level_table), level_number, nullptr, std::nullopt));
    LevelMobyTable out;
    out.table = std::move(built.table);
    out.instance_map = std::move(built.instance_map);
    out.not_created = std::move(built.not_created);
    out.adopted = built.adopted;
    out.adopted_index = built.adopted_index;
    out.templates = std::move(templates);
    return out;
}

// Both lists are indexed by instance, so the search ends with the shorter one: with 300 instances
// and 280 spawn records, instances 280 to 299 are not looked at. A returned index therefore has a
// spawn record, which build_play dereferences without a further test.
std::optional<uint64_t> hero_instance(const LevelData& level) {
    const uint64_t n = std::min<uint64_t>(level.moby_instances.size(), level.spawn_records.size());
    for (uint64_t i = 0; i < n; ++i)
        if (level.moby_instances[i].i32(24) == 0 && level.spawn_records[i]) return i;
    return std::nullopt;
}

// build_play compares this row with the one from the instance map and warns when they differ.
// Class 0 alone does not settle it, so the state and the candidate mark have to fit as well.
std::optional<uint64_t> moby_table_hero(const game::MobyArray& table) {
    for (uint64_t i = 0; i < table.records.size(); ++i) {
        const game::MobyRecord& m = table.records[i];
        if (m.class_id == 0 && m.state <= 252 && m.hero_candidate != 0) return i;
    }
    return std::nullopt;
}

// Position and yaw come from the hero record rather than from the moby row, and go through the
// PS2-to-IEEE conversion to print as host floats.
HeroSummary hero_summary(const Play& play, float death_height) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::MobyArray& table = play.game.tick.mobys;
    HeroSummary s;
    s.instance = play.hero_instance;
    s.moby = play.hero_moby;
    s.class_slot = play.hero_class_slot;
    s.position = {formats::ps2_to_ieee(hero.position.x).to_host(), formats::ps2_to_ieee(hero.position.y).to_host(),
                  formats::ps2_to_ieee(hero.position.z).to_host()};
    s.yaw = formats::ps2_to_ieee(hero.rotation.z).to_host();
    s.fidget_timer = hero.look_timer;
    s.death_height = death_height;
    s.static_count = table.first_dynamic;
    s.not_created = play.not_created.size();
    s.not_created_hidden = play.hero_mesh.not_created_hidden;
    // The smaller count is subtracted so that the unsigned difference cannot wrap: 300 rows with
    // the first dynamic row at 260 give 40, and a first dynamic row of 310 gives 0 instead of a
    // huge number.
    s.dynamic_slots = table.size() - std::min<uint64_t>(table.first_dynamic, table.size());
    // Without an adopted moby the ship stays empty and prints as None. The row is held against the
    // table's size before its flags are read, and bit 0 is what counts as hidden.
    if (play.adopted.present != 0) {
        s.ship = play.adopted.moby;
        s.ship_hidden_by_npc = play.adopted.moby < table.size() && (table.records[play.adopted.moby].flags & 1) != 0;
    }
    s.hero_entities_hidden = play.hero_mesh.hero_entities_hidden;
    s.mesh_entities = play.hero_mesh.entities.size();
    s.palette_slots = play.joint_palette_size;
    return s;
}

std::string hero_summary_line(const HeroSummary& s) {
    return fmt::format(
        "gameplay: Brannik = instance {} = moby {} (class slot {}), ground-snapped to [{:.3f}, {:.3f}, {:.3f}] yaw "
        "{:.4f}, fidget timer {}; death z {}; moby table {} static ({} instances not created by the spawn test, {} "
        "entities hidden) + {} dynamic slots (spawnable count; ship {}{}); {} gameplay entities hidden, drawn as an "
        "extra instance ({} entities, {} palette slots)\n",
        s.instance, s.moby, s.class_slot, finite_or_largest(s.position[0]), finite_or_largest(s.position[1]), finite_or_largest(s.position[2]),
        finite_or_largest(s.yaw), s.fidget_timer, display_f32(finite_or_largest(s.death_height)), s.static_count, s.not_created,
        s.not_created_hidden, s.dynamic_slots, optional_text(s.ship), s.ship_hidden_by_npc ? ", hidden by the mission NPC" : "",
        s.hero_entities_hidden, s.mesh_entities, s.palette_slots);
}

std::string load_pass_line(const LoadPassReport& r) {
    std::string statics = "{";
    // Before the first pair the text is just the opening brace, so the size test puts a comma in
    // front of the later pairs alone, as in {27: 3, 87: 1}. No statics at all gives {}.
    for (const auto& [id, n] : r.statics) statics += fmt::format("{}{}: {}", statics.size() > 1 ? ", " : "", id, n);
    statics += "}";
    // The seeds print as 0x and eight digits, zeros included, so a seed of 1234 shows as
    // 0x000004d2.
    return fmt::format("gameplay: moby load pass: {} mobys run, rng {:#010x} -> {:#010x}, tick counter now {}; "
                       "scheduler-driven statics per class {}; {} groups; {} class-27 emitters, ripple module {}; "
                       "dynamic slots drawn as extras ({} palette matrices each)\n",
                       r.mobys_run, r.seed_before, r.seed_after, r.tick, statics, r.groups, r.class27_emitters,
                       r.ripple_initialised ? "initialised on the game stream" : "none", r.palette_matrices);
}

std::optional<int32_t> parse_hud_help(std::string_view value) { return parse_i32_value(value); }

// A hit given without a row goes to the hero's row. Rows are not tested here; hits_on_table does
// that against the table's size, and both keep the order of the hits.
std::vector<PendingHit> parse_debug_hits(std::string_view value, uint64_t hero_row) {
    std::vector<PendingHit> out;
    for (const DebugHit& hit : read_debug_hits(value).hits) out.emplace_back(hit.row.value_or(hero_row), hit.tick);
    return out;
}

std::vector<PendingHit> hits_on_table(const std::vector<PendingHit>& hits, size_t rows, std::string& notes) {
    std::vector<PendingHit> out;
    for (const PendingHit& hit : hits) {
        if (hit.first < rows) {
            out.push_back(hit);
            continue;
        }
        // With 300 rows a hit on row 300 is dropped and the note says rows 0 to 299. An empty
        // table leaves the range out, because rows - 1 would wrap to the largest size.
        notes += fmt::format("warning: QZ_DEBUG_HIT: moby row {} is not on this level ({} mobys{}); its hit at tick "
                             "{} is skipped\n",
                             hit.first, rows, rows > 0 ? fmt::format(", rows 0 to {}", rows - 1) : std::string(),
                             hit.second);
    }
    return out;
}

bool play_trace_enabled() { return env_counts_as("QZ_PLAY_TRACE", "1"); }

game::CameraStartRecord slot_record_init(const game::ProgressSummary& summary) {
    game::CameraStartRecord r{};
    // The word is stored lowest byte first, so level 13 gives 13 in byte 0 and zeros in bytes 1 to
    // 7.
    for (size_t i = 0; i < 8; ++i) r[i] = uint8_t(summary.level >> (8 * i));
    // The flag pair read as one little-endian 16-bit value, stored swapped.
    r[8] = summary.flags[1];
    r[9] = summary.flags[0];
    r[10] = summary.flags[6];
    r[11] = summary.flags[6];
    return r;
}

CameraStart camera_start_of(const StartState* start) {
    if (!start) return {};
    const game::ProgressSummary summary = game::progress_summary(start->progress);
    const uint8_t last = summary.flags[7];
    // A last byte of 2 sets the whole summary aside, camera record included, and gives the same
    // result as having no start state. Another value goes through unchanged: 1 gives the summary's
    // record and a kept byte of 1.
    if (last == 2) return {};
    return {slot_record_init(summary), last};
}

// The settings are worked out once and go both into the new tick state and back to the caller, so
// a later rebuild of the camera starts from the same values.
StartedTick start_tick_state(const game::CollisionWorld* collision, game::MobyArray table, uint64_t hero_row,
                             const game::CameraStartRecord& camera, float death_height) {
    const game::CameraSettings settings = game::camera_settings_of(camera);
    return {game::tick_state_new(game::HeroSource{{}, collision}, std::move(table), hero_row, game::TickOptions{},
                                 formats::Ps2Float::from_host(death_height), kHeroSeed, settings),
            settings};
}

InstanceRefresh play_instance_refresh(const Play& play) {
    std::vector<std::optional<uint64_t>> refreshed = play.instance_map;
    // The hero's entry is emptied in the copy alone; the play state's own map still leads to his
    // moby. Without hero entities the entry stays and his placed slot is refreshed like the
    // others, so this has to be asked after the hero_meshes step.
    if (!play.hero_mesh.entities.empty() && play.hero_instance < refreshed.size()) refreshed[play.hero_instance].reset();
    return instance_refresh_start(play.game.tick.mobys, refreshed, play.instance_bindings);
}

// The early returns all lie before the first step, so a failed start has called none of them. From
// there on the order matters: the table is placed, the hero record is made from it, the steps run
// on the finished tick state, and the switches come last. The failure lines carry their own line
// break because the system prints them as they are.
std::variant<Play, StartFailure> build_play(World& w, const LevelData& level) {
    // 1, 2: the collision mesh and the hero's placed instance.
    if (!level.collision) return StartFailure{"gameplay: no collision mesh: no game tick\n"};
    const std::optional<uint64_t> hero = hero_instance(level);
    if (!hero) return StartFailure{"gameplay: no placed class-0 (Brannik) instance on this level: no game tick\n"};
    const SpawnedInstance& spawned = *level.spawn_records[*hero];
    // Slots count from 0, so with 10 class records slot 9 is the last one accepted and slot 10
    // ends the start.
    if (spawned.class_slot >= level.mobys.class_count)
        return StartFailure{fmt::format("gameplay: Brannik's class slot {} is past the level's {} class records: no "
                                        "game tick\n",
                                        spawned.class_slot, level.mobys.class_count)};

    // 3, 4: the moby table and the hero's moby in it.
    const AdoptedInstance* adopted = w.resource<AdoptedInstance>();
    const MobyTableSlot* table_slot = w.resource<MobyTableSlot>();
    // A builder in the world's slot takes the place of the standard build; both get the same four
    // arguments and report errors the same way.
    auto built = table_slot && table_slot->build
                     ? table_slot->build(level, adopted, w.resource<StartState>(), level.level)
                     : moby_table_from_level(level, adopted, w.resource<StartState>(), level.level);
    if (!built) return StartFailure{fmt::format("gameplay: moby table not built ({}): no game tick\n",
                                                built.error().alternate())};
    LevelMobyTable table = std::move(built).value();
    // The map covers the instances the build considered, so it can be shorter than the level's
    // list. A hero past its end counts as not created, the same as an empty entry.
    const std::optional<uint64_t> row =
        *hero < table.instance_map.size() ? table.instance_map[*hero] : std::optional<uint64_t>{};
    if (!row)
        return StartFailure{fmt::format(
            "gameplay: Brannik's instance {} was not created by the spawn test: no game tick\n", *hero)};
    // The table's own lookup should agree; the instance map wins.
    if (const std::optional<uint64_t> listed = moby_table_hero(table.table); listed != row)
        log_warn("gameplay", "MobyTable::hero() = {}, using moby {} (instance {})", optional_text(listed), *row, *hero);

    Play play;
    // The tick state is made with a plain pointer to this object. Keeping it on the heap behind a
    // shared pointer leaves its address unchanged when the play state is moved out of here and
    // into the world.
    play.collision = std::make_shared<const game::CollisionWorld>(game::CollisionWorld{*level.collision});
    play.adopted = AdoptedMoby{table.adopted ? 1u : 0u, table.adopted_index,
                               adopted && adopted->present != 0 ? adopted->index : 0};
    play.hero_instance = *hero;
    play.hero_anim_entry = hero_anim_entry_of(*hero, w.resource<MobyAnim>());
    play.hero_moby = *row;
    play.hero_class_slot = spawned.class_slot;
    play.hero_scale = spawned.scale;
    play.sequences = level_sequence_sets(level, spawned.class_slot);
    play.level = level.level;
    // The visit starts with the level's saved mission bytes (none saved: zeros, as the table was built).
    if (const StartState* start = w.resource<StartState>(); start && play.level < start->progress.levels.size())
        play.missions = start->progress.levels[play.level].flags_3004;
    play.class_templates = table.templates;
    play.instance_map = table.instance_map;
    play.not_created = table.not_created;

    // 4: QZ_HERO_AT moves the hero's moby before the hero record is made
    // from it; the saved record is the moby as placed.
    LevelStartSteps& steps = start_steps_of(w);
    play.game.tick.mobys = std::move(table.table);
    steps.hero_placement(w, play);
    // This copy has to be taken after the placement step and before the table is moved into the
    // new tick state below.
    play.saved_hero_moby = play.game.tick.mobys[play.hero_moby];

    // 5: the follow camera's start record; 6: the tick state, with the fixed hero seed.
    const CameraStart camera = camera_start_of(w.resource<StartState>());
    play.kept_anim_byte = camera.kept_anim_byte;
    play.hero_anim.kept_anim_byte = play.kept_anim_byte;  // the state itself comes with the hand items
    // The table leaves the tick first because the whole tick is replaced below; left inside, it
    // would be lost with the old one.
    game::MobyArray placed = std::move(play.game.tick.mobys);
    StartedTick started =
        start_tick_state(play.collision.get(), std::move(placed), *row, camera.record, level.death_height);
    play.game.tick = std::move(started.tick);
    play.camera_settings = started.camera;
    // The health goes in after the new tick is in place, since that assignment replaces the hero
    // record. Without a hero status the health from the tick's set-up stays.
    if (const HeroStatus* status = w.resource<HeroStatus>()) play.game.tick.hero.health = status->hit_points;

    // 7 to 12: hand items, seeding, cameras, joint lists, load pass, meshes.
    steps.hand_items(w, play);
    steps.game_state_seeding(w, play);
    steps.level_cameras(w, play);
    steps.joint_lists(w, play);
    steps.load_pass(w, play);
    steps.hero_meshes(w, play);
    std::fputs(hero_summary_line(hero_summary(play, level.death_height)).c_str(), stdout);
    if (play.load_pass) std::fputs(load_pass_line(*play.load_pass).c_str(), stdout);
    std::fflush(stdout);
    play.refresh = play_instance_refresh(play);

    // 13: the switches.
    if (const auto help = env_text("QZ_HUD_HELP"); help) {
        // Text that does not parse leaves the request unset, the same as no switch.
        if (const auto id = parse_hud_help(*help)) play.hud_help = HudHelpRequest{1, *id};
    }
    if (const auto hits = env_text("QZ_DEBUG_HIT"); hits) {
        std::string notes;
        play.pending_hits = hits_on_table(parse_debug_hits(*hits, play.hero_moby), play.game.tick.mobys.size(), notes);
        if (!notes.empty()) {
            // Standard output is flushed first so that the warnings on the error stream follow the
            // lines printed before them.
            std::fflush(stdout);
            std::fputs(notes.c_str(), stderr);
        }
    }
    if (const auto flags = env_text("QZ_DEBUG_HIT_FLAGS"); flags) {
        if (const auto word = parse_unsigned(trim_ws(*flags), UINT32_MAX)) play.pending_hit_flags = uint32_t(*word);
    }
    play.play_trace = play_trace_enabled() ? 1 : 0;

    // 14: the level's move codes, the cheat switches and their recognition.
    std::string cheat_line;
    const game::CheatTables cheats = level_cheat_tables(data_root(), level.level, cheat_line);
    // The cheats change the tick state itself, so they have to come after it was replaced and
    // filled by the steps.
    apply_level_cheats(play.game.tick, cheats, w.resource<StartState>());
    if (!cheat_line.empty()) {
        std::fputs(cheat_line.c_str(), stdout);
        std::fflush(stdout);
    }
    return play;
}

// The two captured values live as long as the system and carry over between runs. For generation
// 3: a run without the render state notes 3 and leaves, the next run with it builds, later runs
// return at once, and generation 4 starts the cycle again.
SystemFn level_start_system() {
    return [started = false, seen = std::optional<uint64_t>{}](World& w) mutable {
        const LevelGeneration* generation = w.resource<LevelGeneration>();
        const LevelData* level = w.resource<LevelData>();
        if (!generation || !level) return;
        // An empty optional differs from any number, so the first run with a level always counts
        // as a new generation.
        if (seen != generation->value) {
            seen = generation->value;
            started = false;
        } else if (started) {
            return;
        }
        // Leaving here keeps started false, so the next run tries again.
        if (!w.has_resource<MobyOcclusion>()) return;
        // Set before the build, so a level that fails prints its line once and is not tried again
        // until the generation changes.
        started = true;

        auto built = build_play(w, *level);
        if (auto* failure = std::get_if<StartFailure>(&built)) {
            std::fflush(stdout);
            std::fputs(failure->line.c_str(), stderr);
            std::fflush(stderr);
            return;
        }
        Play play = std::get<Play>(std::move(built));
        // The view is read from the play state's camera here, while this function still holds it;
        // the last line moves the play state away.
        w.commands().insert_resource(PlayView{play.game.tick.camera.view, 0.63f, 745472.0f});
        // 15: the hero's animation entry and the instance records of the
        // mobys, then 16: the play state goes in whole.
        hero_anim_entry_refresh(play, w.resource_mut<MobyAnim>());
        w.resource_mut<MobyOcclusion>();
        // Runs after build_play has filled the refresh record and before the play state is handed
        // over, because the step needs it by reference.
        start_steps_of(w).instance_refresh(w, play);
        w.commands().insert_resource(std::move(play));
    };
}

}  // namespace qz::engine::gameplay
