/*
 * Stands in for what the game tick calls, so a test can check which calls came, in what order and
 * with which values. The fakes write to one shared log, then return scripted fields, make a small
 * visible change, or pass the call to a real hero core when its routine bit is set. The state
 * services are the exception in kind: they read and change the play's own game state, and their
 * spawns and despawns really alter the table. The rig ties the fakes together, clears the log
 * before each tick and leaves it readable afterwards.
 */
#include "qz-game/tests/support/tick_fakes.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <utility>

#include "qz-game/src/game_state/moby_snapshot.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {

// ---- Hero core

HeroRecord RecordingHeroCore::hero_init_from_moby(MobyRecord& hero_moby, const HeroSource& source, uint32_t& seed) {
    // The call is logged before the choice between real core and fake, so the log has the same
    // shape either way and shows the seed as it was on entry.
    note("hero.init", hero_moby.slot_index, seed);
    if (passes(hero_routine::kInit)) return real->hero_init_from_moby(hero_moby, source, seed);
    // The fake hero takes just the position and rotation from the moby; its other fields keep
    // their defaults and the seed is not drawn from.
    HeroRecord hero;
    hero.position = hero_moby.position;
    hero.rotation = hero_moby.rotation;
    return hero;
}

HeroFrameResult RecordingHeroCore::hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickContext& ctx,
                                                     HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) {
    note("hero.frame_update", controlled.slot_index, ctx.controlled_row, ctx.view != nullptr);
    // Both test callbacks run whether the real core or the fake answers, the first before any
    // change and the second after the last one.
    if (before_frame_update) before_frame_update(play, ctx);
    HeroFrameResult answer = result;
    if (passes(hero_routine::kFrameUpdate)) {
        answer = real->hero_frame_update(play, controlled, ctx, anim, seed, sound);
    } else {
        // These records are filled on the fake's path alone; when the real core runs the frame
        // update they keep their earlier values.
        camera_z_bits = ctx.camera_z_bits;
        last_pending_hit = play.tick.hero.pending_hit;
        items_seen = {play.tick.hero.current_item_id, play.tick.hero.requested_item};
        // Written after items_seen is taken, so items_seen shows what the tick brought in and not
        // the fake's own request.
        if (request_item) play.tick.hero.requested_item = *request_item;
    }
    if (after_frame_update) after_frame_update(play);
    return answer;
}

bool RecordingHeroCore::hero_set_state(Play& play, const HeroFrameArgs& args, uint32_t state, uint8_t flag) {
    // The context pointer is tested before its view is read, so arguments without a context log
    // false.
    note("hero.set_state", state, flag, args.context != nullptr && args.context->view != nullptr);
    if (before_set_state) before_set_state(play, state);
    if (passes(hero_routine::kSetState)) return real->hero_set_state(play, args, state, flag);
    // Reports success without touching the hero's state; a test that needs the state to change
    // must name kSetState or change it in before_set_state.
    return true;
}

bool RecordingHeroCore::hero_reset(Play& play, const HeroFrameArgs& args, uint8_t body, uint32_t state,
                                   const BodySwitchRequest& request, const ItemCallback* item_callback) {
    note("hero.reset", body, state, request.body_switch_moby, request.body_switch_anim.phase,
            request.body_switch_anim.hold, request.body_switch_class);
    if (passes(hero_routine::kReset)) return real->hero_reset(play, args, body, state, request, item_callback);
    // The callback still runs in the fake, so item work the caller attached to the reset takes
    // place although body and state stay as they were. A null callback is skipped.
    if (item_callback) (*item_callback)(play.tick.hero, args.anim(), args.rng());
    return true;
}

void RecordingHeroCore::hero_set_transform(Play& play, const HeroFrameArgs& args, const Ps2Vec& position,
                                           const Ps2Vec& rotation, uint32_t state, uint32_t flag) {
    note("hero.set_transform", position, rotation, state, flag);
    // Without its bit this call leaves no trace but the log line: the hero stays where it was. The
    // same holds for the animation start, the body's end, the body tick and the scale step.
    if (passes(hero_routine::kSetTransform)) real->hero_set_transform(play, args, position, rotation, state, flag);
}

void RecordingHeroCore::hero_start_anim(Play& play, HeroAnimServices& anim, uint32_t& seed, uint32_t sequence,
                                        uint8_t blend, int32_t start_frame) {
    note("hero.start_anim", sequence, blend, start_frame);
    if (passes(hero_routine::kStartAnim)) real->hero_start_anim(play, anim, seed, sequence, blend, start_frame);
}

void RecordingHeroCore::hero_end_body(Play& play, const HeroFrameArgs& args, uint32_t reason) {
    note("hero.end_body", reason);
    if (passes(hero_routine::kEndBody)) real->hero_end_body(play, args, reason);
}

void RecordingHeroCore::hero_moby_commands_apply(Play& play, MobyArray& table, uint64_t hero_row,
                                                 GameServices& services, uint64_t frame) {
    note("hero.moby_commands", hero_row, frame);
    if (passes(hero_routine::kMobyCommands)) return real->hero_moby_commands_apply(play, table, hero_row, services, frame);
    // Emptying the list mimics a step that has consumed it. With clear_edits off the commands stay
    // in the hero record for a test to inspect.
    if (clear_edits) play.tick.hero.moby_commands.clear();
}

std::vector<uint64_t> RecordingHeroCore::hero_effect_spawns(Play& play, MobyArray& table, uint64_t controlled_row,
                                                            GameServices& services, TickSoundServices& sound,
                                                            uint32_t& seed, uint64_t frame) {
    note("hero.effect_spawns", controlled_row, frame);
    if (passes(hero_routine::kEffectSpawns))
        return real->hero_effect_spawns(play, table, controlled_row, services, sound, seed, frame);
    // The events are dropped as if consumed, and the same scripted rows are returned on each call
    // until the test changes them.
    play.tick.hero.engine_events.clear();
    return fx_rows;
}

void RecordingHeroCore::hero_body_tick(Play& play, MobyArray& table, uint64_t hero_row, HeroAnimServices& anim,
                                       GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                       uint64_t frame) {
    note("hero.body_tick", hero_row, frame);
    if (passes(hero_routine::kBodyTick)) real->hero_body_tick(play, table, hero_row, anim, services, sound, seed, frame);
}

void RecordingHeroCore::hero_flush_moby_requests(Play& play, MobyArray& table, uint64_t hero_row,
                                                 GameServices& services) {
    note("hero.moby_requests", hero_row);
    if (passes(hero_routine::kMobyRequests)) return real->hero_flush_moby_requests(play, table, hero_row, services);
    play.tick.hero.moby_requests.clear();
}

void RecordingHeroCore::hero_item_step(Play& play, const HeroFrameArgs& args, const ItemModel* model) {
    note("hero.item_step", args.context != nullptr && args.context->snapshot != nullptr);
    if (passes(hero_routine::kItemStep)) return real->hero_item_step(play, args, model);
    play.tick.hero.item_requests = {};
}

void RecordingHeroCore::hero_scale_step(Play& play) {
    note("hero.scale_step");
    if (passes(hero_routine::kScaleStep)) real->hero_scale_step(play);
}

void RecordingHeroCore::hero_fade_step(HeroRecord& hero, Ps2Float& level) {
    note("hero.fade_step", level);
    if (passes(hero_routine::kFadeStep)) return real->hero_fade_step(hero, level);
    // Adds a quarter per call with no upper limit here: a level of 0 reaches 1.0 after four calls.
    // The log line above holds the level before the step.
    level = ps2_add(level, Ps2Float::from_host(0.25f));
}

// ---- Cameras

FollowCamera RecordingCameras::follow_camera_new(const CameraContext&, const CameraSettings& settings) {
    log.add("camera.new");
    last_settings = settings;
    return FollowCamera{};
}

std::array<Ps2Vec, 4> RecordingCameras::follow_camera_current_pose(const FollowCamera& camera) {
    log.add("camera.view");
    const CameraOutput& v = camera.view;
    // The three rotation rows come first, then the eye as a point with its fourth component set to
    // one.
    return {v.rows[0], v.rows[1], v.rows[2], Ps2Vec{v.eye[0], v.eye[1], v.eye[2], formats::ps2::kOne}};
}

void RecordingCameras::follow_camera_apply_commands(FollowCamera&, const std::vector<CameraCommand>& commands,
                                                    const CameraContext& env) {
    std::string kinds;
    // Kinds are joined in list order with no separator: kinds 3, 1 and 4 log as "314", and an
    // empty list logs an empty string.
    for (const CameraCommand& c : commands) kinds += std::to_string(c.kind);
    log.add("camera.apply", kinds, env.controlled_row);
}

CameraOutput RecordingCameras::follow_camera_step(FollowCamera& camera, const CameraContext& env) {
    log.add("camera.step");
    step_env = env;
    // Kept as a bool of its own, so a test can check for the snapshot after the tick without
    // following the pointer in the copied context.
    step_snapshot = env.snapshot != nullptr;
    // Runs before the view is returned, so a view the callback writes into the camera is this
    // step's answer.
    if (on_step) on_step(camera);
    return camera.view;
}

// ---- Items

void RecordingItems::hero_snapshot_apply(const HeroSnapshot&, Play&) { log.add("items.snapshot_apply"); }
void RecordingItems::hoverboard_step(Play& play) {
    log.add("items.hoverboard");
    if (on_hoverboard) on_hoverboard(play);
}
void RecordingItems::item_select(Play& play, ItemSelection&, uint32_t&, const ItemEnv&) {
    log.add("items.select", play.tick.hero.attack_block);
}
void RecordingItems::items_step(Play& play, ItemSelection&, MobyArray&, HeroAnimServices&, uint32_t&,
                                const ItemEnv& env, GameServices&) {
    // The bits are added to those already waiting, never cleared here; with release_bits 0 the
    // word is unchanged.
    play.tick.hero.equipment.dora.pad_release_bits |= release_bits;
    // 99 marks a missing target list, which keeps it apart from a list that is present but empty,
    // logged as 0.
    log.add("items.step", env.target_rows.has_value() ? env.target_rows->size() : 99, env.snapshot != nullptr);
}
void RecordingItems::gadget_step(Play&, MobyRecord& hero_moby, TickSoundServices&, uint32_t&) {
    log.add("items.gadget", hero_moby.slot_index);
}
void RecordingItems::item_step(Play&, MobyRecord& hero_moby, HeroAnimServices&, const CollisionWorld&,
                               const MobyAnimSnapshot* snapshot, TickSoundServices&, uint32_t&) {
    log.add("items.item_step", hero_moby.slot_index, snapshot != nullptr);
}
void RecordingItems::item_resync(const ItemResyncData& data) {
    log.add("items.resync", data.env.target_rows ? data.env.target_rows->size() : 99);
    // The whole hand-over is kept, and a later resync replaces it.
    last_resync = data;
}

// ---- Cheats

CheatEvent RecordingCheats::cheat_step(CheatRecord&, uint8_t enabled, const CheatInputs& inputs,
                                       const std::vector<CheatEntry>&, std::array<uint8_t, 12>& progress) {
    log.add("cheats.step", enabled, inputs.hero_words[0], inputs.cheat_flag);
    // The array belongs to the caller, so the count shows whether it is carried from one tick to
    // the next. An answer of kind 2 leaves it alone; otherwise the byte goes up by one and wraps
    // from 255 to 0.
    if (answer.kind != 2) progress[0] = static_cast<uint8_t>(progress[0] + 1);
    return answer;
}

// ---- Stages

TickContext RecordingStages::tick_context_new(const MobyArray&, uint64_t controlled_row) {
    log.add("stages.context", controlled_row);
    return TickContext{};
}

std::optional<SpecialClassRecord> RecordingStages::special_class_record(const MobyArray& table, uint64_t row,
                                                                        const SharedLevelRecord* level_record) {
    log.add("stages.special", row, level_record != nullptr);
    // The range test comes first, so a row past the end gives no record instead of being read.
    // Classes 758 and 803 alone get one.
    if (row >= table.size() || (table.records[row].class_id != 758 && table.records[row].class_id != 803))
        return std::nullopt;
    SpecialClassRecord r;
    r.row = row;
    r.class_id = table.records[row].class_id;
    return r;
}

std::optional<TargetRecord> RecordingStages::target_record(const MobyArray&, uint64_t row) {
    log.add("stages.target", row);
    // Answers for whatever row is asked, without looking at the table; only the row number is
    // filled in.
    TargetRecord r;
    r.row = row;
    return r;
}

std::vector<uint64_t> RecordingStages::live_rows_prefix(const MobyArray& table) {
    log.add("stages.live_rows");
    std::vector<uint64_t> rows;
    // Stops at the first free slot and does not skip it: with slots live, live, free, live the
    // result is rows 0 and 1.
    for (uint64_t i = 0; i < table.size() && table.records[i].state != moby_state::kFree; ++i) rows.push_back(i);
    return rows;
}

std::vector<uint64_t> RecordingStages::tick_targets(const Play&, TickStateServices* services) {
    log.add("stages.targets", services != nullptr);
    return targets;
}

void RecordingStages::hero_overrides_apply(const HeroSnapshot& snapshot, Play&, const HeroFrameArgs&,
                                           const ItemCallback*) {
    // The first override's kind is logged, but no override is applied to the play state.
    log.add("stages.overrides", snapshot.overrides[0].kind);
}

CameraStageResult RecordingStages::camera_stage(Play& play, TickStateServices* services, uint64_t controlled_row,
                                                const CollisionWorld&) {
    log.add("stages.camera", services != nullptr, controlled_row);
    // Taken before a possible cut, so the caller can compare: on frame 99 the returned word is one
    // behind the camera's, on frame 98 they are equal.
    const uint32_t before = play.tick.camera.cut_word;
    // The camera of the synthetic level cuts every 100th frame.
    if (play.tick.frame % 100 == 99) play.tick.camera.cut_word += 1;
    // The eye slides half a unit along x per call, so successive ticks have different views; ten
    // calls move it by 5.
    play.tick.camera.view.eye[0] = ps2_add(play.tick.camera.view.eye[0], Ps2Float::from_host(0.5f));
    return {play.tick.camera.view, before};
}

void RecordingAudioHook::tick_audio(const MobyArray&, const HeroRecord&, const CameraOutput&, uint32_t,
                                    uint64_t frame) {
    log.add("audio.tick", frame);
}

// ---- State services

std::shared_ptr<const HeldMobyQueryContext> RecordingStateServices::moby_collision(const MobyArray& table) {
    note("state.moby_collision");
    // Without class data there is nothing to build collision from, so the tick gets no moby part.
    if (!classes) return nullptr;
    return std::make_shared<const HeldMobyQueryContext>(std::make_unique<MobyTableCollisionSource>(table, *classes, game),
                                                        game);
}
std::shared_ptr<const MobyAnimSnapshot> RecordingStateServices::anim_snapshot(const MobyArray& table) {
    note("state.anim_snapshot");
    return std::make_shared<const MobyAnimSnapshot>(moby_anim_snapshot(table, game));
}
void RecordingStateServices::refresh_moby(MobyArray&, uint64_t slot) { note("state.refresh", slot); }
void RecordingStateServices::submit_damage(MobyArray&, uint64_t slot, const HitTemplate& hit) {
    note("state.submit_damage", slot);
    // Hits are collected in call order and not applied, so the struck moby in the table is
    // unchanged.
    hits.emplace_back(slot, hit);
}
std::shared_ptr<const WaterQuery> RecordingStateServices::water_query() {
    note("state.water");
    return std::make_shared<const FlatWater>();  // no surface
}
std::optional<DamageRecord> RecordingStateServices::damage_of(const MobyArray&, uint64_t slot) {
    note("state.damage_of", slot);
    return damage;
}
std::optional<HeroSnapshot> RecordingStateServices::take_hero_snapshot() {
    note("state.take_snapshot");
    // The exchange leaves the field empty, so a snapshot is delivered once and later calls give
    // nothing until the test sets another.
    return std::exchange(snapshot, std::nullopt);
}
std::optional<PathPoints> RecordingStateServices::path_copy(uint64_t index) {
    note("state.path", index);
    if (index >= game.path_table.size()) return std::nullopt;
    return game.path_table[index];
}
std::vector<CameraOverride> RecordingStateServices::take_camera_overrides() {
    note("state.take_overrides");
    // Takes the game state's whole list and leaves it empty, so an override is not handed out
    // twice.
    return std::exchange(game.camera_overrides, {});
}
std::vector<CameraCommand> RecordingStateServices::take_camera_commands() {
    note("state.take_commands");
    // Each call uses up one scripted list: with two lists set, the first call gets the first, the
    // second call the second, and the third call an empty one. An empty inner list scripts a call
    // without commands.
    if (commands.empty()) return {};
    std::vector<CameraCommand> first = std::move(commands.front());
    commands.erase(commands.begin());
    return first;
}
std::optional<std::vector<uint64_t>> RecordingStateServices::active_mobys_near(const MobyArray&,
                                                                               const Ps2Vec& position) {
    near_position = position;
    note("state.near");
    // An unset answer stays distinct from an empty list, so a test can script both "no answer" and
    // "nobody near".
    return near;
}
std::shared_ptr<const SharedLevelRecord> RecordingStateServices::shared_level_record() {
    note("state.level_record");
    return game.shared_level_record;
}
std::vector<uint64_t> RecordingStateServices::group_members(uint8_t group) {
    note("state.group", group);
    // Looked up with find, because indexing the map would add an empty entry for an unknown group.
    const auto hit = groups.find(group);
    return hit == groups.end() ? std::vector<uint64_t>{} : hit->second;
}
SlotSpawn RecordingStateServices::spawn_moby(MobyArray& table, uint16_t class_id, uint64_t frame) {
    note("state.spawn", class_id, frame);
    // A real spawn into the table, so later steps of the tick can meet the new moby.
    return moby_slot_spawn(table, class_id, std::nullopt, frame);
}
void RecordingStateServices::despawn_moby(MobyArray& table, uint64_t slot, uint64_t frame) {
    note("state.despawn", slot, frame);
    despawn_moby_at(table, game, slot, frame);
}
uint32_t RecordingStateServices::flow_mode() {
    note("state.flow_mode");
    return game.flow_mode;
}
std::optional<HeldMobyRecord> RecordingStateServices::held_moby_record(const MobyArray& table, uint64_t slot) {
    note("state.held", slot);
    // A slot past the end gives no record; a valid one gives a record with just its slot filled
    // in.
    if (slot >= table.size()) return std::nullopt;
    HeldMobyRecord r;
    r.slot = slot;
    return r;
}
void RecordingStateServices::queue_moby_commands(std::vector<MobyCommand> commands_in) {
    note("state.queue_commands", commands_in.size());
    // Appended behind commands already queued, so the order of queueing is kept.
    game.moby_commands.insert(game.moby_commands.end(), commands_in.begin(), commands_in.end());
}
Ps2Float RecordingStateServices::fade_level() {
    note("state.fade_level");
    return game.fade_level;
}
void RecordingStateServices::set_fade_level(Ps2Float level) {
    note("state.set_fade_level", level);
    // Goes to the field fade_level reads, so a level set during a tick is what the next read
    // returns.
    game.fade_level = level;
}
Ps2Float RecordingStateServices::hud_projection_factor() {
    note("state.hud_factor");
    return game.hud_projection_factor;
}
void RecordingStateServices::set_hud_projection_factor(Ps2Float factor) {
    note("state.set_hud_factor", factor);
    game.hud_projection_factor = factor;
}
void RecordingStateServices::set_camera_word(uint8_t word) {
    note("state.set_camera_word", word);
    game.camera_word = word;
}
void RecordingStateServices::push_scene_request_263(uint32_t value) {
    note("state.scene_263", value);
    game.scene_requests.push_back({263, 0, value, 0});
}
void RecordingStateServices::push_camera_request(const CameraRequest& request) {
    note("state.camera_request");
    camera_requests.push_back(request);
}
void RecordingStateServices::push_race_requests(const RaceEventRequest& event, const RaceTurnRequest& turn,
                                                const PathPlaceRequest& place) {
    note("state.race_requests");
    // The three parts are stored as one entry, so a test can tell which turn and place came with
    // which event.
    race_requests.push_back({event, turn, place});
}

// ---- The rig

TickRig::TickRig(Play& play) : state(log, play.game) {
    services.class_rule = odd_classes_known;
    // The hooks capture this rig's address and the fakes refer to its log, so the rig must stay
    // where it was built while ticks run. Its state services refer to the play's game state, so
    // the play must outlive it too.
    hooks.moby_frame_hook = [this](MobyArray& table, Play&, uint32_t& seed, const CameraOutput&, const CollisionWorld&,
                                   uint64_t frame) {
        log.add("hooks.moby_frame", frame);
        // A stand-in for the moby run: one draw, and the last moby moves.
        seed = seed * 1103515245u + 12345u;
        // An empty table has no last record to take; the seed has been drawn by then all the same.
        if (table.size() > 0) {
            MobyRecord& m = table.records.back();
            // Eight bits of the draw go into the low bits of a step of about 0.01, so the position
            // depends on the seed. From seed 0 the first draw is 12345, whose bits 16 to 23 are 0,
            // and the step is the bare base; the second draw, 3554416254, adds 220 to its bits.
            m.position.x = ps2_add(m.position.x, Ps2Float::from_bits(0x3c23d70a + ((seed >> 16) & 0xff)));
        }
    };
    hooks.hero_fx_hook = [this](Play&, const CameraOutput&, uint32_t&, uint64_t frame) {
        log.add("hooks.hero_fx", frame);
    };
    // The ticks step the recording camera: the play state starts with the
    // camera it makes, not the follow camera the level was built with.
    play.tick.camera = cameras.follow_camera_new(CameraContext{}, play.tick.camera_settings);
    // Drops the "camera.new" line the call above has just logged, so setup does not show up as
    // part of a tick.
    log.clear();
}

TickOutcome TickRig::tick(Play& play, std::optional<std::span<const uint8_t>> pad_report) {
    // Cleared on entry and not on exit, so the calls can still be read once the tick has returned.
    log.clear();
    // Set again on each tick, so a test may flip with_services between ticks; with_audio is read
    // afresh in the same way below.
    hooks.state_services = with_services ? &state : nullptr;
    return game_tick_with(routines(), play, pad_report, world, anim, hooks, services, with_audio ? &audio : nullptr,
                          sound);
}

}  // namespace qz::game::test
