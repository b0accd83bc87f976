/*
 * Builds whole test levels in memory. Class data is described as specs, encoded to bytes and
 * parsed back into bind poses, so the mobys built here use what the real parsers return. `plain`
 * lays out the table with the hero in slot 0 and registers the classes; `wide` starts from it,
 * gives the static mobys varied fields by slot arithmetic, and binds five small update functions
 * into the rig's dispatch table. `context` then lends the level's parts to one run, and
 * `digest_fields` condenses what the run left behind. Everything derives from slot and frame
 * numbers, so equal inputs build equal levels.
 */
#include "qz-game/tests/support/moby_run_level.hpp"

#include <cstring>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game::test {

// Turns the shapes into an encoder spec, encodes it, then parses the class and its sequences from
// the same bytes. A failure in either parse gives an empty bind pose instead of stopping the test.
formats::MobyBindPose encoded_class(const std::vector<std::optional<SequenceShape>>& sequences) {
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    for (const auto& shape : sequences) {
        // A missing shape still takes up an index, so later sequences keep their numbers: in class
        // 102 the third entry stays sequence 2.
        if (!shape) {
            spec.sequences.emplace_back();
            continue;
        }
        formats::test::SequenceSpec s;
        // The sphere's four floats go in as raw bytes, 16 in all, so the head must hold at least
        // that many.
        std::memcpy(s.head.data(), shape->sphere.data(), sizeof(shape->sphere));
        s.flags = shape->looping_sound;
        s.triggers = shape->triggers;
        // The number of times sets the number of frames, and all frames of a sequence share one
        // step. An empty list gives a sequence without frames.
        for (int16_t time : shape->frame_times) {
            formats::test::FrameSpec f;
            f.step = shape->frame_step;
            f.word4 = static_cast<uint16_t>(time);
            f.quats = {{0, 0, 0, 0x7fff}};
            s.frames.push_back(f);
        }
        spec.sequences.push_back(s);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    if (!cls.ok()) return {};
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!parsed.ok()) return {};
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

namespace {

// Same encode and parse round trip as `encoded_class`, but a failed parse gives a null pointer.
// The result is const and shared because all posed actors use the same one.
std::shared_ptr<const formats::MobyBindPose> scene_test_actor_class() {
    formats::test::ClassSpec shape;
    shape.joint_count = 1;
    shape.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    shape.common = {{}};
    formats::test::FrameSpec frame;
    // Turn, scale and translation all differ from axis to axis, so a pose that mixes up axes gives
    // a visibly different joint.
    frame.quats = {{0x2000, 0x1000, -0x0800, 0x7000}};
    frame.scales = {{8192, 6144, 4096, 0, 0x80}};
    frame.translations = {{40, -20, 60, 0}};
    formats::test::SequenceSpec sequence;
    sequence.frames = {frame, frame};
    shape.sequences = {sequence};
    const std::vector<uint8_t> bytes = formats::test::encode_class(shape);
    auto cls = formats::parse_moby_class(bytes);
    if (!cls.ok()) return nullptr;
    auto sequences = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!sequences.ok()) return nullptr;
    return std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(*cls, std::move(*sequences)));
}

}  // namespace

SceneActor scene_test_actor(uint16_t class_id, std::optional<uint64_t> moby, std::array<float, 3> position,
                            uint32_t lists, uint32_t empty_list) {
    SceneActor a;
    a.class_id = class_id;
    a.moby = moby;
    a.position = position;
    a.scale = 2048.0f;
    // Without lists the actor stays unposed: neither class data nor joint lists are set.
    if (lists == 0) return a;
    // Built on the first posed actor and kept for the whole process, so later actors share one
    // pose instead of encoding it again.
    static const std::shared_ptr<const formats::MobyBindPose> posed = scene_test_actor_class();
    a.class_data = posed;
    std::vector<std::vector<uint8_t>> joint_lists(lists, std::vector<uint8_t>{0});
    // The default `empty_list` is the largest 32-bit value, which is never below `lists`, so no
    // list is cleared. With 3 lists and `empty_list` 1 the result is {0}, {}, {0}.
    if (empty_list < lists) joint_lists[empty_list].clear();
    a.joint_lists = std::make_shared<const std::vector<std::vector<uint8_t>>>(std::move(joint_lists));
    return a;
}

// Replaces any scene already pending. The actors are moved in, so the game state owns them
// afterwards.
void MobyRunLevel::play_scene(int64_t number, int32_t frame, std::vector<SceneActor> actors) {
    game.flow_mode = 2;
    game.pending_scene = PendingScene{std::move(actors), number, frame};
}

void add_test_classes(FakeClassProvider& classes) {
    const std::vector<int16_t> four{0, 16, 32, 48};
    // In world units the centre is (0.5, -0.25, 0.125) and the radius 2, after dividing by 1024.
    // The trigger word packs time 20, which is 1.25 in whole units, above sound 9.
    SequenceShape looping{{512.0f, -256.0f, 128.0f, 2048.0f}, 21, {uint32_t(20) << 16 | 9}, four, 0.25f};
    SequenceShape second{{0.0f, 0.0f, 1024.0f, 4096.0f}, 255, {}, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144}, 0.5f};
    classes.data[100] = encoded_class({looping, second});
    SequenceShape quiet{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, four, 0.125f};
    classes.data[101] = encoded_class({quiet, quiet});
    classes.data[102] = encoded_class({quiet, std::nullopt, quiet});
    // Two triggers in one sequence: sound 3 at 8/16 = 0.5 and sound 0xfffe at 40/16 = 2.5.
    SequenceShape chatty{{256.0f, 256.0f, 0.0f, 3072.0f}, 255, {uint32_t(8) << 16 | 3, uint32_t(40) << 16 | 0xfffe},
                         four, 0.25f};
    classes.data[103] = encoded_class({chatty});
    // Class 101 is the one `spawner_update` spawns. Its template names the routine of kind 0,
    // which `wide` binds to `drifter_update`.
    MobySpawnTemplate spawned;
    spawned.has_update = 1;
    spawned.routine_address = update_code_address(0);
    spawned.kept_in_grid = 1;
    spawned.priority = 3;
    spawned.scale = ps2::kOne;
    classes.templates[101] = spawned;
}

// The hero's moby takes slot 0, so the table gets one record more than `statics` before the free
// ones. The view starts at the hero's position, and the particle pool is filled to its full size
// with default entries.
MobyRunLevel MobyRunLevel::plain(uint64_t statics, uint64_t dynamic) {
    MobyRunLevel level;
    level.table = synthetic_moby_table(1 + statics, dynamic);
    MobyRecord& hero = level.table.records[0];
    hero.class_id = 0;
    hero.hero_candidate = 1;
    level.hero.position = {ps2::kOne, ps2::kOne, ps2::kZero, ps2::kOne};
    level.view_position = level.hero.position;
    add_test_classes(*level.classes);
    level.particles->particles.assign(kParticlePoolSize, {});
    return level;
}

// The context borrows the collision world and the particle system through raw pointers, so the
// level must outlive it.
ServicesContext MobyRunLevel::context(uint64_t frame) {
    ServicesContext ctx = services_context_new(table, hero, seed, *classes, game, frame);
    ctx.collision_world = world.get();
    ctx.view_position = view_position;
    rig->install(ctx, with_providers ? particles.get() : nullptr);
    // Cleared after the install, so whatever the rig put in these two fields is dropped again. The
    // particle system was already withheld in the call above.
    if (!with_providers) {
        ctx.sound = nullptr;
        ctx.unported = nullptr;
    }
    return ctx;
}

// Reads each record's bounds, so those must be up to date first; `wide` refreshes them just before
// calling this. Slots are stored as 16-bit numbers.
void MobyRunLevel::build_grid() {
    game.spatial_grid = std::make_shared<SpatialGrid>();
    SpatialGrid& grid = *game.spatial_grid;
    for (uint64_t slot = 0; slot < table.size(); ++slot) {
        MobyRecord& m = table.records[slot];
        // The first free slot ends the walk, so a used record placed behind it would not enter the
        // grid.
        if (m.state == moby_state::kFree) break;
        if (m.state >= moby_state::kDormant || m.kept_in_grid == 0) continue;
        const uint32_t rect = grid_cell_rect(m.bounds);
        if (!grid_rect_storable(rect)) continue;
        // The old cells are given as none because the grid is new. The record then remembers the
        // cells it was entered in.
        grid_move_cells(grid, static_cast<uint16_t>(slot), kNoGridCells, rect);
        m.grid_rect = rect;
    }
}

namespace {

// ---- The class updates of the headless level ------------------------------------
// Each is a plain function of the frame and the slot, so that a run with and
// one without providers take the same branches.

using formats::test::f;

// Wanders along x and turns, moving its grid cells through the update step.
void drifter_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    m.position.x = m.position.x + f(0.75f);
    // Starting from x = 16, 1312 steps of 0.75 reach exactly 1000, which is still allowed; the
    // next step goes past it and returns to 16.
    if (m.position.x > f(1000.0f)) m.position.x = f(16.0f);
    m.rotation.z = m.rotation.z + f(0.0625f);
    // Adding the slot spreads the work over frames: slot 6 refreshes at frames 44 and 94, slot 12
    // at 38 and 88.
    if ((ctx.frame + slot) % 50 == 0) moby_refresh_grid(ctx.game, ctx.table, ctx.classes, slot);
    // The sequence number cycles through 0, 1 and 2 whatever the class holds, so requests also
    // name sequences that a class lacks, such as sequence 1 of class 102.
    if ((ctx.frame + slot) % 97 == 0) moby_play_anim(ctx, slot, uint8_t((ctx.frame / 97) % 3), 0, 8);
}

// One particle request of a kind chosen by the frame.
void emitter_update(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec at = ctx.table[slot].position;
    // Each emitter moves on one case per frame and comes round after 16; remainder 15 falls to the
    // blob shadow.
    switch ((ctx.frame + slot) % 16) {
        case 0: spawn_particle_type02(ctx, Type02Params{at}); break;
        case 1: spawn_particle_type04(ctx, Type04Params{}); break;
        case 2: spawn_particle_type11(ctx, f(1.0f), f(2.0f), at, at, {0, 0, 1, 0, 0, 0}); break;
        case 3: spawn_particle_type15(ctx, ParticleWords{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}); break;
        case 4: spawn_particle_type27(ctx, f(0.5f), at, at, 1, 2); break;
        case 5: spawn_particle_type52(ctx, f(0.5f), f(0.25f), at, 0x80808080u, 0x40404040u, 30); break;
        case 6: spawn_particle_type74(ctx, slot, {f(1.0f), f(2.0f), f(3.0f), {}, f(2.0f)}, {}, {}, 4); break;
        case 7: spawn_particle_type23(ctx, Type23Words{f(0.1f), f(0.2f), Ps2Float::from_bits(3), Ps2Float::from_bits(4)}, at, 1, at, 0xffu); break;
        case 8: spawn_particle_type61(ctx, f(0.5f), {f(1.0f), f(2.0f)}, slot, 0); break;
        case 9: spawn_particle_type69(ctx, at, at, f(1.0f), 1, 5); break;
        case 10: spawn_particle_typed(ctx, 23); break;
        case 11: spawn_particle_type05(ctx, f(1.0f), f(2.0f), at, {1, 2, 3}, 1); break;
        case 12: spawn_particle_type08(ctx, f(1.0f), at, {}, 1u, 2u, 3); break;
        case 13: spawn_particle_type60(ctx, f(1.0f), at, at, {1, 2, 3, 4}); break;
        case 14: spawn_particle_type79(ctx, 1, slot, ParticleWords{}, ParticleWords{}); break;
        default: moby_blob_shadow(ctx, 1.5f, slot); break;
    }
    // The load factor belongs to the whole game state, so the last emitter to write it decides its
    // value. Both remainders, 0 and 32, are multiples of 16, so the write follows that frame's
    // type 02 request.
    if ((ctx.frame + slot) % 64 == 0) ctx.game.load_factor = f(0.95f);
    if ((ctx.frame + slot) % 64 == 32) ctx.game.load_factor = f(1.25f);
}

// Spawns a moby every 30 frames and removes it 45 frames later.
void spawner_update(ServicesContext& ctx, uint64_t slot) {
    // One cycle lasts 90 frames. For slot 2 the spawn falls on frame 88 and the removal on frame
    // 133.
    const uint64_t phase = (ctx.frame + slot) % 90;
    if (phase == 0) {
        const SlotSpawn s = spawn_moby(ctx, 101);
        // The child is stored as slot plus one, leaving 0 to mean none: a child in slot 40 is kept
        // as 41. A failed spawn therefore stores 0 and the removal skips it.
        pvar_write_u32(ctx.table, slot, 0, s.taken ? uint32_t(s.slot) + 1 : 0);
        if (s.taken) {
            MobyRecord& child = ctx.table[s.slot];
            child.position = ctx.table[slot].position;
            child.activation_distance = 255;
            // Has to follow the position change, since the grid cells must match where the child
            // now stands.
            moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
        }
    } else if (phase == 45) {
        const uint32_t child = pvar_read_u32(ctx.table, slot, 0);
        if (child != 0) despawn_moby(ctx, child - 1);
        // Forgetting the child keeps a later cycle from removing a slot that may by then belong to
        // another moby.
        pvar_write_u32(ctx.table, slot, 0, 0);
    }
}

// Queues the requests and calls of the next runs.
void talker_update(ServicesContext& ctx, uint64_t slot) {
    // The phases that act are five apart, so one call queues at most one thing, and talkers in
    // different slots act on different frames.
    const uint64_t phase = (ctx.frame + slot) % 40;
    GameState& g = ctx.game;
    switch (phase) {
        case 0: {
            FrameRequest r;
            r.talk_tag = 1;
            r.talk_slots = {TalkSlot{1, slot}, TalkSlot{1, slot + 1}, TalkSlot{(ctx.frame & 1) ? 1u : 0u, slot + 2}};
            r.speaker_count = int16_t(ctx.frame % 4);
            r.talk_mode = uint8_t(ctx.frame % 3);
            r.pose_flag = (ctx.frame % 80) == 0 ? 1 : 0;
            r.pose_position = {f(10.0f), f(20.0f), f(1.0f)};
            r.pose_heading = f(0.5f);
            r.pose_value = uint32_t(slot);
            r.snapshot_flag = (ctx.frame % 120) == 0 ? 3 : 0;
            g.frame_requests.push_back(r);
            break;
        }
        case 5: deferred_push(g.deferred, {deferred_kind::kCoin, 0, 0, 0, slot}); break;
        case 10: deferred_push(g.deferred, {deferred_kind::kScreenStatic, 0, 0, 0, slot}); break;
        case 15: deferred_push(g.deferred, {deferred_kind::kFrameHook, 0, 260, 0, slot}); break;
        case 20: deferred_push(g.deferred, {deferred_kind::kStreak, 0, 0, 0, slot}); break;
        case 25: deferred_push(g.deferred, {deferred_kind::kWeaponAlign, 0, 0, 0, slot}); break;
        // This entry goes straight into the third list instead of through `deferred_push`.
        case 30: g.deferred.third.push_back({deferred_kind::kBatches, 0, 254, 0, slot}); break;
        case 35: moby_play_sound(ctx, 12, 0, slot); break;
        default: break;
    }
    // Offset 320 needs a block of at least 324 bytes, which the 512 bytes given in `wide` cover.
    pvar_write_u32(ctx.table, slot, 320, uint32_t(phase));
}

// Hits its neighbour and asks the particle system for requests.
void fighter_update(ServicesContext& ctx, uint64_t slot) {
    // The last slot of the table wraps to 1, not 0, so the hero's moby is never the target.
    const uint64_t target = slot + 1 < ctx.table.size() ? slot + 1 : 1;
    const Ps2Vec at = ctx.table[slot].position;
    const uint64_t phase = (ctx.frame + slot) % 12;
    // The amount runs from -2 to 4 with the frame, so zero and negative values are submitted too.
    if (phase == 0) attack_submit(ctx, target, slot, f(float(ctx.frame % 7) - 2.0f), 3, at, at);
    if (phase == 4) engine_hit_submit(ctx, target, HitTemplate{0, slot, at, 2, f(1.5f), 1, 7, 1, 2});
    // Without providers the context has no particle system, hence the check. Slots are sent plus
    // one: slot 4 names its target 5 as 6 and itself as 5.
    if (phase == 8 && ctx.particles != nullptr) {
        ctx.particles->damage_requests.push_back({at, at, f(2.0f), uint32_t(target) + 1});
        ctx.particles->collision_requests.push_back(
            {at, {at.x, at.y, f(0.01f), at.w}, {}, uint32_t(slot) + 1});
    }
}

uint32_t routine_of_kind(uint32_t kind) { return update_code_address(kind); }

}  // namespace

// A count of 300 gives 50 free slots and 249 statics, plus the hero. The subtraction is unsigned,
// so `count` must be at least 1.
MobyRunLevel MobyRunLevel::wide(uint64_t count) {
    const uint64_t dynamic = count / 6;
    const uint64_t statics = count - dynamic - 1;
    MobyRunLevel level = plain(statics, dynamic);
    DispatchTable& d = level.rig->dispatch;
    d.kinds[0] = &drifter_update;
    d.kinds[1] = &emitter_update;
    d.kinds[2] = &spawner_update;
    d.kinds[6] = &talker_update;
    d.kinds[7] = &fighter_update;
    // Six routines against five classes share no factor, so any 30 consecutive slots pair each
    // routine with each class once.
    const std::array<uint32_t, 6> routines{routine_of_kind(0), routine_of_kind(1), routine_of_kind(2),
                                           routine_of_kind(6), routine_of_kind(7), kUnportedEmitterRoutine};
    const std::array<uint16_t, 5> class_ids{100, 101, 102, 103, 7};  // 7: a class without data
    for (uint64_t slot = 1; slot <= statics; ++slot) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = class_ids[slot % class_ids.size()];
        // The multipliers share no factor with 960, so neither coordinate repeats within 960
        // consecutive slots. Both stay from 16 to 975; slot 1 lands at (53, 69).
        const float x = 16.0f + float((slot * 37) % 960), y = 16.0f + float((slot * 53) % 960);
        m.position = {f(x), f(y), f(float(slot % 5)), ps2::kOne};
        m.rotation = {ps2::kZero, ps2::kZero, f(float(slot % 7) * 0.5f - 1.5f), ps2::kZero};
        m.scale = f(slot % 3 == 0 ? 2.0f : 1.0f);
        // 29 is odd, so 256 consecutive slots take each priority once, in scattered order.
        m.priority = uint8_t((slot * 29) % 256);
        m.kept_in_grid = slot % 4 != 0 ? 1 : 0;
        m.activation_distance = uint8_t(slot % 9 == 0 ? 255 : 40 + slot % 200);
        m.always_active = slot % 10 == 0 ? 1 : 0;
        m.has_update = slot % 13 == 0 ? 0 : 1;
        m.routine_address = routines[slot % routines.size()];
        // This assignment sets the base value, so it must come before the lines that add flags.
        // Different prime steps let the flags occur alone and together.
        m.flags = slot % 17 == 0 ? moby_flag::kNoRefresh : 0;
        if (slot % 19 == 0) m.flags |= moby_flag::kNoAnimAdvance;
        if (slot % 23 == 0) m.flags |= moby_flag::kCollected;
        if (slot % 29 == 0) m.flags |= moby_flag::kTakesHits;
        if (slot % 31 == 0) m.flags |= moby_flag::kNoUpdate;
        m.state = slot % 37 == 0 ? 130 : 0;
        m.anim.speed = ps2::kOne;
        m.anim.step = f(0.25f);
        // Agrees with the looping sound that class 100 carries on sequence 0.
        m.looping_sound = m.class_id == 100 ? 21 : 255;
        m.pvars.resize(512, 0);
        // The same `slot % 24` picks the member list in the loop below, so record and list agree
        // on the group.
        m.group = slot % 11 == 0 ? uint8_t(slot % 24) : 255;
        if (slot == 120) m.group = 120;  // marks group 8
    }
    // Groups 0 .. 23 list every eleventh moby again, a few twice, one with bit 15.
    level.game.groups.groups.resize(24);
    for (uint64_t slot = 1; slot <= statics; ++slot) {
        if (slot % 11 != 0) continue;
        auto& members = level.game.groups.groups[slot % 24];
        if (!members) members.emplace();
        members->push_back(uint16_t(slot));
        // Slot 55 adds 55 and 56 to group 7, although the record of 56 names no such group. Slot
        // 154 adds 154 and then 0x809a to group 10.
        if (slot % 5 == 0) members->push_back(uint16_t(slot + 1));
        if (slot % 7 == 0) members->push_back(uint16_t(0x8000 | slot));
    }
    // Leaves mobys such as slot 77, whose group is 77 % 24 = 5, naming a group without a list.
    level.game.groups.groups[5].reset();
    level.hero.held_item.emplace().held_item_class = 608;
    level.hero.held_item_tag = 2;  // in hand, as the items' draw leaves it
    level.rig->neighbours.weapon_points = {{0, {1.0f, 2.0f, 3.0f}}, {1, {1.0f, 2.0f, 4.0f}},
                                           {2, {5.0f, 2.0f, 3.0f}}, {3, {4.0f, 2.0f, 3.0f}}};
    level.hero.candidate_switch = 1;
    level.view_position = {f(512.0f), f(480.0f), ps2::kZero, ps2::kOne};
    // Positions, scales and classes are final by now, and the grid takes its cells from these
    // bounds, so this pass must come before `build_grid`.
    for (uint64_t slot = 0; slot < level.table.size(); ++slot) {
        MobyRecord& m = level.table.records[slot];
        if (m.state < moby_state::kDormant) moby_update_bounds(m, level.classes->class_data(m.class_id));
    }
    level.build_grid();
    moby_free_slots_recount(level.table, 0);
    return level;
}

// The order of the fields is part of the digest, so two digests compare only when made by the same
// sequence of adds.
void digest_fields(Digest& d, const MobyRunLevel& level) {
    d.add(level.seed, level.table, level.game, level.holder.order, level.holder.flagged);
    d.add(level.game.blob_shadows.entries.size(), level.game.static_quads.size(), level.game.streak_quads.size());
}

}  // namespace qz::game::test
