// The level-15 giant pad: start-up (removed without a giant, the giant
// hidden, the level-18 rest once its group is done); the texts it offers in
// each body; boarding (the giant shown, body 2, the scene and the music) and
// leaving (the giant hidden, body 0, its pose reset, the scene and the
// music) on level 15, boarding only on level 18; what keeps the action
// button from working; the short block and a giant row outside the table;
// the registry row; a headless run of boarding and leaving, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rgpt_p = rarovi_giant_pad_pvar;
namespace rgpt_s = rarovi_giant_pad_state;

constexpr uint64_t kRgptPad = 1, kRgptGiant = 2;

struct RgptRig : test::RaroviArena {
    test::RecordingSound sound;
    RgptRig() : RaroviArena(6) {
        sound.log = &log();
        ctx.sound = &sound;
        animated(test::kRaroviGiantClass, 4, 8);
        ctx.level_groups = &groups;
        on_level(15);
        giant_pad(kRgptPad, int32_t(kRgptGiant));
        ctx.hero.health = 4;
    }
    // The level and the level's group table (every group's state 0).
    void on_level(uint32_t l) {
        game().current_level = l;
        groups.level = l;
    }
    void tick() { rarovi_giant_pad_update(ctx, kRgptPad); }
    uint8_t state() { return moby(kRgptPad).state; }
    // The pad ready and the hero at it in the body; a fresh frame.
    void ready(uint8_t body) {
        tick();
        tick();
        ASSERT_EQ(state(), rgpt_s::kReady);
        ctx.hero.active_body = body;
        ctx.hero.interaction_target = {1, kRgptPad};
        ++ctx.frame;
    }
    void press() { ctx.hero.input.pad.pressed = 0x10; }
    bool giant_hidden() {
        const MobyRecord& g = moby(kRgptGiant);
        return g.always_active == 0 && g.kept_in_grid == 0 && (g.flags & 1) != 0;
    }
    bool giant_shown() {
        const MobyRecord& g = moby(kRgptGiant);
        return g.always_active == 1 && g.kept_in_grid == 9 && (g.flags & 1) == 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>>& music() { return sound.values_set; }
};

TEST(RaroviGiantPad, StartsUpHidingItsGiant) {
    struct Case {
        const char* what;
        uint32_t level;
        bool request;  // a kind-2 request for the pad's group queued
        bool table;    // the group table answers 255 for the group
        uint8_t state;
    };
    const Case cases[] = {
        {"level 15", 15, false, false, rgpt_s::kArming},
        {"level 15, the group done: no matter", 15, true, true, rgpt_s::kArming},
        {"level 18", 18, false, false, rgpt_s::kArming},
        {"level 18, the group's request queued: rests", 18, true, false, rgpt_s::kDone},
        {"level 18, the group done in the table: rests", 18, false, true, rgpt_s::kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgptRig r;
        r.on_level(c.level);
        if (c.request) r.game().flow_requests.push_back({2, 3, 0});
        if (c.table) r.groups.states[3] = 255;
        r.moby(kRgptGiant).flags = 0x0100;
        r.tick();
        EXPECT_EQ(r.state(), c.state);
        EXPECT_TRUE(r.giant_hidden());
        EXPECT_EQ(r.moby(kRgptGiant).flags, 0x0101) << "its other flags kept";
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgptPad, rgpt_p::kCleared), 0xFFFFFFFFu);
    }
    // Another group's request does not count.
    RgptRig r;
    r.on_level(18);
    r.game().flow_requests.push_back({2, 4, 0});
    r.groups.states[2] = 255;
    r.tick();
    EXPECT_EQ(r.state(), rgpt_s::kArming);
    r.tick();
    EXPECT_EQ(r.state(), rgpt_s::kReady) << "one tick later";
}

TEST(RaroviGiantPad, WithoutAGiantItIsRemovedAndWithAGiantOutsideTheTableIdle) {
    RgptRig r;
    r.giant_pad(kRgptPad, -1);
    r.tick();
    EXPECT_TRUE(moby_state::is_removed(r.state()));

    for (int32_t giant : {-2, 5000}) {
        SCOPED_TRACE(giant);
        RgptRig q;
        q.set_i32(kRgptPad, rgpt_p::kGiant, giant);
        const MobyRecord before = q.moby(kRgptPad);
        q.tick();
        EXPECT_EQ(q.moby(kRgptPad), before);
    }
    // A pad that loses its giant once ready stays as it is.
    RgptRig q;
    q.ready(0);
    q.set_i32(kRgptPad, rgpt_p::kGiant, -1);
    q.press();
    q.tick();
    EXPECT_EQ(q.state(), rgpt_s::kReady);
    EXPECT_TRUE(q.game().flow_requests.empty());
}

TEST(RaroviGiantPad, ShortBlocks) {
    RgptRig r;
    r.moby(kRgptPad).pvars.resize(99);
    r.tick();
    EXPECT_EQ(r.state(), rgpt_s::kSetup);
    EXPECT_FALSE(r.giant_hidden());
    // 100 bytes: it works, the word at 104 lies past the block.
    RgptRig q;
    q.moby(kRgptPad).pvars.resize(100);
    q.tick();
    EXPECT_EQ(q.state(), rgpt_s::kArming);
    EXPECT_EQ(q.moby(kRgptPad).pvars.size(), 100u);
}

enum class RgptWhat { Nothing, Boards, Leaves };

TEST(RaroviGiantPad, TheActionButtonAtThePad) {
    struct Case {
        const char* what;
        uint32_t level;
        uint8_t body;
        int32_t text;  // 0 none
        RgptWhat does;
        uint64_t scene;  // the flow request's code, 0 none
        std::vector<std::pair<uint32_t, uint32_t>> music;
        uint8_t state;
    };
    const Case cases[] = {
        {"level 15, own body: boards", 15, 0, 15012, RgptWhat::Boards, 8, {{2, 4}}, rgpt_s::kReady},
        {"level 15, in the giant: leaves", 15, 2, 15013, RgptWhat::Leaves, 9, {{0, 5}}, rgpt_s::kReady},
        {"level 18, own body: boards and rests", 18, 0, 15012, RgptWhat::Boards, 6, {}, rgpt_s::kDone},
        {"level 18, in the giant: nothing", 18, 2, 0, RgptWhat::Nothing, 0, {}, rgpt_s::kReady},
        {"level 16, own body: boards, nothing more", 16, 0, 15012, RgptWhat::Boards, 0, {}, rgpt_s::kReady},
        {"level 16, in the giant: the text only", 16, 2, 15013, RgptWhat::Nothing, 0, {}, rgpt_s::kReady},
        {"level 15, the disguise: nothing", 15, 3, 0, RgptWhat::Nothing, 0, {}, rgpt_s::kReady},
        {"level 15, body 1: nothing", 15, 1, 0, RgptWhat::Nothing, 0, {}, rgpt_s::kReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgptRig r;
        r.on_level(c.level);
        r.ready(c.body);
        if (c.does == RgptWhat::Leaves) {
            r.moby(kRgptGiant).always_active = 1;
            r.moby(kRgptGiant).flags = 0;
            r.moby(kRgptGiant).anim.current_sequence = 3;
        }
        r.tick();
        EXPECT_EQ(r.game().message_box_text_id, c.text) << "offered without the button";
        EXPECT_EQ(r.game().message_box_owner, c.text != 0 ? 4u : 0u);
        EXPECT_TRUE(r.game().flow_requests.empty());
        r.press();
        r.tick();
        EXPECT_EQ(r.state(), c.state);
        switch (c.does) {
            case RgptWhat::Nothing:
                EXPECT_TRUE(r.giant_hidden());
                EXPECT_EQ(hero_body_override(r.ctx), c.body);
                break;
            case RgptWhat::Boards:
                EXPECT_TRUE(r.giant_shown());
                EXPECT_EQ(hero_body_override(r.ctx), 2) << "the hero in the giant";
                break;
            case RgptWhat::Leaves:
                EXPECT_TRUE(r.giant_hidden());
                EXPECT_EQ(hero_body_override(r.ctx), 0) << "the hero out of the giant";
                EXPECT_EQ(r.moby(kRgptGiant).anim.current_sequence, 0);
                break;
        }
        if (c.scene != 0) {
            ASSERT_EQ(r.game().flow_requests.size(), 1u);
            EXPECT_EQ(r.game().flow_requests[0], (FlowRequest{0, 0, c.scene}));
            EXPECT_EQ(r.game().flow_mode, 2u);
        } else {
            EXPECT_TRUE(r.game().flow_requests.empty());
        }
        EXPECT_EQ(r.music(), c.music);
    }
}

TEST(RaroviGiantPad, WhatKeepsTheButtonFromWorking) {
    enum Block { Elsewhere, Busy, FlowPending, Steering, BoxTaken, NoButton, OtherButton };
    struct Case {
        const char* what;
        Block block;
        bool text;  // the text still offered
    };
    const Case cases[] = {
        {"the hero at another moby", Elsewhere, false},
        {"the hero busy", Busy, false},
        {"a level-flow request pending", FlowPending, false},
        {"the hero in state 29", Steering, false},
        {"the message box another's", BoxTaken, false},
        {"no button", NoButton, true},
        {"another button", OtherButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgptRig r;
        r.ready(0);
        r.press();
        switch (c.block) {
            case Elsewhere: r.ctx.hero.interaction_target = {1, kRgptGiant}; break;
            case Busy: r.ctx.hero.interaction_busy = 1; break;
            case FlowPending: r.game().flow_mode = 2; break;
            case Steering: r.ctx.hero.state = 29; break;
            case BoxTaken: r.game().message_box_owner = 7; break;
            case NoButton: r.ctx.hero.input.pad.pressed = 0; break;
            case OtherButton: r.ctx.hero.input.pad.pressed = 0xFFEF; break;
        }
        r.tick();
        EXPECT_TRUE(r.giant_hidden());
        EXPECT_TRUE(r.game().flow_requests.empty());
        EXPECT_TRUE(r.music().empty());
        EXPECT_EQ(r.game().message_box_text_id == 15012, c.text);
    }
    // Interaction tag other than 1 names nothing.
    RgptRig r;
    r.ready(0);
    r.ctx.hero.interaction_target = {2, kRgptPad};
    r.press();
    r.tick();
    EXPECT_TRUE(r.giant_hidden());
}

TEST(RaroviGiantPad, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U500 1451"), &rarovi_giant_pad_update);
}

// ---- Headless ------------------------------------------------------------------------

// A pad on level 15 for 300 ticks, a frame a tick. The hero comes to the
// pad at tick 10 and presses the button at 20 (boarding); the scene ends at
// 40 (the flow mode back to 0) and the hero wears body 2 from then on; he
// presses at 100 (leaving) and, back in body 0 from 120, at 200 again.
struct RgptRun {
    RgptRig rig;
    void tick(uint64_t t) {
        ++rig.ctx.frame;
        HeroRecord& h = rig.ctx.hero;
        h.input.pad.pressed = (t == 20 || t == 100 || t == 200) ? 0x10 : 0;
        if (t == 10) h.interaction_target = {1, kRgptPad};
        if (t == 40 || t == 120 || t == 220) rig.game().flow_mode = 0;
        if (t == 40) h.active_body = 2;
        if (t == 120) h.active_body = 0;
        rig.tick();
    }
};

void rgpt_digest(Digest& d, const std::unique_ptr<RgptRun>& r) {
    const MobyRecord& p = r->rig.moby(kRgptPad);
    const MobyRecord& g = r->rig.moby(kRgptGiant);
    d.add(p.state, p.pvars, g.always_active, g.kept_in_grid, g.flags, g.anim.current_sequence);
    d.add(r->rig.game().message_box_text_id, static_cast<uint64_t>(r->rig.game().flow_requests.size()),
          static_cast<uint64_t>(r->rig.sound.values_set.size()), hero_body_override(r->rig.ctx));
}

const test::GoldenDigests kRgptGoldens[] = {
    {"RaroviGiantPad", 300, 0xb5108d41c32140ee,
     {0xdefa10e56c36e5d2, 0x7c120b315056be11, 0x7c1232602e4dfca4, 0x7c1232602e4dfca4, 0x3159c728e422fab2,
      0x3159c728e422fab2}},
};

TEST(RaroviGiantPadHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RgptRun>(); };
    const auto tick = [](std::unique_ptr<RgptRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rgpt_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rgpt_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kRgptGoldens, "RaroviGiantPad", digests));
    RgptRun run;
    for (uint64_t t = 0; t < 300; ++t) run.tick(t);
    const auto& requests = run.rig.game().flow_requests;
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].extra, 8u);
    EXPECT_EQ(requests[1].extra, 9u);
    EXPECT_EQ(requests[2].extra, 8u);
    EXPECT_EQ(run.rig.music(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}, {0, 5}, {2, 4}}));
    EXPECT_TRUE(run.rig.giant_shown());
}

}  // namespace
}  // namespace qz::game
