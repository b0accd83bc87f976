// The whistle: its rings (how often they start, how long they live, how
// they grow, the ten-ring limit), the lure call's results, and the handler
// as its row runs it: the draw, the 16 held ticks before it plays, a fresh
// press, the delay drawn at a press, the loop with its lure every fourth
// tick, the stops, the sound index's wrap, and a pinned fire-button run.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/hero/gadgets/zazaroz.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game::test {
namespace {

constexpr uint16_t kZzWhistleClass = 214;

TEST(ZazarozRings, OneEveryTenTicksLivingTwentyNineGrowingByAThird) {
    ZazarozState z;
    z.rings_reset = 1;
    std::vector<size_t> live;
    std::vector<float> first_radius;
    for (int t = 0; t < 60; ++t) {
        z.rings_off = 0;
        zazaroz_rings_step(z);
        size_t n = 0;
        for (const TauntRing& r : z.taunt_rings) n += r.active;
        live.push_back(n);
        first_radius.push_back(z.taunt_rings[0].radius);
    }
    EXPECT_EQ(z.ring_life, 30u);
    EXPECT_FLOAT_EQ(z.ring_rate, 0.033333335f);
    // Rings start on ticks 0, 10, 20, ...: each is live for 29 ticks.
    const std::vector<std::pair<int, size_t>> counts = {{0, 1}, {9, 1}, {10, 2}, {20, 3}, {28, 3}, {29, 2}, {30, 3}};
    for (const auto& [t, n] : counts) EXPECT_EQ(live[t], n) << "tick " << t;
    // The first record: 28 steps of a third (by single-precision sums) on its
    // last live tick, just under 10; inactive after (its radius kept), and
    // taken again by the ring of tick 30.
    float model = 0.0f;
    for (int k = 0; k < 29; ++k) model += 0.33333334f;
    EXPECT_EQ(first_radius[28], model);
    EXPECT_LT(model, 10.0f);
    EXPECT_EQ(z.taunt_rings[0].ring_word, 20);
    EXPECT_FLOAT_EQ(first_radius[30], 0.33333334f);
}

TEST(ZazarozRings, ANewRingWaitsForAFreeRecordAndNoneStartWhileOff) {
    ZazarozState z;
    z.ring_life = 30;
    for (TauntRing& r : z.taunt_rings) r = {1.0f, 5, 20, 1};
    z.taunt_rings[6].life = 2;
    z.rings_off = 0;
    zazaroz_rings_step(z);  // all ten live: nothing starts, the wait stays
    EXPECT_EQ(z.ring_wait, 0u);
    EXPECT_EQ(z.taunt_rings[6].life, 1);
    zazaroz_rings_step(z);  // record 6 ends this tick, after the start test
    EXPECT_EQ(z.taunt_rings[6].active, 0);
    zazaroz_rings_step(z);
    EXPECT_EQ(z.taunt_rings[6].active, 1);
    EXPECT_EQ(z.taunt_rings[6].life, 29);
    EXPECT_EQ(z.ring_wait, 10u);
    // Off: the wait does not count down and no ring starts.
    z.rings_off = 1;
    for (TauntRing& r : z.taunt_rings) r.active = 0;
    z.ring_wait = 1;
    zazaroz_rings_step(z);
    EXPECT_EQ(z.ring_wait, 1u);
    for (const TauntRing& r : z.taunt_rings) EXPECT_EQ(r.active, 0);
}

// The hero at (10, 20, 30) with the whistle drawn (class 214: four
// sequences, resting in sequence 1), the fire button on circle.
struct ZzRig : ItemRig {
    RecordingGameServices svc;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers guns{shots, sounds};
    ZzRig() {
        ItemClassRecord whistle;
        whistle.class_id = kZzWhistleClass;
        whistle.pose = item_class_pose(4, 8);
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(whistle);
        model.classes = classes;
        model.slots[kZazarozItem] = {0, kZzWhistleClass, 0};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = kZazarozItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = kZzWhistleClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(2), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        m.layer.anim.current_sequence = 1;
        m.layer.anim.target_sequence = 1;
        hero.held_item = m;
        hero.held_item->held_item_mode = 2;
        hero.taunt_mask = {1, 1, 1};
    }
    void hold(bool on) {
        const uint32_t was = pad.buttons & pad::kCircle;
        pad.buttons = on ? pad::kCircle : 0;
        pad.pressed = on && was == 0 ? pad::kCircle : 0;
    }
    void run() {
        guns.run_handler(kZazarozItem, hero, mobys, anim, tick(), svc, seed);
        pad.pressed = 0;
        ++frame;
    }
    ZazarozState& zz() { return hero.equipment.zazaroz; }
    uint8_t sequence() const { return hero.held_item->layer.anim.target_sequence; }
    uint8_t& mode() { return hero.held_item->held_item_mode; }
    // The sound step's answer for the loop slot.
    void loop_playing(bool on) { hero.equipment.gadget_loop_playing[4] = on ? 1 : 0; }
    size_t commands(int16_t kind) const {
        size_t n = 0;
        for (const GadgetSoundCommand& c : hero.equipment.gadget_sound_queue) n += c.kind == kind ? 1 : 0;
        return n;
    }
};

TEST(ZazarozFlow, TheDrawResetsTheRingsAndWaitsForTheModel) {
    ZzRig r;
    r.mode() = 0;
    r.zz().taunt_playing = 1;
    r.zz().taunt_rings[3] = {4.0f, 9, 20, 1};
    r.run();
    EXPECT_EQ(r.mode(), 1);
    EXPECT_EQ(r.zz().taunt_playing, 0);
    EXPECT_EQ(r.zz().taunt_rings[3].active, 0);
    EXPECT_EQ(r.zz().ring_life, 30u);
    EXPECT_FLOAT_EQ(r.zz().taunt_radius, 30.0f);
    ASSERT_EQ(r.commands(6), 1u);
    EXPECT_EQ(r.hero.equipment.gadget_sound_queue[0], (GadgetSoundCommand{6, 0, 0, 4, 0, 0, 0}));
    r.run();
    EXPECT_EQ(r.mode(), 1);
    r.hero.held_item->layer.anim.advance_flags = 1;  // a frame boundary only
    r.run();
    EXPECT_EQ(r.mode(), 1);
    r.hero.held_item->layer.anim.advance_flags = 2;
    r.zz().taunt_hold_ticks = 7;
    r.run();
    EXPECT_EQ(r.mode(), 2);
    EXPECT_EQ(r.zz().taunt_hold_ticks, 0);
    // The put-away sequence: mode 3, nothing else.
    r.hero.held_item->layer.anim.target_sequence = 2;
    r.run();
    EXPECT_EQ(r.mode(), 3);
    // The ring block follows the mouth every tick but while put away.
    EXPECT_EQ(r.zz().taunt_rings_on, 1u);
    EXPECT_EQ(r.zz().taunt_rings_tick, r.frame - 1);
    EXPECT_FLOAT_EQ(r.zz().ring_center[0], 10.5f);
    EXPECT_EQ(r.zz().ring_axis, (std::array<float, 3>{-0.0f, -1.0f, -0.0f}));
    EXPECT_EQ(r.zz().ring_back, (std::array<float, 3>{-0.0f, -0.0f, 1.0f}));
    r.hero.held_item_tag = 3;
    r.run();
    EXPECT_EQ(r.zz().taunt_rings_tick, r.frame - 2);
}

TEST(ZazarozFlow, AFreshPressStartsAtOnceWithADelayDraw) {
    for (uint32_t s0 : {1u, 4242u, 0x89abcdefu}) {
        ZzRig r;
        r.seed = s0;
        r.hero.taunt_index = 1;
        r.hold(true);
        r.run();
        uint32_t model = s0;
        EXPECT_EQ(r.zz().taunt_delay, static_cast<int32_t>(((rand_step(model) >> 16) & 0x7fff) % 31 + 15)) << s0;
        EXPECT_EQ(r.seed, rand_step(s0));
        EXPECT_EQ(r.sequence(), 3);
        EXPECT_EQ(r.zz().taunt_playing, 1);
        ASSERT_EQ(r.commands(5), 1u);
        const GadgetSoundCommand& c = r.hero.equipment.gadget_sound_queue.back();
        EXPECT_EQ(c.word, 1u);  // the sound index before it stepped
        EXPECT_EQ(c.a, 1u);
        EXPECT_EQ(c.b, 4u);
        EXPECT_EQ(r.hero.taunt_index, 2u);
        EXPECT_EQ(r.zz().taunt_calls, 1u);
        EXPECT_EQ(r.svc.runs, 1u);
    }
}

TEST(ZazarozFlow, TheSoundIndexWrapsWhenTheNextHasNoSound) {
    struct Row {
        std::vector<uint8_t> mask;
        uint32_t index, next;
    };
    const std::vector<Row> rows = {
        {{1, 1, 1}, 0, 1}, {{1, 1, 0}, 1, 0}, {{1, 1, 1}, 2, 0}, {{}, 0, 0}, {{1, 0, 2}, 1, 2},
    };
    for (const Row& w : rows) {
        ZzRig r;
        r.hero.taunt_mask = w.mask;
        r.hero.taunt_index = w.index;
        r.hold(true);
        r.run();
        EXPECT_EQ(r.hero.taunt_index, w.next) << w.index;
    }
}

TEST(ZazarozFlow, AHeldButtonCountsSixteenTicksFirst) {
    ZzRig r;
    r.pad.buttons = pad::kCircle;  // held since before the draw: no press
    for (int t = 1; t <= 17; ++t) {
        r.run();
        ASSERT_EQ(r.zz().taunt_playing, 0) << t;
        EXPECT_EQ(r.zz().taunt_hold_ticks, t);
        EXPECT_EQ(r.sequence(), 1);
    }
    r.run();  // the 18th held tick: over 16
    EXPECT_EQ(r.zz().taunt_playing, 1);
    EXPECT_EQ(r.sequence(), 3);
    EXPECT_EQ(r.zz().taunt_hold_ticks, 0);
    EXPECT_EQ(r.seed, 4242u);  // no delay draw without a press
    // A board lock while counting resets the count.
    ZzRig b;
    b.pad.buttons = pad::kCircle;
    b.run();
    b.hero.equipment.aim.board_lock = 1;
    b.run();
    EXPECT_EQ(b.zz().taunt_hold_ticks, 0);
    b.pad.pressed = pad::kCircle;
    b.run();
    EXPECT_EQ(b.zz().taunt_playing, 0);  // a locked press does not start it
}

TEST(ZazarozFlow, ThePlayingWhistleLuresEveryFourthTickAndStops) {
    ZzRig r;
    r.frame = 12;
    r.hold(true);
    r.run();  // started on frame 12
    r.loop_playing(true);
    r.hero.held_item->layer.anim.target_sequence = 3;
    for (int i = 0; i < 12; ++i) r.run();  // frames 13..24: lures on 16, 20, 24
    EXPECT_EQ(r.zz().taunt_calls, 4u);
    EXPECT_EQ(r.zz().taunt_long_hold, 12);
    EXPECT_EQ(r.zz().taunt_hold_ticks, 12);
    // Released before 30 ticks of whistling: it plays on.
    r.hold(false);
    r.run();
    EXPECT_EQ(r.zz().taunt_playing, 1);
    // Released after: it stops, the model blending back to its sequence 1
    // over 5 ticks.
    r.zz().taunt_long_hold = 30;
    HeldItem model = *r.hero.held_item;
    formats::anim_play(model.layer.anim, r.model.class_record(kZzWhistleClass)->pose, 1, 0, 5, &model.layer.snapshot);
    r.run();
    EXPECT_EQ(r.zz().taunt_playing, 0);
    EXPECT_EQ(r.sequence(), 1);
    EXPECT_EQ(r.hero.held_item->layer.anim, model.layer.anim);
    EXPECT_EQ(r.commands(6), 1u);
    EXPECT_EQ(r.zz().taunt_hold_ticks, 0);
    // A board lock stops it while held, and resets the long hold.
    ZzRig b;
    b.hold(true);
    b.run();
    b.loop_playing(true);
    b.hero.held_item->layer.anim.target_sequence = 3;
    b.run();
    b.hero.equipment.aim.board_lock = 1;
    b.run();
    EXPECT_EQ(b.zz().taunt_playing, 0);
    EXPECT_EQ(b.zz().taunt_long_hold, 0);
}

TEST(ZazarozFlow, WithoutTheItemModelOnlyTheRingBlockMoves) {
    ZzRig r;
    r.hold(true);
    ItemTickInfo t = r.tick();
    t.env.model = nullptr;
    r.guns.run_handler(kZazarozItem, r.hero, r.mobys, r.anim, t, r.svc, r.seed);
    EXPECT_EQ(r.zz().taunt_playing, 0);
    EXPECT_EQ(r.zz().taunt_radius, 0.0f);
    EXPECT_EQ(r.zz().taunt_rings_on, 1u);
}

TEST(ZazarozFlow, RingsStartOnlyWhileTheWhistlePlays) {
    ZzRig r;
    r.zz().rings_reset = 1;
    r.run();  // resting: sequence 1
    for (const TauntRing& g : r.zz().taunt_rings) EXPECT_EQ(g.active, 0);
    EXPECT_EQ(r.zz().rings_off, 1);
    r.hero.held_item->layer.anim.target_sequence = 3;
    r.run();
    EXPECT_EQ(r.zz().taunt_rings[0].active, 1);
    EXPECT_EQ(r.zz().rings_off, 0);
    r.hero.held_item->layer.anim.target_sequence = 3;
    r.hero.equipment.aim.board_lock = 1;
    r.run();
    EXPECT_EQ(r.zz().rings_off, 1);
}

TEST(ZazarozLure, TheLureCallKeepsWhatTheLureReports) {
    ArenaRig arena(12);
    arena.ctx.hero.position = {rf(100), rf(100), rf(8), {}};
    arena.ctx.hero.rotation = {};
    const auto crate = [&](uint64_t row, uint16_t cls, float x) {
        MobyRecord& m = arena.moby(row);
        m.class_id = cls;
        m.state = 1;
        m.position = {rf(x), rf(100), rf(8), {}};
        m.flags |= moby_flag::kTarget;
        m.pvars.assign(64, 0);
        pvar_write_u32(arena.ctx.table, row, 0, 28);
    };
    crate(1, 500, 104);
    crate(2, 502, 106);  // lured, never attacked
    crate(3, 502, 140);  // beyond the reach
    ZzRig r;
    r.svc.run_rule = [&arena](const std::function<void(ServicesContext&)>& body) { body(arena.ctx); };
    r.hero.held_item->held_item_position = {rf(104), rf(100), rf(8)};
    r.zz().taunt_radius = 30.0f;
    r.zz().taunt_delay = 99;
    r.zz().taunt_count = 1;
    ItemTickInfo t = r.tick();
    t.env.target_rows = std::vector<uint64_t>{1, 2, 3};
    zazaroz_lure_call(r.hero, t, r.svc);
    EXPECT_EQ(r.zz().taunted, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(r.zz().taunt_count, 1u);
    EXPECT_NE(r.zz().taunt_delay, 99);  // the attack's timer
    EXPECT_EQ(r.zz().taunt_calls, 1u);
    // Nothing to attack: the delay stays.
    arena.moby(1).class_id = 502;
    r.zz().taunt_delay = 99;
    zazaroz_lure_call(r.hero, t, r.svc);
    EXPECT_EQ(r.zz().taunt_delay, 99);
    EXPECT_EQ(r.zz().taunt_count, 0u);
    EXPECT_EQ(r.zz().taunt_calls, 2u);
}

// Drawn, then fire held from the first tick for 50 ticks (counted 16 ticks
// first: no press while drawing), let go, pressed and held again for 100:
// the counts, the loop (its playing flag as the sound step would keep it),
// the lures and rings.
const GoldenDigests kZazarozRunGoldens[] = {
    {"ZazarozRun.TwoWhistles", 200, 0xd75f2fdd097b954d,
     {0xb8d420d8c24a2535, 0x5e5ee53670c9d0b4, 0x7975caab80f51331, 0xb2835d168f981efd, 0xbcc8a5abf6506a3a}},
};

TEST(ZazarozRun, TwoWhistlesAreRepeatableAndPinned) {
    const auto build = [] {
        auto r = std::make_unique<ZzRig>();
        r->mode() = 0;  // drawn on the first tick (the model's draw already over)
        r->hero.held_item->layer.anim.advance_flags = 2;
        return r;
    };
    const auto tick = [](std::unique_ptr<ZzRig>& r, uint64_t t) {
        r->hold(t < 50 || (t >= 70 && t < 170));
        r->run();
        // The sound step: the loop plays from the tick after its start
        // command until a stop.
        for (const GadgetSoundCommand& c : r->hero.equipment.gadget_sound_queue) {
            if (c.kind == 5) r->loop_playing(true);
            if (c.kind == 6) r->loop_playing(false);
        }
        r->hero.equipment.gadget_sound_queue.clear();
    };
    const auto digest = [](Digest& d, const std::unique_ptr<ZzRig>& r) {
        digest_fields(d, r->hero.equipment);
        d.add(r->seed, r->hero.taunt_index, r->hero.held_item->layer.anim.target_sequence);
    };
    EXPECT_TRUE(runs_repeatably(build, tick, digest, 200));
    EXPECT_TRUE(matches_golden(kZazarozRunGoldens, "ZazarozRun.TwoWhistles", run_headless(build, tick, digest, 200)));
    // Each hold plays: a lure at each start and every fourth tick; three
    // rings live at most; the second stops on its release.
    auto r = build();
    size_t most_rings = 0;
    for (uint64_t t = 0; t < 200; ++t) {
        tick(r, t);
        size_t n = 0;
        for (const TauntRing& g : r->zz().taunt_rings) n += g.active;
        most_rings = std::max(most_rings, n);
    }
    EXPECT_GT(r->zz().taunt_calls, 30u);
    EXPECT_EQ(most_rings, 3u);
    EXPECT_EQ(r->zz().taunt_playing, 0);
}

}  // namespace
}  // namespace qz::game::test
