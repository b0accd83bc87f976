// The follow camera and the equipment together through the game tick: 600
// ticks with the item model set (the wrench drawn at the start, the gun asked
// for, square back to the wrench and swinging it), the right stick turning
// the camera, the left stick walking the hero, and the hero held in a jump, a
// flip, a glide and the death fall for stretches of the run. The camera's
// record and the item fields are digested every tick, twice the same.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/follow_camera_routines.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/items/item_routines.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/src/tick/tick_stages.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The states the hero is held in, by tick: his own frame update runs, and
// then the state (and its movement kind) is the scripted one.
struct CihStretch {
    uint64_t from, to;
    uint32_t state;
};
constexpr CihStretch kCihStretches[] = {
    {260, 295, 7},    // jump
    {330, 365, 11},   // side / back flip
    {400, 450, 8},    // pack glide
    {500, 560, 119},  // death fall
};

// The scripted state of tick `tick` laid over the hero.
void cih_scripted_state(HeroRecord& h, uint64_t tick) {
    for (const CihStretch& s : kCihStretches) {
        if (tick < s.from || tick >= s.to) continue;
        if (h.state != s.state) {
            h.prev_state = h.state;
            h.prev_state_kind = h.state_kind;
        }
        h.state = s.state;
        h.state_kind = HERO_STATES[s.state].kind;
    }
}

struct CihRun {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).dynamic_slots(2).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    // The real hero core, with the scripted states laid over its frame update.
    HeroCore core;
    RecordingHeroCore hero{core, hero_routine::kAll};
    uint64_t tick_number = 0;
    FollowCameraRoutines cameras;
    TickStages stages{hero, cameras};
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();
    RecordingHandlers handlers;
    HeroItemRoutines items{handlers};

    TickRoutines routines() {
        TickRoutines r = rig->routines();
        r.hero = &hero;
        r.cameras = &cameras;
        r.items = &items;
        r.stages = &stages;
        return r;
    }
    CihRun() {
        hero.after_frame_update = [this](Play& play) { cih_scripted_state(play.tick.hero, tick_number); };
        rig->world.level = hero_room_level();
        MobyArray table = level.play->tick.mobys;
        table.records[0].position = Ps2Vec{f(100.5f), f(102), f(10), {}};
        HeroSource source;
        source.world = &rig->world;
        level.play->tick = tick_state_new_with(routines(), source, std::move(table), 0, TickOptions{}, f(5.0f), 1234);
        level.play->tick.item_model = item_model_set();
        Ps2Mat4 hand{};
        hand[0] = {f(1), {}, {}, {}};
        hand[1] = {{}, f(1), {}, {}};
        hand[2] = {{}, {}, f(1), {}};
        hand[3] = {f(0.5f), {}, f(1.0f), f(1)};
        anim.layered_pose = {hand};
    }
    TickOutcome tick(uint64_t n) {
        tick_number = n;
        // The menus' request for the gun comes through the item state.
        if (n == 20) level.play->tick.items.requested = 15;
        // Square puts the gun away for the wrench, then swings it.
        const uint32_t square = n == 100 || n == 170 || n == 176 ? pad::kSquare : 0u;
        PadFrame p = pad_stick(0.0f, n >= 200 && n < 230 ? -1.0f : 0.0f, square);
        if (n >= 30 && n <= 90) p.right_x = 255;
        rig->log.clear();
        const PadReport report = pad_frame_to_ps2_report(p);
        rig->hooks.state_services = &rig->state;
        return game_tick_with(routines(), *level.play, report, rig->world, anim, rig->hooks, rig->services, nullptr,
                              sound);
    }
};

void cih_digest(Digest& d, const std::unique_ptr<CihRun>& t) {
    const TickState& s = t->level.play->tick;
    const FollowCamera& c = s.camera;
    d.add(c.main, c.blend, c.view.eye, c.view.second, c.view.rows, c.view.mode_id, c.view.mode_extra, c.shakes);
    for (const CameraParam& p : c.params) d.add(p.value, p.word);
    d.add(s.hero.equipment, s.items.requested, s.items.selected, s.items.previous, s.items.wrench_drawn,
          s.hero.held_item_id, s.hero.held_item_tag, s.hero.current_item_id, s.hero.state);
}

// The run below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kCihGoldens[] = {
    {"CameraItemsHeadless.StatesItemsAndSticks", 600, 0xe6532e4a3446a38a,
     {0xf58a3ce79e5b21c2, 0x4dccf8bf920170f0, 0xa75d27950e34ece2, 0xea2ce57ff783e5c1, 0xec1bf1acfbe7fbf9,
      0x644923296f3b500b, 0x99f5f6e5c7f877cc, 0x4d71781283cbd607, 0x0051a6b344eacd8c, 0x75cb89096d9da9e0,
      0xaf1e1b7b5664a221}},
};

TEST(CameraItemsHeadless, StatesItemsAndSticks) {
    auto build = [] { return std::make_unique<CihRun>(); };
    auto tick = [](std::unique_ptr<CihRun>& t, uint64_t n) {
        const TickOutcome o = t->tick(n);
        ASSERT_EQ(o.kind, 0u) << n;
    };
    const auto pinned = run_headless(build, tick, cih_digest, 600);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, cih_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCihGoldens, "CameraItemsHeadless.StatesItemsAndSticks", pinned));

    // What the run shows: the items change hands as the script asks, and the
    // main camera's vertical follow answers each held state.
    auto t = build();
    std::vector<uint8_t> modes;
    std::vector<uint32_t> held;
    std::vector<float> eye_heights;
    for (uint64_t n = 0; n < 600; ++n) {
        tick(t, n);
        const TickState& s = t->level.play->tick;
        modes.push_back(s.camera.main.vertical_mode);
        held.push_back(s.hero.held_item_id);
        ASSERT_EQ(s.camera.view.mode_id, 0u) << n;
        eye_heights.push_back(s.camera.main.eye_height.to_host());
    }
    EXPECT_EQ(held[10], 8u) << "the wrench is drawn at the start";
    EXPECT_EQ(held[80], 15u) << "the gun comes on request";
    EXPECT_EQ(held[160], 8u) << "square brings the wrench back";
    auto seen = [&](uint64_t from, uint64_t to, uint8_t mode) {
        for (uint64_t n = from; n < to; ++n)
            if (modes[n] == mode) return true;
        return false;
    };
    EXPECT_TRUE(seen(260, 295, 2)) << "the jump";
    EXPECT_TRUE(seen(330, 365, 6)) << "the flip";
    EXPECT_GT(eye_heights[449], eye_heights[399] + 0.1f) << "the glide asks for a higher eye";
    EXPECT_TRUE(seen(500, 560, 11)) << "the death fall";
    EXPECT_FALSE(seen(0, 500, 11));
}

}  // namespace
}  // namespace qz::game::test
