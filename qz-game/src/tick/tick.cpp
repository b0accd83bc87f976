/*
 * Runs one frame of play as a fixed sequence of numbered steps over the play state: input, the
 * moby run, the hero, items, then the camera. Values pass between steps mostly through fields of
 * the hero record and t.items, with one-shot requests taken by std::exchange so that they act
 * once. The seed is shared by reference among the steps, so their order can affect the random
 * numbers each one draws. The controlled row is worked out again after steps that can change the
 * body. tick_state_new builds the state that the first tick starts from.
 */
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/tick/tick.hpp"

#include <utility>

#include "core/src/checked.hpp"
#include "qz-game/src/cameras/follow_camera_routines.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cheats/cheat_codes.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/frame_update.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/item_routines.hpp"
#include "qz-game/src/moby_update/classes/blaster_shot.hpp"
#include "qz-game/src/moby_update/classes/chicken.hpp"
#include "qz-game/src/moby_update/classes/glove_objects.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/classes/zadazeru.hpp"
#include "qz-game/src/moby_update/classes/zevi_missile.hpp"
#include "qz-game/src/hero/tick_side.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/hero_interaction.hpp"
#include "qz-game/src/tick/level_lists.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_to_ieee;

// The objects are function-local statics, built on the first call and then shared by every caller,
// so any state they keep is common to all plays that use the defaults. Each is declared after the
// ones it is handed, and this order has to be kept when another is added.
const TickRoutines& default_tick_routines() {
    static BlasterShotSpawns shot_spawns;
    static SilentGunSounds gun_sounds;
    static GloveObjectClasses glove_objects;
    static ZeviMissileRockets zevi_rockets;
    static ZadazeruClassLauncher zadazeru;
    static MorphRayChickens morph_chickens;
    static GunItemHandlers item_handlers(shot_spawns, gun_sounds, &glove_objects, nullptr, &zevi_rockets, &zadazeru,
                                         &morph_chickens);
    static GiantMissileLauncher giant_missiles;
    static HeroCore hero(item_handlers, giant_missiles);
    static FollowCameraRoutines cameras;
    static HeroItemRoutines items(item_handlers);
    static MoveCodeCheatRoutines cheats;
    static TickStages stages(hero, cameras);
    static DroppedEngineRequests engine_requests;
    static const TickRoutines routines{&hero, &cameras, &items, &cheats, &stages, &engine_requests};
    return routines;
}

// Both conditions are needed: an active body without a moby falls back to the hero's own row.
// Callers keep the result in a local, which goes stale when a step switches the body.
uint64_t controlled_row(const TickState& tick) {
    const HeroRecord& hero = tick.hero;
    return hero.active_body != 0 && hero.body_moby ? *hero.body_moby : tick.hero_row;
}

namespace {

// Applied to camera and damage values as they enter the hero's input, the pending hit, the tick
// context and the item environment. hero_env passes the camera rows on unconverted, so the two
// forms should not be mixed up.
std::array<Ps2Float, 3> sanitised(const std::array<Ps2Float, 3>& v) {
    return {ps2_to_ieee(v[0]), ps2_to_ieee(v[1]), ps2_to_ieee(v[2])};
}

Ps2Vec sanitised(const Ps2Vec& v) { return to_ieee_lanes(v); }

std::array<Ps2Vec, 3> sanitised(const std::array<Ps2Vec, 3>& rows) {
    return {sanitised(rows[0]), sanitised(rows[1]), sanitised(rows[2])};
}

// Overrides up to, not including, the first whose slot is 2.
void apply_camera_overrides(FollowCamera& camera, const std::vector<CameraOverride>& overrides) {
    for (const CameraOverride& o : overrides) {
        // Slot 2 ends the whole list rather than being skipped: with slots 0, 2, 1 only the first
        // override is applied. Hero shakes pass through here too, so a shake on channel 2 also
        // cuts off those behind it.
        if (o.slot == 2) break;
        // The low 32 bits of the value are the float and the high 32 bits the word beside it:
        // 0x0000000A3F800000 gives 1.0 and 10.
        at(camera.params, o.slot) = {ps2_flush_zero(Ps2Float::from_bits(static_cast<uint32_t>(o.value))),
                                     static_cast<uint32_t>(o.value >> 32)};
    }
}

// The hero's camera shakes as overrides of the follow camera's channels.
std::vector<CameraOverride> shake_overrides(const std::vector<CameraShakeRequest>& shakes) {
    std::vector<CameraOverride> out;
    out.reserve(shakes.size());
    // Packs each shake the way apply_camera_overrides unpacks it. Strength 0.5 (bits 0x3F000000)
    // for 10 frames becomes 0x0000000A3F000000; the frames are widened to 64 bits first, or the
    // shift by 32 would be undefined.
    for (const CameraShakeRequest& s : shakes)
        out.push_back({uint64_t{s.strength.bits} | uint64_t{s.frames} << 32, s.channel});
    return out;
}

// The hero's board commands as records of the game state's moby command list.
std::vector<MobyCommand> board_moby_commands(const std::vector<BoardCommand>& commands) {
    // The records keep the order of the hero's commands, one for one.
    std::vector<MobyCommand> out;
    out.reserve(commands.size());
    for (const BoardCommand& c : commands) {
        if (c.kind == 3) {
            // The board moby in `extra`, the sequence in the second byte, the
            // blend in the low half of the target.
            MobyCommand m{c.kind, c.sequence_present, wrapping_cast<int32_t>(c.start_frame),
                          uint64_t{wrapping_cast<uint32_t>(c.blend)}, c.board_moby};
            m.byte2 = c.board_sequence;
            out.push_back(std::move(m));
            continue;
        }
        // The ride's commands: a track moby's state (kind 0) in the byte, the
        // flag of the race timer (kind 10) in the byte, the routine's name
        // (kind 11) as text; the value and the moby handle as they are.
        MobyCommand m{c.kind, c.kind == 0 ? wrapping_cast<uint8_t>(c.value) : c.flag, wrapping_cast<int32_t>(c.value),
                      c.handle, 0};
        m.text = c.routine;
        // For the remaining kinds that reach this point, extra keeps the 0 given above.
        if (c.kind == 6) m.extra = c.start_frame;  // the race's time request: the trick score beside the time
        out.push_back(std::move(m));
    }
    return out;
}

void fill_pending_hit(HeroRecord& hero, const MobyArray& table, TickStateServices* services, uint64_t row) {
    // No services and no damage record are treated alike: the pending hit is cleared, so an
    // earlier hit does not linger.
    const std::optional<DamageRecord> r = services ? services->damage_of(table, row) : std::nullopt;
    if (!r) {
        hero.pending_hit.reset();
        return;
    }
    // Starts from the hit already pending, if there is one, so fields not written below keep their
    // earlier values.
    PendingHit hit = hero.pending_hit.value_or(PendingHit{});
    // The source is stored even when its row turns out to lie outside the table; the tag set below
    // tells whether the details of the source were filled in.
    if (r->source_kind == 1) hit.source_moby = r->source;
    hit.knock_vector = sanitised(r->direction);
    hit.mask = wrapping_cast<uint32_t>(r->hit_kind);
    hit.damage = ps2_to_ieee(r->strength);
    hit.explicit_flag = r->direction_present;
    hit.strength = r->byte_a;
    if (r->source_kind == 1 && r->source < table.size()) {
        const MobyRecord& source = table.records[r->source];
        hit.tag = 1;
        hit.source_position = {source.position.x, source.position.y, source.position.z};
        hit.source_class = source.class_id;
        hit.source_byte = source.respawn_group;
    } else {
        // Only the tag is reset. The source position, class and byte may still hold an earlier
        // hit's values, so they mean something only while the tag is 1.
        hit.tag = 0;
    }
    hero.pending_hit = hit;
}

// The first 16 bytes of the camera view: the eye and the word after it.
Ps2Vec view_point(const CameraOutput& view) { return {view.eye[0], view.eye[1], view.eye[2], view.second[0]}; }

}  // namespace

TickOutcome game_tick(Play& play, std::optional<std::span<const uint8_t>> pad_report, const CollisionWorld& world,
                      HeroAnimServices& anim, TickHooks& hooks, GameServices& services, TickAudioHook* audio,
                      TickSoundServices& sound) {
    return game_tick_with(default_tick_routines(), play, pad_report, world, anim, hooks, services, audio, sound);
}

// The hero, camera, item and stage routines are dereferenced at once and the cheat routines in
// step 32, so those pointers must be set; engine_requests may be null.
TickOutcome game_tick_with(const TickRoutines& routines, Play& play, std::optional<std::span<const uint8_t>> pad_report,
                           const CollisionWorld& world, HeroAnimServices& anim, TickHooks& hooks,
                           GameServices& services, TickAudioHook* audio, TickSoundServices& sound) {
    HeroCoreRoutines& hero_core = *routines.hero;
    CameraRoutines& cameras = *routines.cameras;
    ItemRoutines& item_routines = *routines.items;
    TickStageRoutines& stages = *routines.stages;
    TickState& t = play.tick;
    HeroRecord& hero = t.hero;
    MobyArray& table = t.mobys;
    // May be null. Each step either tests it or passes it on as a pointer, and falls back to a
    // default or skips the work without it.
    TickStateServices* const state = hooks.state_services;

    // The events and requests class code leaves in the game state for
    // readers after the tick (the item events, the progress events and the
    // requests by kind) hold one tick's entries: the last tick's go.
    play.game.item_events.clear();
    play.game.progress_events.clear();
    play.game.kind_requests.clear();

    // 1. Pad.
    pad_update(t.pad, pad_report, t.options.mirror != 0);

    // 2. Cheat bookkeeping.
    hero.cheat_progress = t.options.cheat_progress;
    // Kind 2 means no event. Step 32 overwrites it only when the cheat step reports another kind,
    // so the last tick's event does not show again.
    t.cheat_event.kind = 2;

    // 3. Free slots.
    if (t.travel_hold == 0) moby_free_slots_recount(table, t.frame);

    // 4. Hero input block.
    hero.input.camera_vector = sanitised(t.camera.view.second);
    hero.input.anim = anim.anim_query();
    // Row 3 of the pose is the camera's position; only its x, y and z are used.
    const Ps2Vec eye_row = cameras.follow_camera_current_pose(t.camera)[3];
    hero.input.camera_position = sanitised(std::array<Ps2Float, 3>{eye_row.x, eye_row.y, eye_row.z});
    // Assigned after step 1, so the hero sees this tick's input. Button bits that step 32 adds to
    // t.pad do not reach this field.
    hero.input.pad = t.pad;

    // The moby part of the hero's collision queries, asked for afresh before
    // each run of hero steps, so that they meet the mobys where the steps
    // before left them.
    auto attach_mobys = [&](HeroTickContext& env) {
        // The holder owns the query and env.query is a plain pointer obtained from it, so the two
        // must be replaced together.
        env.query_holder = state ? state->moby_collision(table) : nullptr;
        env.query = env.query_holder ? env.query_holder->get() : nullptr;
    };
    // The environment of the hero steps; the tick view joins it in step 13.
    auto hero_env = [&](uint64_t row) {
        // Reads the play state at the moment of the call. The environment built in step 13
        // therefore has the level value changed in step 7, while the one for step 5 has the value
        // from before.
        HeroTickContext env;
        env.controlled_row = row;
        env.world = &world;
        env.pad = &t.pad;
        env.camera_rows = t.camera.view.rows;
        if (state) env.water = state->water_query();
        env.camera_z_bits = t.camera.view.second[2].bits;
        env.level_value = t.level_value;
        env.mirror = t.options.mirror;
        env.mobys = &table;
        env.rails = t.level_tables.shapes ? &t.level_tables.shapes->grind_paths : nullptr;
        env.level_index = play.game.current_level;
        attach_mobys(env);
        return env;
    };

    // 5. Forced hero states.
    if (!t.forced_states.empty()) {
        // The list is emptied before the loop, so a state added while these run waits for the next
        // tick and cannot disturb the iteration.
        const std::vector<ForcedState> forced = std::exchange(t.forced_states, {});
        // This environment has neither the animation snapshot nor the tick view, since both are
        // made only in steps 11 to 13.
        const HeroTickContext early = hero_env(controlled_row(t));
        const HeroFrameArgs step{&early, &anim, &t.seed, nullptr};
        for (const ForcedState& f : forced) hero_core.hero_set_state(play, step, f.state, f.flag);
    }

    // 6. Moby run, the hero's interaction target named for it first, the
    // level cameras' pairs copied in for the units that steer them.
    play.game.camera_pairs = level_camera_pairs(t.camera.level_cameras);
    hero_interaction_search(hero, table);
    // Both hooks are called without testing that they are set, and an empty std::function throws,
    // so the engine must supply both.
    hooks.moby_frame_hook(table, play, t.seed, t.camera.view, world, t.frame);

    // 7. Hero snapshot.
    std::optional<HeroSnapshot> snapshot;
    if (state) snapshot = state->take_hero_snapshot();
    if (snapshot) {
        item_routines.hero_snapshot_apply(*snapshot, play);
        // The flag decides, not the value, so a level value of zero can be set.
        if (snapshot->level_value_flag != 0) t.level_value = ps2_flush_zero(snapshot->level_value);
        for (const SharedTableEdit& edit : snapshot->table_edits) {
            if (edit.flag == 0) continue;
            std::vector<SharedRecord>& records = shared_table_make_mut(t.shared_records);
            // An edit beyond the end of the table is ignored; the table does not grow.
            if (edit.index < records.size()) {
                SharedRecord& r = records[edit.index];
                // Writes the value at bytes 36 to 39, lowest byte first: 0x11223344 becomes 44 33
                // 22 11.
                for (size_t k = 0; k < 4; ++k) r[36 + k] = static_cast<uint8_t>(edit.value >> (8 * k));
            }
        }
        // Grind-path radii class code changed: the hero's rail catch reads
        // the tick's own copy of the paths.
        for (const SnapshotPathChange& change : snapshot->path_changes) {
            if (change.used == 0 || !t.level_tables.shapes ||
                change.path >= t.level_tables.shapes->grind_paths.size())
                continue;
            // Other owners may hold the same shapes, so they are copied before the first change.
            // Once the copy belongs to this tick alone, further changes in the loop reuse it.
            if (t.level_tables.shapes.use_count() > 1)
                t.level_tables.shapes = std::make_shared<formats::LevelShapes>(*t.level_tables.shapes);
            // The shapes are held through a pointer to const, hence the cast. It must stay after
            // the copy above, or the write would show up in the other owners' shapes.
            auto& own = const_cast<formats::LevelShapes&>(*t.level_tables.shapes);
            own.grind_paths[change.path].header[3] = change.radius.bits;
        }
    }

    // 8. Camera overrides.
    if (state) {
        apply_camera_overrides(t.camera, state->take_camera_overrides());
        hero.flow_word = state->flow_mode();
    } else {
        // Without services the word is 0 rather than last tick's value; step 20 and the cheat
        // inputs both read it.
        hero.flow_word = 0;
    }

    // 9. First camera commands.
    const uint64_t c = controlled_row(t);
    std::vector<CameraCommand> commands;
    // The list is kept after the camera has used it, because step 16 goes through it again for the
    // hero state changes.
    if (state) commands = state->take_camera_commands();
    cameras.follow_camera_apply_commands(t.camera, commands, CameraContext{1, c, &t.pad, &world, nullptr, &t.hero});

    // 10. Hero damage block.
    fill_pending_hit(hero, table, state, c);

    // 11. Animation snapshot.
    std::shared_ptr<const MobyAnimSnapshot> anim_snapshot;
    if (state) anim_snapshot = state->anim_snapshot(table);

    // 12. Tick context.
    TickContext context = stages.tick_context_new(table, c);
    context.shared_records = t.shared_records;
    bool special_classes = false;
    // One scan of the table decides whether the candidate search is needed, so levels without
    // these two classes skip it and leave context.special as it was created.
    for (const MobyRecord& m : table.records) special_classes = special_classes || m.class_id == 758 || m.class_id == 803;
    if (special_classes) {
        std::optional<std::vector<uint64_t>> candidates;
        if (state) candidates = state->active_mobys_near(table, view_point(t.camera.view));
        // Only an absent answer falls back to the live rows. An empty list from the services
        // stands, and then no special records are gathered.
        if (!candidates) candidates = stages.live_rows_prefix(table);
        std::shared_ptr<const SharedLevelRecord> level_record;
        if (state) level_record = state->shared_level_record();
        // Rows that give no record are passed over, so positions in context.special are not table
        // rows.
        for (uint64_t row : *candidates)
            if (auto r = stages.special_class_record(table, row, level_record.get())) context.special.push_back(*r);
    }
    context.camera_eye = sanitised(t.camera.view.eye);
    // The two values are taken in reverse order: component 2 comes first, then component 1.
    context.camera_values = {ps2_to_ieee(t.camera.view.second[2]), ps2_to_ieee(t.camera.view.second[1])};
    for (uint64_t row : stages.tick_targets(play, state))
        if (auto r = stages.target_record(table, row)) context.targets.push_back(*r);
    // A reference to a row outside the table counts as none, and context.reference keeps what
    // tick_context_new gave it.
    if (hero.reference.tag == 1 && hero.reference.row < table.size()) {
        const MobyRecord& m = table.records[hero.reference.row];
        context.reference = {1, hero.reference.row, {m.position.x, m.position.y, m.position.z}, m.class_id,
                             m.rotation.z.bits};
    }
    // Gathered before level_lists_gather runs below, because the track record is built from it.
    if (state && hero.held_flag != 0) context.held = state->held_moby_record(table, hero.held_row);
    context.path_index = hero.fence_path_id;
    // Id 0 stands for no path here, although level_path_list does copy the path at index 0.
    if (hero.fence_path_id != 0 && state) context.path = state->path_copy(hero.fence_path_id);
    if (hero.second_reference.tag == 1 && hero.second_reference.row < table.size()) {
        // Copied anew each tick so that the position follows the moby. When the reference is not
        // usable, the last position stays.
        const Ps2Vec& p = table.records[hero.second_reference.row].position;
        hero.followed_position = {p.x, p.y, p.z};
    }
    // The level's lists for the Vivavezev, the grinds and the hoverboard.
    level_lists_gather(context, state);

    // 13. Environments.
    const TickView view(context);
    // The environment, context and view are locals linked by pointers, so they have to live until
    // the last hero step of this call.
    HeroTickContext env = hero_env(c);
    env.snapshot = anim_snapshot;
    env.view = &view;
    const HeroFrameArgs step{&env, &anim, &t.seed, nullptr};

    ItemEnv item_env;
    item_env.camera_eye = sanitised(t.camera.view.eye);
    item_env.camera_rows = sanitised(t.camera.view.rows);
    // The hero's own row, not the controlled one, so it stays the same while a body is active.
    item_env.hero_row = t.hero_row;
    item_env.model = t.item_model ? &*t.item_model : nullptr;
    item_env.pad = &t.pad;
    item_env.world = &world;
    // The follow camera's output is part of every tick, so its position and
    // all three rows are always valid here.
    item_env.camera_present = true;
    item_env.camera_row_c_present = true;

    // Predicts whether step 14 or 15 may run a reset that calls item_callback: a waiting body
    // switch, or an override of kind 5 in the snapshot. The target rows are gathered only in that
    // case.
    bool reset_will_run = hero.body_switch.has_value();
    if (snapshot)
        for (const HeroOverride& o : snapshot->overrides) reset_will_run = reset_will_run || o.kind == 5;
    ItemResyncData resync{&play, &t.items, &table, &services, item_env, t.frame};
    // An item target of -2 also means that no rows are needed, and the list stays empty.
    resync.env.target_rows = reset_will_run && hero.item_target != -2 ? stages.tick_targets(play, state)
                                                                       : std::vector<uint64_t>{};
    // Captures locals by reference, so it must not be kept beyond this call. Each use works on a
    // fresh copy of resync and puts in the hero, animation services and seed it was called with,
    // leaving the prepared data unchanged.
    const ItemCallback item_callback = [&item_routines, &resync](HeroRecord& h, HeroAnimServices& a, uint32_t& s) {
        ItemResyncData data = resync;
        data.hero = &h;
        data.anim = &a;
        data.seed = &s;
        item_routines.item_resync(data);
    };

    // 14. Pending hero reset.
    if (const std::optional<BodySwitchRequest> request = std::exchange(hero.body_switch, std::nullopt))
        hero_core.hero_reset(play, step, request->body_switch_body, request->body_switch_state, *request,
                             &item_callback);

    // 15. Override slots.
    if (snapshot) stages.hero_overrides_apply(*snapshot, play, step, &item_callback);

    // 16. Camera state commands.
    for (const CameraCommand& command : commands)
        if (command.kind == 7) hero_core.hero_set_state(play, step, command.u32_at(4), command.option);

    // 17. Hero moby edits.
    if (!hero.moby_commands.empty()) {
        hero_core.hero_moby_commands_apply(play, table, t.hero_row, services, t.frame);
        // The commands may have changed the body. If the row moved, the pending hit read in step
        // 10 belongs to another moby and is read again for the new one.
        const uint64_t now = controlled_row(t);
        if (now != c) fill_pending_hit(hero, table, state, now);
    }

    // 18. Item words to the hero.
    hero.current_item_id = t.items.selected;
    // Paired with step 21, which copies the word back when the frame update has changed it;
    // leaving out either half would lose requests in one direction.
    hero.requested_item = t.items.requested;

    // 19. Hero frame update, over the mobys as steps 14 to 17 left them.
    const uint64_t c2 = controlled_row(t);
    // Replaces the query made in step 13, which would still show the mobys where they were before
    // steps 14 to 17.
    attach_mobys(env);
    const HeroFrameResult result = hero_core.hero_frame_update(play, table[c2], env, anim, t.seed, sound);

    // 20. HUD projection.
    if (state && hero.active_body == 0 && hero.state != 50 && hero.flow_word == 0)
        state->set_hud_projection_factor(Ps2Float::from_host(0.63f));

    // 21. Item word back.
    if (hero.requested_item != t.items.requested) t.items.requested = hero.requested_item;

    // 22. Hero effects.
    if (!hero.engine_events.empty()) {
        // The returned rows are the mobys this call changed in the table, and the services are
        // told about each of them.
        const std::vector<uint64_t> moved =
            hero_core.hero_effect_spawns(play, table, c2, services, sound, t.seed, t.frame);
        if (state)
            for (uint64_t row : moved) state->refresh_moby(table, row);
    }

    // 23. Held moby transform.
    if ((std::exchange(hero.transform_ready, 0u) & 1) != 0 && hero.held_flag != 0 && hero.held_row < table.size()) {
        // The ready flag has been cleared by now whether or not something is held, so an old
        // transform is not applied on a later tick.
        MobyRecord& held = at(table.records, hero.held_row);
        held.position = hero.held_position;
        // The matrix is stored as three rows of four: row 1 fills elements 4 to 7 and row 2
        // elements 8 to 11.
        for (size_t row = 0; row < 3; ++row) {
            const Ps2Vec& r = hero.held_rows[row];
            held.matrix[4 * row + 0] = r.x;
            held.matrix[4 * row + 1] = r.y;
            held.matrix[4 * row + 2] = r.z;
            held.matrix[4 * row + 3] = r.w;
        }
    }

    // 24. Hoverboard.
    item_routines.hoverboard_step(play);

    // The hero's requests to the engine, handed on; the next tick starts a new list.
    const std::vector<EngineRequest> engine_requests = std::exchange(hero.equipment.engine_requests, {});
    // The handler is called every time this point is reached, with an empty list too.
    if (routines.engine_requests) routines.engine_requests->handle_engine_requests(engine_requests);

    // 25. Moby commands.
    std::vector<MobyCommand> moby_commands = board_moby_commands(std::exchange(hero.board_commands, {}));
    // The hero's list has already been emptied above, so without services the commands are dropped
    // rather than kept for a later tick.
    if (state && !moby_commands.empty()) state->queue_moby_commands(std::move(moby_commands));

    // 26. Hero camera overrides.
    apply_camera_overrides(t.camera, shake_overrides(std::exchange(hero.camera_shake_requests, {})));

    // 27. Hero moby.
    bool hero_moby_updated = false;
    // Result 1, an invalid position, only drops the pending hit: the moby's damage slot and
    // animation fields stay as they are. Results 0 and 2 also reset the slot, and 0 alone copies
    // the animation and opens step 32.
    if (result.kind == 1) {
        hero.pending_hit.reset();
    } else {
        MobyRecord& moby = table[c2];
        moby.damage_slot = 255;
        hero.pending_hit.reset();
        if (result.kind == 0) {
            // Asked for again, because the answer from step 4 dates from before the frame update.
            const HeroAnimQuery q = anim.anim_query();
            moby.anim.phase = q.phase;
            moby.anim.current_sequence = q.active_seq;
            moby.anim.current_frame = q.from_frame;
            moby.anim.target_sequence = q.target_seq;
            moby.anim.next_frame = q.to_frame;
            // Must follow the writes above, so that the services see the new animation fields.
            if (state) state->refresh_moby(table, c2);
            hero_moby_updated = true;
        }
    }

    // 28. Body.
    if (hero.active_body != 0 || !hero.moby_commands.empty()) {
        hero_core.hero_body_tick(play, table, t.hero_row, anim, services, sound, t.seed, t.frame);
        // Tests the body again after the call: with none active any more, the hero's row is not
        // refreshed here.
        if (state && hero.active_body != 0) state->refresh_moby(table, t.hero_row);
    }

    // 29. Item selection.
    if (std::exchange(hero.select_flag, uint8_t{0}) != 0 && t.item_model)
        item_routines.item_select(play, t.items, t.seed, item_env);
    // The flag is cleared even without an item model, so the request is then lost. Unlike the
    // first flag, only the exact value 1 counts.
    if (std::exchange(hero.second_select_flag, uint8_t{0}) == 1 && t.item_model) {
        // The block is lifted just for the selection and set to 1 afterwards, whatever it was
        // before.
        hero.attack_block = 0;
        item_routines.item_select(play, t.items, t.seed, item_env);
        hero.attack_block = 1;
        // Written after item_select so that it replaces whatever request the selection left. Step
        // 18 hands the word to the hero on the next tick.
        t.items.requested = 36;
    }

    // 30. Hero sounds.
    for (const BodySound& s : std::exchange(hero.body_sounds, {}))
        sound.sound_play_for_moby(table[t.hero_row], s.sound, s.argument, t.seed);

    // 31. Hero spawns.
    if (!hero.moby_requests.empty()) hero_core.hero_flush_moby_requests(play, table, t.hero_row, services);

    // 32. Items, weapons and gadgets.
    if (hero_moby_updated && hero.active_body == 0) {
        // Declared outside the model block because hero_item_step below uses the same snapshot. It
        // stays null without an item model or when nobody asked for one.
        std::shared_ptr<const MobyAnimSnapshot> item_snapshot;
        if (t.item_model) {
            // A copy, so that the target rows and snapshot set here do not leak into the shared
            // item_env.
            ItemEnv step_env = item_env;
            if (hero.item_target != -2) step_env.target_rows = stages.tick_targets(play, state);
            // The comet strike marks its flight in the held model's mode byte.
            const bool comet_out = hero.held_item && hero.held_item->held_item_mode == 10;
            // The snapshot from step 11 is older than the animation fields written in step 27, so
            // a new one is taken, but only when an item asks for it or the comet is out.
            if (state && (hero.item_snapshot != 0 || comet_out)) item_snapshot = state->anim_snapshot(table);
            step_env.snapshot = item_snapshot.get();
            item_routines.items_step(play, t.items, table, anim, t.seed, step_env, services);
            // The bits are added to the pad itself and cleared in the hero record, so later
            // readers of t.pad in this tick see them and they are added only once.
            t.pad.pressed |= std::exchange(hero.injected_buttons, 0u);
            // Buttons a put-away item asks to count as let go this tick.
            t.pad.released |= std::exchange(hero.equipment.dora.pad_release_bits, uint16_t{0});
        }
        // The hero's item step runs every tick, with or without an item
        // model: its requests are one-shot, and the Vivavezev's state is
        // tidied once it is put away.
        {
            // Another copy: the snapshot and the collision query are replaced for this step alone,
            // and the query is made anew because items_step may have moved mobys.
            HeroTickContext request_env = env;
            request_env.snapshot = item_snapshot;
            attach_mobys(request_env);
            const HeroFrameArgs request_step{&request_env, &anim, &t.seed, nullptr};
            hero_core.hero_item_step(play, request_step, t.item_model ? &*t.item_model : nullptr);
        }
        if (t.item_model) item_routines.gadget_step(play, table[t.hero_row], sound, t.seed);
        if (state && hero.fade_active != 0) {
            // The level is read, changed by the hero step through a reference and written back;
            // the services keep it between ticks.
            Ps2Float level = state->fade_level();
            hero_core.hero_fade_step(hero, level);
            state->set_fade_level(level);
        }
        hero_switch_pulse_step(hero, table[t.hero_row]);
        hero_switch_pulse_follow(hero);
        hero_core.hero_scale_step(play);
        // Uses the snapshot taken in step 11, not the newer item_snapshot from above.
        item_routines.item_step(play, table[t.hero_row], anim, world, anim_snapshot.get(), sound, t.seed);
        CheatInputs inputs;
        // Gathered after the hero and item steps, so the cheat step sees the state this tick ends
        // with rather than the one it began with.
        inputs.hero_words = {hero.state, hero.button_word, wrapping_cast<uint32_t>(hero.health), hero.flow_word,
                             hero.active_body};
        inputs.cheat_flag = t.options.cheat_flag != 0;
        inputs.event_word = wrapping_cast<uint32_t>(hero.state_frames);
        inputs.phase = hero.state_kind;
        inputs.state = hero.state;
        inputs.sub_state = hero.jump_mode;
        inputs.further = wrapping_cast<uint8_t>(hero.wrench_combo_step);
        // The cheat step works on a copy. Its changes reach the options and the hero only together
        // with an event; with kind 2 the copy is discarded.
        std::array<uint8_t, 12> progress = t.options.cheat_progress;
        const CheatEvent event =
            routines.cheats->cheat_step(hero.cheat, t.options.cheats_enabled, inputs, *t.cheats, progress);
        if (event.kind != 2) {
            t.options.cheat_progress = progress;
            hero.cheat_progress = progress;
            t.cheat_event = event;
        }
    } else if (hero.active_body != 0) {
        // Inside a body the pulse moves here as well as in the body's frame
        // update: two steps a tick.
        hero_switch_pulse_step(hero, table[t.hero_row]);
        hero_switch_pulse_follow(hero);
    }

    // 33. Second camera commands.
    std::vector<CameraCommand> second;
    // A second collection in the same tick, so that commands raised since step 9 reach the camera
    // before its stage runs in step 36.
    if (state) second = state->take_camera_commands();
    // Put at the front so that the reset comes before the other commands. The request flag is
    // cleared even when it is the only entry.
    if (std::exchange(hero.camera_reset_request, uint8_t{0}) != 0) second.insert(second.begin(), CameraCommand{.kind = 6});
    if (!second.empty())
        cameras.follow_camera_apply_commands(t.camera, second, CameraContext{1, c2, &t.pad, &world, nullptr, &t.hero});

    // 34. Hero effects hook.
    hooks.hero_fx_hook(play, t.camera.view, t.seed, t.frame);

    // 35. Travel hold.
    if (t.travel_hold != 0) {
        // A held tick skips the camera stage, so the audio hook and the outcome get the view as it
        // stands, and the cut is reported as 0. The frame still counts, because the normal path
        // below is not reached.
        if (audio) audio->tick_audio(table, hero, t.camera.view, t.seed, t.frame);
        t.frame = strict_add(t.frame, uint64_t{1});
        return {result.kind, result.value, t.camera.view, 0};
    }

    // 36. Camera stage.
    const CameraStageResult stage = stages.camera_stage(play, state, c2, world);

    // 37. Audio hook.
    if (audio) audio->tick_audio(table, hero, stage.view, t.seed, t.frame);

    // 38. Frame counter.
    t.frame = strict_add(t.frame, uint64_t{1});

    // 39. Outcome.
    return {result.kind, result.value, stage.view, static_cast<uint8_t>(t.camera.cut_word != stage.remembered_cut)};
}

TickState tick_state_new(const HeroSource& source, MobyArray table, uint64_t hero_row, const TickOptions& options,
                         Ps2Float level_value, uint32_t seed, const CameraSettings& camera) {
    // Moves the table on, so the caller's argument is consumed only once.
    return tick_state_new_with(default_tick_routines(), source, std::move(table), hero_row, options, level_value,
                               seed, camera);
}

TickState tick_state_new_with(const TickRoutines& routines, const HeroSource& source, MobyArray table,
                              uint64_t hero_row, const TickOptions& options, Ps2Float level_value, uint32_t seed,
                              const CameraSettings& camera) {
    TickState t;
    // Must come before the table is moved into the state below, as it reads the hero's moby from
    // it. hero_row has to be a valid row, and the seed is passed in before it is stored.
    t.hero = routines.hero->hero_init_from_moby(table[hero_row], source, seed);
    t.seed = seed;
    CameraContext creation{};
    // Tag 0 marks the creation context; the ticks pass 1. No moby row is given here, only the
    // hero.
    creation.tag = 0;
    // Points into the state being built, so the hero must be filled in first, and the pointer is
    // meant for this call alone.
    creation.hero = &t.hero;
    t.camera = routines.cameras->follow_camera_new(creation, camera);
    // Kept beside the camera because the camera may be rebuilt later with the same settings.
    t.camera_settings = camera;
    t.mobys = std::move(table);
    t.hero_row = hero_row;
    t.options = options;
    // Flushed in the same way as the level value that arrives with a snapshot in step 7, so both
    // sources give the same form.
    t.level_value = ps2_flush_zero(level_value);
    return t;
}

}  // namespace qz::game
