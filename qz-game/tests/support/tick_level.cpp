/*
 * Builds a synthetic level, wires it to recording fakes and runs it one tick at a time. make()
 * fills the tables the tick's view reads, the constructor installs the hooks, and tick() hands
 * both to game_tick_with. The callbacks capture `this`, so a TickLevel has to stay where it was
 * constructed. The log holds one tick at a time, while `readings` keeps growing from tick to tick.
 */
#include "qz-game/tests/support/tick_level.hpp"

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/cameras/level/level_cameras.hpp"

namespace qz::game::test {

using formats::test::f;

namespace {

// The block starts zeroed, and each pair writes a little-endian word at a byte offset, so offset +
// 4 must fit in `length`. For example, {40, 3} in an 84-byte block fills bytes 40 to 43.
RawLevelCamera raw_camera(uint32_t kind, size_t length, std::initializer_list<std::pair<size_t, uint32_t>> words) {
    RawLevelCamera raw;
    raw.words[0] = kind;
    raw.pvar = std::vector<uint8_t>(length, 0);
    for (const auto& [at, v] : words) qz::formats::test::put_u32_le(*raw.pvar, at, v);
    return raw;
}

// The follow camera's behaviour in the headless run: the eye drifts, and now
// and then the camera asks for a spawn, a removal, a fade countdown and a hit.
void camera_behaviour(FollowCamera& c, uint64_t step) {
    c.view.eye[0] = ps2_add(c.view.eye[0], Ps2Float::from_host(0.01f));
    c.view.second[0] = Ps2Float::from_host(static_cast<float>(step % 7));
    // Steps 10, 60 and 110 ask for a spawn; steps 30, 80 and 130 ask to remove what spawn_result
    // names, and are skipped if no result is present.
    if (step % 50 == 10) c.spawn = {0, {f(5), f(6), f(7)}, 0};
    if (step % 50 == 30 && c.spawn_result.first) c.spawn = {1, {}, c.spawn_result.second};
    // This holds at steps 20, 80 and 140, so at step 80 the fade and the removal fall in the same
    // step.
    if (step % 60 == 20) {
        c.requests.countdown_flag = 1;
        c.requests.countdown = f(0.05f);
        c.requests.fade_flag = 1;
        c.requests.fade = f(0.5f);
    }
    // Written at every step, so the flag set at steps 5, 45 and 85 is cleared again at the next
    // one.
    c.hit_flag = step % 40 == 5 ? 1 : 0;
    c.hit_row = tick_rows::kTarget;
    c.hold = 1;
    c.hold_mode = step % 3;
}

}  // namespace

// Without a view the reading keeps its defaults. The lists are copied out, so a reading can still
// be compared after the tick that produced it.
ViewReading view_reading(const HeroTickContext& env) {
    ViewReading r;
    if (const TickView* v = env.view) {
        r.platform = v->trigger_of(tick_rows::kPlatform);
        r.platform_is_trigger_row = v->is_trigger_row(tick_rows::kPlatform);
        r.targets = v->targets().size();
        r.special = v->special_records().records.size();
        r.target_word = v->target_word(tick_rows::kTarget);
        r.held = v->held_record() != nullptr;
        if (r.held) r.held_slot = v->held_record()->slot;
        // Path 1 is the two-point path that make() puts in the path table.
        if (auto p = v->path_points(1)) r.path_points = p->size();
        r.reference = v->reference_moby(tick_rows::kTarget);
        r.swing_targets.assign(v->swing_targets().begin(), v->swing_targets().end());
        r.grind_paths.assign(v->grind_paths().begin(), v->grind_paths().end());
        if (const TrackRecord* track = v->track_record()) r.track = *track;
    }
    return r;
}

// Members initialise in declaration order: `cell` reads the moved-in level and `services` reads
// `cell`, so the three must stay declared in this order.
TickLevel::TickLevel(SyntheticLevel built)
    : level(std::move(built)), cell(level.play->game), services(cell, level.classes) {
    game_services.class_rule = odd_classes_known;
    hooks.moby_frame_hook = [this](MobyArray& table, Play& play, uint32_t& seed, const CameraOutput& view,
                                   const CollisionWorld& w, uint64_t frame) {
        // The borrow lasts until the hook returns, because ctx works on *game throughout
        // moby_frame_run.
        const auto game = cell.borrow_mut();
        ServicesContext ctx = services_context_new(table, play.tick.hero, seed, *level.classes, *game, frame);
        ctx.view_position = {view.eye[0], view.eye[1], view.eye[2], formats::ps2::kOne};
        ctx.collision_world = &w;
        moby_frame_run(holder, ctx);
    };
    hooks.hero_fx_hook = [](Play&, const CameraOutput&, uint32_t&, uint64_t) {};
    hooks.state_services = &services;
    hero.before_frame_update = [this](Play&, const HeroTickContext& ctx) { readings.push_back(view_reading(ctx)); };
    // The behaviour is keyed to the play's frame number, not to a count of calls.
    cameras.on_step = [this](FollowCamera& c) { camera_behaviour(c, play().tick.frame); };
}

std::unique_ptr<TickLevel> TickLevel::make(uint64_t mobys) {
    SyntheticLevelBuilder b;
    // The order of these calls fixes the special rows: class 520 must land on kTarget (2) and
    // class 758 on kSpecial (3).
    b.static_moby(600).static_moby(520).static_moby(758).static_moby(30);
    // Plain mobys are laid out 40 to a line: row 45 gets class 43 and stands at x 5, y 1.
    for (uint64_t i = tick_rows::kFirstPlain; i < mobys; ++i)
        b.static_moby(static_cast<uint16_t>(40 + i % 7), Ps2Vec{f(float(i % 40)), f(float(i / 40)), f(1), f(1)});
    auto level = std::make_unique<TickLevel>(b.dynamic_slots(8).build());
    MobyArray& t = level->play().tick.mobys;

    MobyRecord& platform = t.records[tick_rows::kPlatform];
    platform.flags = moby_flag::kTarget;
    platform.pvars.assign(160, 0);
    qz::formats::test::put_u32_le(platform.pvars, 0, 4);   // the target header at 4
    platform.pvars[4 + 30] = 1;      // a trigger row
    qz::formats::test::put_u32_le(platform.pvars, 8, 96);  // the trigger record at 96
    qz::formats::test::put_u32_le(platform.pvars, 96 + 16, f(0.25f).bits);
    // Bytes 156 to 159 are the last word of the 160-byte block, so the block can't be shorter.
    qz::formats::test::put_u32_le(platform.pvars, 96 + 60, 7);

    MobyRecord& target = t.records[tick_rows::kTarget];
    target.flags = moby_flag::kTarget | moby_flag::kCollected;
    qz::formats::test::put_u32_le(target.pvars, 0, 8);
    target.pvars[8 + 30] = 6;   // the target word 6 (bit 0 clear: no trigger row)
    target.pvars[8 + 13] = 1;   // a camera target
    qz::formats::test::put_u32_le(target.pvars, 8, 8);
    qz::formats::test::put_u32_le(target.pvars, 12, 0x1234);

    t.records[tick_rows::kSpecial].pvars[28] = 0;

    MobyRecord& focus = t.records[tick_rows::kFocus];
    focus.group = 2;
    focus.pvars.assign(140, 0);
    qz::formats::test::put_u32_le(focus.pvars, 136, 1);

    std::vector<uint16_t> group2, group5;
    // Stops at first_dynamic, which leaves the free slots untouched. Row 36 gets the flag and
    // joins group 2; row 117 joins both groups.
    for (uint64_t i = tick_rows::kFirstPlain; i < t.first_dynamic; ++i) {
        MobyRecord& m = t.records[i];
        if (i % 4 == 0) m.flags |= moby_flag::kCollected;
        m.activation_distance = 255;
        if (i % 9 == 0) group2.push_back(static_cast<uint16_t>(i));
        if (i % 13 == 0) group5.push_back(static_cast<uint16_t>(i));
    }
    GameState& g = level->game();
    // A list's position is its group number, so the empty entries keep the two lists at 2 and 5.
    g.groups.groups = {std::nullopt, std::nullopt, group2, std::nullopt, std::nullopt, group5};
    g.path_table = {{}, {Ps2Vec{f(1), f(2), f(3), f(0)}, Ps2Vec{f(2), f(2), f(3), f(0)}}};
    auto shared = std::make_shared<SharedLevelRecord>();
    shared->paths = g.path_table;
    shared->entries.resize(2);
    g.shared_level_record = shared;

    const std::vector<RawLevelCamera> raw = {
        raw_camera(18, 84, {{40, 0xffffffff}, {68, 5}}),
        raw_camera(18, 84, {{40, 3}, {68, 0xffffffff}}),
        raw_camera(20, 88, {{40, 6}, {80, static_cast<uint32_t>(tick_rows::kFocus)}}),
        raw_camera(21, 64, {{36, 7}, {40, 0xffffffff}, {44, 9}}),
    };
    // The ticks step the recording camera: the play state starts with the
    // camera it makes, not the follow camera the level was built with.
    level->play().tick.camera = level->cameras.follow_camera_new(CameraContext{}, level->play().tick.camera_settings);
    // Drops whatever the setup logged, so a test starts with an empty log.
    level->log.clear();
    // Has to follow the camera's replacement above, which would otherwise discard these level
    // cameras.
    level->play().tick.camera.level_cameras = level_camera_set_new(0, raw, nullptr, {}).cameras;

    // The hero's fields point at the special rows and at path 1, so those rows must be filled as
    // above for the view to find them.
    HeroRecord& hero = level->play().tick.hero;
    hero.held_flag = 1;
    hero.held_row = tick_rows::kPlatform;
    hero.reference = {1, tick_rows::kTarget};
    hero.fence_path_id = 1;
    hero.state = 44;
    hero.swing_anchor_kind = 1;
    hero.swing_anchor_handle = tick_rows::kFocus;
    return level;
}

TickOutcome TickLevel::tick() {
    // Cleared before before_tick runs, so anything that callback logs stays with this tick.
    log.clear();
    if (before_tick) before_tick(*this, play().tick.frame);
    const TickRoutines routines{&hero, &cameras, &items, &cheats, &stages};
    return game_tick_with(routines, play(), std::nullopt, world, anim, hooks, game_services, nullptr, sound);
}

// Only the play state enters the digest; the fakes, the log and the readings don't affect it.
void digest_fields(Digest& d, const std::unique_ptr<TickLevel>& level) { d.add(*level->level.play); }

}  // namespace qz::game::test
