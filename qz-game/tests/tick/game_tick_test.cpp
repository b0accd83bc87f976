#include "qz-game/src/tick/tick.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
using Calls = std::vector<std::string>;


void append(Calls& to, const Calls& more) { to.insert(to.end(), more.begin(), more.end()); }

// A level with the hero's moby (row 0), a bolt, a crate and four free slots,
// its recording fakes, and the pad report of the tick.
struct TickRun {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).static_moby(500).dynamic_slots(4).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    Play& play() { return *level.play; }
};

void digest_fields(Digest& d, const TickRun& run) { d.add(*run.level.play); }

// What the steps call when nothing but the options below asks for more.
struct Shape {
    bool services = true;
    bool travel = false;
    uint32_t kind = 0;
    bool item_model = false;
};

Calls steps_to_moby_run(uint64_t frame) { return {call("anim.query"), call("camera.view"), call("hooks.moby_frame", frame)}; }

// Steps 7 to 13 without a snapshot, commands, targets or special classes.
Calls steps_after_moby_run(const Shape& s) {
    if (!s.services)
        return {call("camera.apply", std::string(), 0), call("stages.context", 0), call("stages.targets", false)};
    return {call("state.take_snapshot"),   call("state.take_overrides"), call("state.flow_mode"),
            call("state.take_commands"),   call("camera.apply", std::string(), 0),
            call("state.damage_of", 0),    call("state.anim_snapshot"),  call("stages.context", 0),
            call("stages.targets", true),  call("state.path", 0),        call("state.water"),
            call("state.moby_collision")};
}

// Steps 19 to 39.
Calls steps_from_frame_update(const Shape& s, uint64_t frame) {
    // The moby part of the hero's queries is asked for afresh before the
    // frame update and before the hero's item step.
    Calls c;
    if (s.services) c.push_back(call("state.moby_collision"));
    c.push_back(call("hero.frame_update", 0, 0, true));
    if (s.services) c.push_back(call("state.set_hud_factor", f(0.63f)));
    c.push_back(call("items.hoverboard"));
    if (s.kind == 0) {
        c.push_back(call("anim.query"));
        if (s.services) c.push_back(call("state.refresh", 0));
        // The hero's item step runs every tick, between the item model's
        // steps when there is one.
        if (s.item_model) c.push_back(call("items.step", 99, false));  // no target rows: item target -2
        if (s.services) c.push_back(call("state.moby_collision"));
        c.push_back(call("hero.item_step", false));
        if (s.item_model) c.push_back(call("items.gadget", 0));
        append(c, {call("hero.scale_step"), call("items.item_step", 0, s.services), call("cheats.step", 0, 0, false)});
    }
    if (s.services) c.push_back(call("state.take_commands"));
    c.push_back(call("hooks.hero_fx", frame));
    if (!s.travel) c.push_back(call("stages.camera", s.services, 0));
    c.push_back(call("audio.tick", frame));
    return c;
}

Calls steady(const Shape& s, uint64_t frame) {
    Calls c = steps_to_moby_run(frame);
    append(c, steps_after_moby_run(s));
    append(c, steps_from_frame_update(s, frame));
    return c;
}

// The engine's own holder of the level's shared record table.
struct EngineHolder {
    SharedRecordTable table;
};

struct Scenario {
    const char* name;
    Shape shape;
    // Changes the run before tick 0.
    std::function<void(TickRun&)> setup;
    // The calls of tick 0.
    Calls first;
    // Checks after tick 0, with its outcome.
    std::function<void(TickRun&, const TickOutcome&)> check;
};

const PadReport kReport = pad_frame_to_ps2_report(pad_frame_press(PadFrame{}, pad::kCross));

std::vector<Scenario> scenarios() {
    std::vector<Scenario> out;
    out.push_back({"pad report", {}, [](TickRun&) {}, steady({}, 0), [](TickRun& r, const TickOutcome& o) {
                       EXPECT_EQ(r.play().tick.pad.buttons, pad::kCross);
                       EXPECT_EQ(r.play().tick.hero.input.pad.buttons, pad::kCross);
                       EXPECT_EQ(r.play().tick.frame, 1u);
                       EXPECT_EQ(o.kind, 0u);
                   }});
    out.push_back({"no pad report", {}, [](TickRun& r) { r.play().tick.pad.buttons = pad::kCross; }, steady({}, 0),
                   [](TickRun& r, const TickOutcome&) { EXPECT_EQ(r.play().tick.pad.buttons, 0u); }});
    {
        Calls first = steps_to_moby_run(0);
        first.insert(first.begin() + 2,
                     {call("state.water"), call("state.moby_collision"), call("hero.set_state", 5, 1, false),
                      call("hero.set_state", 6, 0, false), call("hero.set_state", 7, 2, false)});
        append(first, steps_after_moby_run({}));
        append(first, steps_from_frame_update({}, 0));
        out.push_back({"three forced states", {},
                       [](TickRun& r) { r.play().tick.forced_states = {{5, 1}, {6, 0}, {7, 2}}; }, first,
                       [](TickRun& r, const TickOutcome&) { EXPECT_TRUE(r.play().tick.forced_states.empty()); }});
    }
    out.push_back({"services absent", {.services = false},
                   [](TickRun& r) {
                       r.rig->with_services = false;
                       r.play().tick.hero.flow_word = 9;
                       r.play().tick.hero.pending_hit = PendingHit{.tag = 1};
                   },
                   steady({.services = false}, 0), [](TickRun& r, const TickOutcome&) {
                       EXPECT_EQ(r.play().tick.hero.flow_word, 0u);
                       EXPECT_FALSE(r.play().tick.hero.pending_hit.has_value());
                       EXPECT_EQ(r.play().tick.frame, 1u);
                   }});
    out.push_back({"travel hold", {.travel = true},
                   [](TickRun& r) {
                       r.play().tick.travel_hold = 1;
                       r.play().tick.mobys.free_count = 99;  // not recounted under the hold
                       r.play().tick.camera.view.eye = {f(3.0f), f(4.0f), f(5.0f)};
                   },
                   steady({.travel = true}, 0), [](TickRun& r, const TickOutcome& o) {
                       EXPECT_EQ(r.play().tick.mobys.free_count, 99u);
                       EXPECT_EQ(o.view.eye, (std::array{f(3.0f), f(4.0f), f(5.0f)}));
                       EXPECT_EQ(o.cut, 0);
                       EXPECT_EQ(r.play().tick.frame, 1u);
                   }});
    for (uint32_t kind : {0u, 1u, 2u}) {
        static const char* names[] = {"hero kind 0", "hero kind 1", "hero kind 2"};
        out.push_back({names[kind], {.kind = kind},
                       [kind](TickRun& r) {
                           r.rig->hero.result = {kind, kind == 2 ? 77u : 0u};
                           r.play().tick.mobys.records[0].damage_slot = 7;
                           r.rig->anim.answer = {.phase = f(0.5f), .active_seq = 255, .target_seq = 2, .from_frame = 0, .to_frame = 9};
                       },
                       steady({.kind = kind}, 0), [kind](TickRun& r, const TickOutcome& o) {
                           const MobyRecord& hero = r.play().tick.mobys.records[0];
                           EXPECT_EQ(hero.damage_slot, kind == 1 ? 7 : 255);
                           EXPECT_FALSE(r.play().tick.hero.pending_hit.has_value());
                           EXPECT_EQ(o.kind, kind);
                           if (kind == 2) {
                               EXPECT_EQ(o.value, 77u);
                           }
                           if (kind == 0) {
                               EXPECT_EQ(hero.anim.phase, f(0.5f));
                               EXPECT_EQ(hero.anim.current_sequence, 255);
                               EXPECT_EQ(hero.anim.current_frame, 0);
                               EXPECT_EQ(hero.anim.target_sequence, 2);
                               EXPECT_EQ(hero.anim.next_frame, 9);
                           }
                       }});
    }
    out.push_back({"an item model", {.item_model = true}, [](TickRun& r) { r.play().tick.item_model = ItemModel{}; },
                   steady({.item_model = true}, 0), [](TickRun&, const TickOutcome&) {}});
    out.push_back({"switch pulse frame 1", {},
                   [](TickRun& r) {
                       r.play().tick.hero.switch_pulse_frame = 1;
                       auto& m = r.play().tick.mobys.records[0].matrix;
                       for (auto& v : m) v = f(2.0f);
                   },
                   steady({}, 0), [](TickRun& r, const TickOutcome&) {
                       const HeroRecord& hero = r.play().tick.hero;
                       EXPECT_EQ(hero.switch_pulse_frame, 2);
                       EXPECT_EQ(hero.switch_pulse_follow, 1);
                       EXPECT_EQ(hero.switch_pulse_scale, f(1.2f));
                       const auto& m = r.play().tick.mobys.records[0].matrix;
                       for (size_t i = 0; i < 16; ++i) {
                           const bool scaled = i < 8 && i % 4 != 3;
                           EXPECT_EQ(m[i], scaled ? f(2.0f * 1.2f) : f(2.0f)) << "element " << i;
                       }
                   }});
    out.push_back({"switch pulse frame 42", {},
                   [](TickRun& r) {
                       r.play().tick.hero.switch_pulse_frame = 42;
                       r.play().tick.hero.switch_pulse_follow = 1;
                       for (auto& v : r.play().tick.mobys.records[0].matrix) v = f(2.0f);
                   },
                   steady({}, 0), [](TickRun& r, const TickOutcome&) {
                       EXPECT_EQ(r.play().tick.hero.switch_pulse_frame, 0);
                       EXPECT_EQ(r.play().tick.hero.switch_pulse_follow, 0);
                       for (const auto& v : r.play().tick.mobys.records[0].matrix) EXPECT_EQ(v, f(2.0f));
                   }});
    {
        Calls first = steps_to_moby_run(0);
        Calls after = steps_after_moby_run({});
        after.insert(after.begin() + 1, call("items.snapshot_apply"));
        append(first, after);
        first.push_back(call("stages.overrides", 255));
        append(first, steps_from_frame_update({}, 0));
        auto engine_copy = std::make_shared<EngineHolder>();
        out.push_back({"snapshot table edit past the end, table shared", {},
                       [engine_copy](TickRun& r) {
                           auto table = std::make_shared<std::vector<SharedRecord>>(2);
                           r.play().tick.shared_records = table;
                           engine_copy->table = table;
                           HeroSnapshot s;
                           s.table_edits[0] = {1, 5, 0xdeadbeef};  // past the end
                           s.table_edits[3] = {0, 1, 0x11111111};  // flag clear
                           s.level_value_flag = 1;
                           s.level_value = Ps2Float::from_bits(0x00000123);  // flushed to +0
                           r.rig->state.snapshot = s;
                       },
                       first, [engine_copy](TickRun& r, const TickOutcome&) {
                           const SharedRecordTable& mine = r.play().tick.shared_records;
                           EXPECT_NE(mine.get(), engine_copy->table.get());
                           EXPECT_EQ(mine.use_count(), 1);
                           EXPECT_EQ(*mine, *engine_copy->table);
                           EXPECT_EQ(*mine, std::vector<SharedRecord>(2));
                           EXPECT_EQ(r.play().tick.level_value, Ps2Float::from_bits(0));
                       }});
    }
    {
        Calls first = steps_to_moby_run(0);
        Calls after = steps_after_moby_run({});
        after.insert(after.begin() + 1, call("items.snapshot_apply"));
        append(first, after);
        first.push_back(call("stages.overrides", 255));
        append(first, steps_from_frame_update({}, 0));
        auto engine_side = std::make_shared<formats::SharedLevelShapes>();
        out.push_back({"snapshot grind-path radii into the tick's own paths", {},
                       [engine_side](TickRun& r) {
                           auto shapes = std::make_shared<formats::LevelShapes>();
                           shapes->grind_paths.resize(2);
                           shapes->grind_paths[0].header[3] = f(6.0f).bits;
                           shapes->grind_paths[1].header[3] = f(7.0f).bits;
                           r.play().tick.level_tables.shapes = shapes;
                           *engine_side = shapes;
                           HeroSnapshot s;
                           s.path_changes[0] = {1, 1, f(0.0f)};
                           s.path_changes[1] = {0, 0, f(3.0f)};  // a free slot
                           s.path_changes[2] = {1, 2, f(3.0f)};  // past the end
                           s.path_changes[3] = {1, 0, f(5.0f)};
                           r.rig->state.snapshot = s;
                       },
                       first, [engine_side](TickRun& r, const TickOutcome&) {
                           const formats::SharedLevelShapes& mine = r.play().tick.level_tables.shapes;
                           ASSERT_NE(mine.get(), engine_side->get());
                           EXPECT_EQ(mine->grind_paths[0].header[3], f(5.0f).bits);
                           EXPECT_EQ(mine->grind_paths[1].header[3], f(0.0f).bits);
                           EXPECT_EQ((*engine_side)->grind_paths[0].header[3], f(6.0f).bits);
                           EXPECT_EQ((*engine_side)->grind_paths[1].header[3], f(7.0f).bits);
                       }});
    }
    {
        Calls first = steps_to_moby_run(0);
        Calls after = steps_after_moby_run({});
        after[4] = call("camera.apply", std::string("72"), 0);
        append(first, after);
        first.push_back(call("hero.set_state", 12, 3, true));
        append(first, steps_from_frame_update({}, 0));
        out.push_back({"camera commands of kind 7", {},
                       [](TickRun& r) {
                           r.rig->state.commands = {
                               {CameraCommand{.kind = 7, .option = 3}.put_u32(4, 12), CameraCommand{.kind = 2}}};
                       },
                       first, [](TickRun&, const TickOutcome&) {}});
    }
    return out;
}

TEST(GameTick, StepsRunInTheirOrderOverSixHundredTicks) {
    for (const Scenario& sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        TickRun run;
        sc.setup(run);
        const bool pad = std::string(sc.name) != "no pad report";
        const TickOutcome outcome = run.rig->tick(run.play(), pad ? std::optional<std::span<const uint8_t>>(kReport)
                                                                  : std::nullopt);
        EXPECT_THAT(run.rig->log.calls(), ::testing::ElementsAreArray(sc.first));
        sc.check(run, outcome);
        for (uint64_t t = 1; t < 600; ++t) {
            run.rig->tick(run.play(), kReport);
            ASSERT_THAT(run.rig->log.calls(), ::testing::ElementsAreArray(steady(sc.shape, t))) << "tick " << t;
        }
        EXPECT_EQ(run.play().tick.frame, 600u);
    }
}

// The follow camera is made with the settings the tick state is built with,
// and the tick state keeps them for the camera's rebuilds.
TEST(GameTick, ANewTickStateMakesItsCameraWithTheGivenSettings) {
    const CameraSettings settings{2, 0, 1, 1};
    TickRun run;
    const TickState built = tick_state_new_with(run.rig->routines(), {}, run.play().tick.mobys, 0, TickOptions{},
                                                formats::ps2::kOne, 1234, settings);
    EXPECT_EQ(run.rig->cameras.last_settings, settings);
    EXPECT_EQ(built.camera_settings, settings);
    const TickState plain = tick_state_new(HeroSource{}, run.play().tick.mobys, 0, TickOptions{}, formats::ps2::kOne,
                                           1234, settings);
    EXPECT_EQ(plain.camera.settings_copy, settings) << "a new camera keeps a copy of its settings";
    EXPECT_EQ(tick_state_new(HeroSource{}, run.play().tick.mobys, 0, TickOptions{}, formats::ps2::kOne, 1234)
                  .camera.settings_copy,
              (CameraSettings{1, 1, 1, 0}))
        << "without settings: turn speed 1, vertical input as it is, flag2 set, no mirror";
}

TEST(GameTick, APendingBodySwitchResyncsTheItemWithTheTicksAnimationAndSeed) {
    TickRun run;
    BodySwitchRequest request;
    request.body_switch_state = 83;
    request.body_switch_body = 3;
    request.body_switch_moby = 2;
    run.play().tick.hero.body_switch = request;
    run.rig->tick(run.play(), kReport);
    EXPECT_FALSE(run.play().tick.hero.body_switch.has_value());
    EXPECT_THAT(run.rig->log.calls(), ::testing::Contains(call("hero.reset", 3, 83, 2, Ps2Float{}, 0, 0)));
    ASSERT_TRUE(run.rig->items.last_resync.has_value());
    const ItemResyncData& data = *run.rig->items.last_resync;
    EXPECT_EQ(data.hero, &run.play().tick.hero);
    EXPECT_EQ(data.anim, static_cast<HeroAnimServices*>(&run.rig->anim));
    EXPECT_EQ(data.seed, &run.play().tick.seed);
    EXPECT_EQ(data.play, &run.play());
}

// ---- Single steps ------------------------------------------------------------

size_t count_of(const Calls& calls, const std::string& one) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), one));
}

// The game state's camera overrides (step 8) and the hero's camera shakes
// (step 26) set the follow camera's parameter pairs in list order up to the
// first entry of slot 2; a float with a zero exponent is taken as zero.
TEST(GameTickSteps, CameraOverridesAndShakesStopAtSlotTwo) {
    const Ps2Float one = f(1.0f), tiny = Ps2Float::from_bits(0x00400001u), late = f(7.0f);
    for (const bool shakes : {false, true}) {
        TickRun run;
        if (shakes) {
            run.play().tick.hero.camera_shake_requests = {{one, 30, 1}, {tiny, 5, 0}, {late, 9, 2}, {late, 9, 0}};
        } else {
            run.play().game.camera_overrides = {{one.bits | uint64_t{30} << 32, 1},
                                                {tiny.bits | uint64_t{5} << 32, 0},
                                                {late.bits | uint64_t{9} << 32, 2},
                                                {late.bits | uint64_t{9} << 32, 0}};
        }
        run.rig->tick(run.play(), kReport);
        const auto& params = run.play().tick.camera.params;
        EXPECT_EQ(params[1], (CameraParam{one, 30})) << shakes;
        EXPECT_EQ(params[0], (CameraParam{Ps2Float{}, 5})) << shakes;
        EXPECT_TRUE(run.play().tick.hero.camera_shake_requests.empty());
    }
}

// Step 10: the damage record of the controlled moby becomes the hero's
// pending hit; a moby source inside the table gives tag 1 and its place.
TEST(GameTickSteps, TheDamageRecordBecomesThePendingHit) {
    struct Case {
        const char* what;
        uint64_t source_kind, source;
        uint8_t tag;
    };
    const Case cases[] = {
        {"a moby of the table", 1, 1, 1},
        {"another kind of source", 2, 1, 0},
        {"a moby past the table", 1, 99, 0},
    };
    for (const Case& c : cases) {
        TickRun run;
        run.play().tick.mobys.records[1].position = {f(3), f(4), f(5), f(1)};
        DamageRecord r;
        r.source_kind = c.source_kind;
        r.source = c.source;
        r.direction = {f(0), f(1), f(0), f(0)};
        r.hit_kind = 6;
        r.strength = f(2.5f);
        r.byte_a = 4;
        run.rig->state.damage = r;
        run.rig->tick(run.play(), kReport);
        // The fake frame update leaves the hit in place until step 27
        // clears it; so look at what the frame update was handed.
        const std::optional<PendingHit>& hit = run.rig->hero.last_pending_hit;
        ASSERT_TRUE(hit.has_value()) << c.what;
        EXPECT_EQ(hit->tag, c.tag) << c.what;
        EXPECT_EQ(hit->mask, 6u) << c.what;
        EXPECT_EQ(hit->damage, f(2.5f)) << c.what;
        EXPECT_EQ(hit->strength, 4) << c.what;
        if (c.tag == 1) {
            EXPECT_EQ(hit->source_position, (std::array<Ps2Float, 3>{f(3), f(4), f(5)})) << c.what;
            EXPECT_EQ(hit->source_class, 13) << c.what;
        }
        if (c.source_kind == 1) {
            EXPECT_EQ(hit->source_moby, c.source) << c.what;
        }
    }
}

// Step 1 with the mirror option: the game sees the left stick's x negated.
TEST(GameTickSteps, TheMirrorOptionReachesThePad) {
    const PadReport right = pad_frame_to_ps2_report(pad_frame_with_left_stick(PadFrame{}, 1.0f, 0.0f));
    Ps2Float x[2];
    for (const uint8_t mirror : {0, 1}) {
        TickRun run;
        run.play().tick.options.mirror = mirror;
        run.rig->tick(run.play(), right);
        x[mirror] = run.play().tick.pad.game_sticks[2];
    }
    EXPECT_FALSE(x[0].is_zero());
    EXPECT_EQ(x[1], -x[0]);
}

// Step 19's context carries the camera view's third second value as the
// camera yaw.
TEST(GameTickSteps, TheFrameUpdateSeesTheCameraYaw) {
    TickRun run;
    run.play().tick.camera.view.second = {f(1), f(2), f(3)};
    run.play().tick.camera.view.rows[0] = {f(9), f(9), f(9), f(9)};
    run.rig->tick(run.play(), kReport);
    EXPECT_EQ(run.rig->hero.camera_z_bits, f(3).bits);
}

// Step 12: with a class-758 or class-803 moby in the table, the special
// records are gathered among the mobys near the view's eye (x, y, z) with
// the view's first second value as the fourth lane.
TEST(GameTickSteps, SpecialClassesAreGatheredNearTheEye) {
    for (const uint16_t cls : {uint16_t{758}, uint16_t{803}}) {
        TickRun run;
        run.play().tick.mobys.records[1].class_id = cls;
        run.play().tick.camera.view.eye = {f(1), f(2), f(3)};
        run.play().tick.camera.view.second = {f(4), f(5), f(6)};
        run.rig->tick(run.play(), kReport);
        EXPECT_EQ(run.rig->state.near_position, (Ps2Vec{f(1), f(2), f(3), f(4)})) << cls;
    }
}

// The special records come from the near list as it is given, in its order;
// only without one (no list, or no state services) from the live rows at the
// table's start.
TEST(GameTickSteps, SpecialClassesFromTheNearListElseFromTheLiveRows) {
    struct Case {
        const char* what;
        bool services;
        std::optional<std::vector<uint64_t>> near;
        std::vector<uint64_t> rows;  // the rows whose special record is asked for
        bool live_rows;
    };
    const Case cases[] = {
        {"the near list, in its order", true, std::vector<uint64_t>{2, 1}, {2, 1}, false},
        {"an empty near list", true, std::vector<uint64_t>{}, {}, false},
        {"no near list", true, std::nullopt, {0, 1, 2}, true},
        {"no state services", false, std::vector<uint64_t>{2}, {0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        TickRun run;
        run.play().tick.mobys.records[1].class_id = 758;
        run.rig->with_services = c.services;
        run.rig->state.near = c.near;
        run.rig->tick(run.play(), kReport);
        Calls expected;
        if (c.live_rows) expected.push_back(call("stages.live_rows"));
        // The level's shared record comes with the state services.
        for (const uint64_t row : c.rows) expected.push_back(call("stages.special", row, c.services));
        Calls seen;
        for (const std::string& line : run.rig->log.calls())
            if (line.starts_with("stages.special(") || line.starts_with("stages.live_rows(")) seen.push_back(line);
        EXPECT_THAT(seen, ::testing::ElementsAreArray(expected)) << c.what;
    }
}

// Step 23: a ready held transform is written to the held moby once; a held
// row at the table's end is left alone (the table as after a tick without
// a held moby).
TEST(GameTickSteps, TheHeldMobyTakesTheHeldTransform) {
    TickRun plain;
    plain.rig->tick(plain.play(), kReport);
    for (const bool inside : {true, false}) {
        TickRun run;
        HeroRecord& hero = run.play().tick.hero;
        const uint64_t rows = run.play().tick.mobys.size();
        hero.transform_ready = 1;
        hero.held_flag = 1;
        hero.held_row = inside ? rows - 1 : rows;
        hero.held_position = {f(7), f(8), f(9), f(1)};
        hero.held_rows = {Ps2Vec{f(1), f(2), f(3), f(4)}, Ps2Vec{f(5), f(6), f(7), f(8)},
                          Ps2Vec{f(9), f(10), f(11), f(12)}};
        run.rig->tick(run.play(), kReport);
        const MobyRecord& last = run.play().tick.mobys.records[rows - 1];
        EXPECT_EQ(hero.transform_ready, 0u) << inside;
        if (inside) {
            EXPECT_EQ(last.position, hero.held_position);
            for (size_t i = 0; i < 12; ++i) EXPECT_EQ(last.matrix[i], f(float(i + 1))) << "element " << i;
        } else {
            const MobyRecord& unheld = plain.play().tick.mobys.records[rows - 1];
            EXPECT_EQ(last.position, unheld.position);
            EXPECT_EQ(last.matrix, unheld.matrix);
        }
    }
}

// The item resync's targets (step 13) are gathered only when a reset will
// run this tick (a body switch, or an override of kind 5) and the hero's
// item target is not -2: the targets are then asked for a second time.
TEST(GameTickSteps, TheResyncGathersTargetsOnlyForAResetThatWillRun) {
    struct Case {
        const char* what;
        bool body_switch;
        uint8_t override_kind;
        int32_t item_target;
        size_t target_calls;
    };
    const Case cases[] = {
        {"nothing pending", false, 255, 0, 1},
        {"a body switch", true, 255, 0, 2},
        {"a body switch, no item target", true, 255, -2, 1},
        {"an override of kind 5", false, 5, 0, 2},
        {"an override of another kind", false, 1, 0, 1},
    };
    for (const Case& c : cases) {
        TickRun run;
        run.play().tick.hero.item_target = c.item_target;
        if (c.body_switch) {
            BodySwitchRequest request;
            request.body_switch_state = 83;
            request.body_switch_body = 3;
            run.play().tick.hero.body_switch = request;
        }
        HeroSnapshot snapshot;
        snapshot.overrides[1].kind = c.override_kind;
        run.rig->state.snapshot = snapshot;
        run.rig->stages.targets = {1, 2};
        run.rig->tick(run.play(), kReport);
        EXPECT_EQ(count_of(run.rig->log.calls(), call("stages.targets", true)), c.target_calls) << c.what;
    }
}

// The items step is handed an animation snapshot when the hero asks
// for one or while the comet is out (its held model's mode byte at 10); the
// hero's own item mode word plays no part.
TEST(GameTickSteps, TheItemsStepTakesASnapshotWhenAskedOrWhileTheCometIsOut) {
    struct Case {
        uint8_t item_snapshot;
        std::optional<uint8_t> held_mode;
        uint32_t hero_item_mode;
        bool snapshot;
    };
    const Case cases[] = {{0, std::nullopt, 0, false}, {1, std::nullopt, 0, true}, {0, 10, 0, true},
                          {0, 9, 0, false},            {0, 11, 0, false},          {0, std::nullopt, 10, false},
                          {0, 0, 10, false},           {1, 0, 0, true}};
    for (const Case& c : cases) {
        TickRun run;
        run.play().tick.item_model = ItemModel{};
        run.play().tick.hero.item_snapshot = c.item_snapshot;
        run.play().tick.hero.item_mode = c.hero_item_mode;
        if (c.held_mode) {
            run.play().tick.hero.held_item = HeldItem{};
            run.play().tick.hero.held_item->held_item_mode = *c.held_mode;
        }
        run.play().tick.hero.item_target = -2;
        run.rig->tick(run.play(), kReport);
        EXPECT_THAT(run.rig->log.calls(), ::testing::Contains(call("items.step", 99, c.snapshot)))
            << int(c.item_snapshot) << " " << (c.held_mode ? int(*c.held_mode) : -1) << " " << c.hero_item_mode;
    }
}

// Steps 18 and 21: the item state's selected and requested items are the
// hero's current and requested items in his frame update; a request he
// makes there (the board pickup's 36) becomes the item state's, and one he
// leaves alone stays.
TEST(GameTickSteps, TheItemStateAndTheHerosItemsMeetAroundTheFrameUpdate) {
    struct Case {
        const char* label;
        std::optional<uint32_t> hero_request;
        uint32_t requested_after;
    };
    const Case cases[] = {{"left alone", std::nullopt, 15}, {"the board weapon", 36u, 36}, {"cleared", 0u, 0}};
    for (const Case& c : cases) {
        TickRun run;
        run.play().tick.items = ItemSelection{15, 9, 11, 0, 0};
        run.play().tick.hero.current_item_id = 3;
        run.play().tick.hero.requested_item = 4;
        run.rig->hero.request_item = c.hero_request;
        run.rig->tick(run.play(), kReport);
        EXPECT_EQ(run.rig->hero.items_seen, (std::array<uint32_t, 2>{9, 15})) << c.label;
        EXPECT_EQ(run.play().tick.items, (ItemSelection{c.requested_after, 9, 11, 0, 0})) << c.label;
        EXPECT_EQ(run.play().tick.hero.current_item_id, 9u) << c.label;
    }
}

// Step 28: while a body is active the body step runs and the hero's moby is
// refreshed right after it, whichever body it is.
TEST(GameTickSteps, AnActiveBodyStepsAndTheHeroMobyIsRefreshedAfterIt) {
    for (const uint8_t body : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
        TickRun run;
        run.play().tick.hero.active_body = body;
        run.rig->tick(run.play(), kReport);
        const Calls calls = run.rig->log.calls();
        const auto stepped = std::find(calls.begin(), calls.end(), call("hero.body_tick", 0, 0));
        ASSERT_NE(stepped, calls.end()) << int(body);
        ASSERT_NE(stepped + 1, calls.end()) << int(body);
        EXPECT_EQ(*(stepped + 1), call("state.refresh", 0)) << int(body);
    }
}

// The buttons a put-away item asks to count as let go join the pad's
// released mask after the items step, once.
TEST(GameTickSteps, PutAwayReleaseBitsJoinTheReleasedMaskOnce) {
    TickRun base;
    base.play().tick.item_model = ItemModel{};
    base.rig->tick(base.play(), kReport);
    const uint32_t plain = base.play().tick.pad.released;
    TickRun run;
    run.play().tick.item_model = ItemModel{};
    run.rig->items.release_bits = 0x5;
    run.rig->tick(run.play(), kReport);
    EXPECT_EQ(run.play().tick.pad.released, plain | 0x5u);
    EXPECT_EQ(run.play().tick.hero.equipment.dora.pad_release_bits, 0);
    // Without an item model no items step runs, and nothing is added.
    TickRun bare;
    bare.play().tick.hero.equipment.dora.pad_release_bits = 0x4;
    bare.rig->tick(bare.play(), kReport);
    EXPECT_EQ(bare.play().tick.pad.released & 0x4u, plain & 0x4u);
}

// Step 33: a camera reset the hero asked for goes first among the second
// commands, as a command of kind 6.
TEST(GameTickSteps, ACameraResetLeadsTheSecondCommands) {
    TickRun run;
    run.play().tick.hero.camera_reset_request = 1;
    run.rig->state.commands = {{}, {CameraCommand{.kind = 2}}};
    run.rig->tick(run.play(), kReport);
    EXPECT_THAT(run.rig->log.calls(), ::testing::Contains(call("camera.apply", std::string("62"), 0)));
    EXPECT_EQ(run.play().tick.hero.camera_reset_request, 0);
}

// Step 39: the outcome's cut flag is set exactly on the ticks whose camera
// stage changed the follow camera's cut word (the fake's every 100th).
TEST(GameTickSteps, TheCutFlagFollowsTheCutWord) {
    TickRun run;
    std::vector<uint64_t> cuts;
    for (uint64_t t = 0; t < 250; ++t)
        if (run.rig->tick(run.play(), kReport).cut != 0) cuts.push_back(t);
    EXPECT_EQ(cuts, (std::vector<uint64_t>{99, 199}));
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kTwoRunGoldens[] = {
    {"pad report", 600, 0x3f76fe5b5789bfdb,
     {0x764d6fec71c78e14, 0xc7f38e764fb8a0ab, 0x20689b91dfd2c076, 0x327c632f3a7bfab8, 0xba168821ceddb585,
      0x7170ac4bc9362e81, 0xa461db360248694e, 0x6ce263dd21c16e13, 0x261c0bf23ba62fa7, 0x4b815aef14f71012,
      0x113478daae15daec}},
    {"services absent", 600, 0x3f76fe5b5789bfdb,
     {0x764d6fec71c78e14, 0xc7f38e764fb8a0ab, 0x20689b91dfd2c076, 0x327c632f3a7bfab8, 0xba168821ceddb585,
      0x7170ac4bc9362e81, 0xa461db360248694e, 0x6ce263dd21c16e13, 0x261c0bf23ba62fa7, 0x4b815aef14f71012,
      0x113478daae15daec}},
    {"travel hold", 600, 0x8ff20005e364fa0b,
     {0xe0298ee42f5893d1, 0x7c133307cea9910f, 0x0e2867a9cbf95c33, 0x1a4138fcbe9e8e93, 0xa4232ea60ba2cebb,
      0xfde94902cb3ac0bf, 0xb90bf1dbe80f2604, 0x02c1443012aca53a, 0x970f9ad2257700e3, 0x60d45806df59d3c7,
      0xcb36d284f385600d}},
    {"hero kind 1", 600, 0x76da98a6d9465d3f,
     {0x12a7b358df0b49bd, 0xca78b94e540d61f5, 0xea76507d5dcbfc3d, 0x8dd7da8bc062d2bc, 0x58504c12ffcf31c3,
      0x60c419a2820696d7, 0xbff796d1dcbb7986, 0x2e165f478fc85a1a, 0x57b8455be2202c8e, 0x874cf6d44d658cc8,
      0x817107ebe4c17077}},
    {"switch pulse frame 1", 600, 0x252994cc6a88bd76,
     {0x39cc062862ffabe4, 0xea6e978f654d1e55, 0x994d5274810e17c1, 0x3122f60c3dc34190, 0x32169b0f1e02a618,
      0xb92750cad18efdb7, 0xa3bcf3a616592454, 0x4e3527880380cdf8, 0x0f6eaafa9fadd9ce, 0x10be167565e6f35b,
      0xadac79759ead596f}},
};

TEST(GameTick, TwoRunsGiveTheSameDigestEveryTick) {
    // The scenarios whose levels part from the first one's over the run.
    const std::set<std::string> parting = {"pad report", "services absent", "travel hold", "hero kind 1",
                                           "switch pulse frame 1"};
    for (const Scenario& sc : scenarios()) {
        if (!parting.contains(sc.name)) continue;
        SCOPED_TRACE(sc.name);
        auto build = [&sc] {
            TickRun run;
            sc.setup(run);
            return run;
        };
        auto tick = [](TickRun& run, uint64_t t) {
            PadFrame frame = PadFrame{};
            if (t % 7 < 3) frame = pad_frame_press(frame, pad::kSquare);
            const PadReport report = pad_frame_to_ps2_report(frame);
            run.rig->tick(run.play(), report);
        };
        const auto digests = run_headless(build, tick, 600);
        EXPECT_TRUE(same_digests(digests, run_headless(build, tick, 600)));
        EXPECT_TRUE(matches_golden(kTwoRunGoldens, sc.name, digests));
        // The level changes from tick to tick: the digests follow it.
        EXPECT_NE(digests.front(), digests.back());
    }
}

}  // namespace
}  // namespace qz::game::test
