/*
 * Drives the two per-tick hooks, moby_frame_hook and hero_fx_hook, with hand-built state and
 * checks both what they hand on and what they change. The moby tests go through Rig, which owns
 * the objects the hook data points at; its run_moby callback stands in for the moby run and copies
 * what it finds in the ServicesContext into Seen. A test adjusts the rig after construction, calls
 * run with a tick, then compares Seen or the rig's own state. Some tests put in a callback of
 * their own, and Seen then stays at its defaults. The hero tests log the particle step through
 * RecordingFx and read the particle system and game state afterwards.
 */
#include "qz-engine/src/gameplay/services/frame_hooks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/items.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;
using test_support::ScopedEnv;

// The bits of the largest finite single float. The particle hook turns positive infinity and a NaN
// with a clear sign bit into this value; negative infinity becomes the same with the sign bit set,
// 0xff7fffff.
constexpr uint32_t kLargest = 0x7f7fffffu;

// A table of three placed mobys, the hero (class 0) at row 1, and one free
// dynamic slot.
game::MobyArray hero_table() {
    // Rows 0 to 2 are the placed ones and row 3 is the free slot added at the end.
    std::vector<game::MobyRecord> placed(3);
    for (auto& m : placed) {
        m.state = 0;
        m.class_id = 3;
    }
    // Row 1 has to agree with data.hero_row in Rig, and the pending-hit test aims its due hit at
    // it.
    placed[1].class_id = 0;
    placed[1].hero_candidate = 1;
    return game::append_dynamic_slots(std::move(placed), 1);
}

// The camera given to both hooks, with a different value in each place so that a swapped field
// shows up in a comparison.
game::CameraOutput camera_view() {
    game::CameraOutput v;
    // The infinite z tells the two hooks apart: the moby context carries it through bit for bit,
    // while the particle system receives the largest finite float.
    v.eye = {Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_bits(0x7f800000u)};
    // The first word comes out as the camera yaw. Of the third only the low half is used:
    // 0xabcd9876 gives camera_subject 0x9876.
    v.second = {Ps2Float::from_host(0.75f), Ps2Float::from_bits(0x12345678u), Ps2Float::from_bits(0xabcd9876u)};
    v.mode_id = 20;  // a class camera's class (the pitch in second[1] is another thing)
    // The first three columns count from 1 to 9 across the rows (row 2 holds 7, 8, 9). The fourth
    // is -1, so a rotation that wrongly took in that column would show a negative number.
    for (size_t r = 0; r < 3; ++r)
        v.rows[r] = {Ps2Float::from_host(float(3 * r + 1)), Ps2Float::from_host(float(3 * r + 2)),
                     Ps2Float::from_host(float(3 * r + 3)), Ps2Float::from_host(-1)};
    return v;
}

// What the moby run saw of its context.
struct Seen {
    // Stays false when the callback is not called, which separates a hook that never ran the mobys
    // from a run that saw zeros.
    bool ran = false;
    bool sound = false;
    bool particles = false;
    bool unported = false;
    uint8_t owned_5 = 0;
    uint32_t first_word_5 = 0;
    std::array<uint32_t, 3> amounts{};  // items 0, 5 and 36
    uint64_t hero_slot = 0;
    std::array<uint32_t, 4> view_position{};
    // Left empty when the context's view pointer is null, so a missing record differs from a
    // record full of zeros.
    std::optional<std::array<uint8_t, 64>> view;  // the context's view record, as its words
    uint32_t camera_yaw = 0;
    std::array<float, 9> rotation{};
    uint32_t camera_mode = 0, camera_subject = 0;
    uint8_t group_byte_2 = 0;
    bool collision = false;
    game::TimedMode timed;
    // 255 is what a row without a hit holds, so the pending-hit test passes only if the run saw a
    // real record number here.
    uint8_t hero_damage_slot = 255;
    // This pointer and the next are compared by address: the tests ask whether the same object
    // arrived, not an equal one.
    const game::MobyRoutines* routines = nullptr;
    const game::ItemModel* item_model = nullptr;
};

// The cells refer to the objects declared just above them, data holds addresses of members, and
// the callback captures this. A Rig must therefore stay where it was built: a copied or moved one
// would still point into the old object.
struct Rig {
    game::GameState state = game::game_state_new();
    game::BorrowCell<game::GameState> game_cell{state};
    game::ParticleSystem particles;
    game::BorrowCell<game::ParticleSystem> particle_cell{particles};
    AudioState audio;
    game::BorrowCell<AudioState> audio_cell{audio};
    game::MobyArray table = hero_table();
    game::HeroRecord hero;
    uint32_t seed = 1234;
    game::InventoryCopy inventory;
    game::LevelGroupRecords groups;
    std::vector<PendingHit> hits;
    // One routine address already met, 0x2bd100, which the stderr report prints in decimal as
    // 2871552.
    std::vector<uint32_t> met = {0x2bd100};
    uint64_t result = 0;
    game::MobyRunHolder holder;
    game::CollisionWorld world;
    Seen seen;
    MobyFrameHookData data;

    Rig(bool with_particles, bool with_audio) {
        // The snapshot and the hero disagree on purpose. The first word 77 has no counterpart set
        // on the hero and must survive, while owned bytes and amounts must come from the hero.
        inventory.first_words[5] = 77;
        groups.bytes[2] = 9;
        hero.owned_items[5] = 3;
        inventory.amounts[0] = 9;  // the hero's count replaces it
        hero.item_counts[5] = 40;
        // A negative count reaches the inventory view as unsigned, so -1 reads as 0xffffffff.
        hero.item_counts[36] = -1;
        // A null pointer tells the hook that the particle or audio system is absent. The game
        // state cell is given in both cases.
        data.cells = {with_particles ? &particle_cell : nullptr, &game_cell, with_audio ? &audio_cell : nullptr};
        data.hero_row = 1;
        data.emitter_mode = 4;
        data.inventory = &inventory;
        data.groups = &groups;
        data.pending_hits = &hits;
        data.result = &result;
        data.run = &holder;
        data.unported_met = &met;
        // Everything is read during the call and stored by value or as a bare address for
        // comparison, so the tests need no reference to the context once the hook has returned.
        data.run_moby = [this](game::MobyRunHolder& h, game::ServicesContext& ctx) -> uint64_t {
            EXPECT_EQ(&h, &holder);
            seen.ran = true;
            seen.sound = ctx.sound != nullptr;
            seen.particles = ctx.particles == &particles;
            seen.unported = ctx.unported != nullptr;
            seen.owned_5 = ctx.inventory->item_byte(5);
            seen.first_word_5 = ctx.inventory->item_first_word(5);
            seen.amounts = {ctx.inventory->item_amount(0), ctx.inventory->item_amount(5),
                            ctx.inventory->item_amount(36)};
            seen.hero_slot = ctx.hero_slot;
            seen.view_position = {ctx.view_position.x.bits, ctx.view_position.y.bits, ctx.view_position.z.bits,
                                  ctx.view_position.w.bits};
            seen.camera_yaw = ctx.camera_yaw.bits;
            if (ctx.view != nullptr) seen.view = ctx.view->bytes();
            for (size_t i = 0; i < 9; ++i) seen.rotation[i] = ctx.camera_rotation[i].to_host();
            seen.camera_mode = ctx.camera_mode;
            seen.camera_subject = ctx.camera_subject;
            seen.group_byte_2 = ctx.level_groups->entry_byte(2);
            seen.collision = ctx.collision_world == &world;
            seen.timed = ctx.game.timed_mode;
            // Read inside the run and not afterwards, because the pending hits must already have
            // been applied by the time the mobys run.
            seen.hero_damage_slot = ctx.table[1].damage_slot;
            seen.routines = ctx.routines;
            seen.item_model = ctx.item_model;
            // The hook stores this number through data.result, where the first test looks for it.
            return 42;
        };
    }

    // Passes the same camera and this rig's own world each time, so only the tick and the changes
    // made to the rig differ between runs.
    void run(uint64_t tick) { moby_frame_hook(data, table, hero, seed, camera_view(), &world, tick); }
};

// Checks the four combinations of present and absent cells, to show that leaving one system out
// changes its own pointer in the context and none of the other values.
TEST(MobyFrameHook, BuildsTheContextFromTheTickAndRunsTheMobys) {
    struct Case {
        bool particles, audio;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        // A fresh rig for each combination keeps the result and the seen values of one pass from
        // satisfying the next.
        Rig rig(c.particles, c.audio);
        rig.run(20);
        const Seen& s = rig.seen;
        const std::string name = fmt::format("particles {} audio {}", c.particles, c.audio);
        ASSERT_TRUE(s.ran) << name;
        EXPECT_EQ(rig.result, 42u) << name;
        EXPECT_EQ(s.sound, c.audio) << name;
        EXPECT_EQ(s.particles, c.particles) << name;
        EXPECT_TRUE(s.unported) << name;
        EXPECT_EQ(s.owned_5, 1) << name;        // the hero's owned byte 3, as 1
        EXPECT_EQ(s.first_word_5, 77u) << name;  // kept from the snapshot
        // Item 0 held 9 in the snapshot but the hero's count is 0, item 5 takes the hero's 40, and
        // item 36 is the hero's -1 read as unsigned.
        EXPECT_EQ(s.amounts, (std::array<uint32_t, 3>{0, 40, 0xffffffffu})) << name;
        EXPECT_EQ(s.hero_slot, 1u) << name;
        // The eye fills x, y and z with its infinity intact, and the yaw 0.75 travels in w.
        EXPECT_EQ(s.view_position, (std::array<uint32_t, 4>{Ps2Float::from_host(1).bits, Ps2Float::from_host(2).bits,
                                                            0x7f800000u, Ps2Float::from_host(0.75f).bits}))
            << name;
        EXPECT_EQ(s.camera_yaw, Ps2Float::from_host(0.75f).bits) << name;
        // The rows are laid end to end without their fourth column, so the -1 entries must not
        // appear.
        EXPECT_EQ(s.rotation, (std::array<float, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << name;
        EXPECT_EQ(s.camera_mode, 20u) << name;
        EXPECT_EQ(s.camera_subject, 0x9876u) << name;
        EXPECT_EQ(s.group_byte_2, 9) << name;
        EXPECT_TRUE(s.collision) << name;
        // The snapshot itself is left as it was.
        EXPECT_EQ(rig.inventory.bytes[5], 0) << name;
    }
}

// Before the run the message box counts down: a text its owner posted last
// run is still up for this one, and gone the run after unless posted again;
// while the hero is in state 29 nothing shows and the count is kept.
TEST(MobyFrameHook, TheMessageBoxCountsDownBeforeTheRun) {
    struct Case {
        const char* name;
        uint32_t hero_state, count;
        uint32_t count_seen, owner_seen;
        uint8_t showing_seen;
    };
    // With owner 10, a count of 2 drops to 1 and the owner stays. A count of 1 drops to 0, which
    // also clears the owner and the showing flag. In hero state 29 the count of 1 and the owner
    // are kept and only the flag is cleared.
    const Case cases[] = {
        {"posted last run", 0, 2, 1, 10, 1},
        {"not posted again", 0, 1, 0, 0, 0},
        {"hero state 29", 29, 1, 1, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true, false);
        {
            // The inner block ends this mutable borrow before rig.run is called. The hook borrows
            // the same cell itself, and a guard still alive there would stop the program.
            auto g = rig.game_cell.borrow_mut();
            g->message_box_state = c.count;
            g->message_box_owner = 10;
            g->message_box_text_id = 5;
            g->message_showing = 1;
        }
        rig.hero.state = c.hero_state;
        std::array<uint32_t, 3> seen{};
        // 9 is expected by no case, so a callback that never ran cannot pass as a cleared flag.
        uint8_t showing = 9;
        rig.data.run_moby = [&](game::MobyRunHolder&, game::ServicesContext& ctx) -> uint64_t {
            seen = {ctx.game.message_box_state, ctx.game.message_box_owner, ctx.game.message_box_owner_seen};
            showing = ctx.game.message_showing;
            return 0;
        };
        rig.run(20);
        // The owner is expected twice because message_box_owner_seen must match the owner left
        // after the countdown. When the count reaches 0, both read 0.
        EXPECT_EQ(seen, (std::array<uint32_t, 3>{c.count_seen, c.owner_seen, c.owner_seen}));
        EXPECT_EQ(showing, c.showing_seen);
    }
}

// The run sees this tick's new presses in the input word and the prompts
// cleared (the run shows them afresh); without a run holder nothing runs.
TEST(MobyFrameHook, ThePressesAndClearedPromptsReachTheRun) {
    Rig rig(true, false);
    {
        auto g = rig.game_cell.borrow_mut();
        // This older input word must be replaced and not merged: with presses of 0x10 the run has
        // to see 0x10, not 0x8010.
        g->pad_bits = 0x8000;
        g->prompt_shown = 1;
        g->prompt_shown_after = 1;
    }
    rig.hero.input.pad.pressed = 0x10;
    std::array<uint32_t, 3> seen{9, 9, 9};
    rig.data.run_moby = [&](game::MobyRunHolder&, game::ServicesContext& ctx) -> uint64_t {
        seen = {ctx.game.pad_bits, ctx.game.prompt_shown, ctx.game.prompt_shown_after};
        return 5;
    };
    rig.run(20);
    EXPECT_EQ(seen, (std::array<uint32_t, 3>{0x10, 0, 0}));
    EXPECT_EQ(rig.result, 5u);
    // Without a holder the hook still writes the result, so the 7 set below has to become 0 while
    // the callback leaves the nines in seen untouched.
    rig.data.run = nullptr;
    rig.result = 7;
    seen = {9, 9, 9};
    rig.run(21);
    EXPECT_EQ(seen, (std::array<uint32_t, 3>{9, 9, 9})) << "no holder: no run";
    EXPECT_EQ(rig.result, 0u);
}

// The context runs with the routines the hook is given; none: the game
// logic's defaults.
TEST(MobyFrameHook, TheContextRunsWithTheEnginesRoutines) {
    Rig rig(true, false);
    rig.run(20);
    EXPECT_EQ(rig.seen.routines, nullptr);
    const game::MobyRoutines mine = game::default_moby_routines();
    // The hook data keeps the address of this local, so it has to outlive the run that follows.
    rig.data.routines = &mine;
    rig.run(21);
    EXPECT_EQ(rig.seen.routines, &mine);
}

// The held items' classes of the tick reach the class code (the held
// weapon's attach points are read from them); none without a model.
TEST(MobyFrameHook, TheTicksItemClassesReachTheContext) {
    Rig rig(true, false);
    rig.run(20);
    EXPECT_EQ(rig.seen.item_model, nullptr);
    const game::ItemModel model;
    rig.data.item_model = &model;
    rig.run(21);
    EXPECT_EQ(rig.seen.item_model, &model);
}

// The record travels as 64 raw bytes in the hook data and as a ViewRecord in the context. Turning
// it back into bytes shows that nothing was lost on the way, and without a record the context's
// pointer is null.
TEST(MobyFrameHook, HandsTheCameraViewRecordToTheClassCode) {
    Rig without(true, false);
    without.run(20);
    EXPECT_FALSE(without.seen.view.has_value());
    Rig rig(true, false);
    // The three direction vectors are unit length and at right angles: 0.36 + 0.64 is 1, and 0.6 *
    // -0.8 + 0.8 * 0.6 is 0.
    const game::ViewRecord record =
        game::view_frustum_record({10, -20, 5.5f}, {0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}, 0.7f, 0.45f);
    const std::array<uint8_t, 64> bytes = record.bytes();
    rig.data.view_record = &bytes;
    rig.run(20);
    ASSERT_TRUE(rig.seen.view.has_value());
    EXPECT_EQ(*rig.seen.view, bytes);
}

// The unported-routine hook of the context asks the level's class-routine
// maps, fetched only when a class is tested; maps given outright win.
TEST(MobyFrameHook, TheUnportedHookFetchesTheLevelsMapsWhenFirstAsked) {
    // The two sets know different classes, 40 and 41, so the class that is found tells which set
    // answered.
    game::RegistryMaps level_maps;
    level_maps.class_routines = {{40, game::kUnportedRoutine}};
    game::RegistryMaps given;
    given.class_routines = {{41, game::kUnportedRoutine}};
    struct Case {
        const char* name;
        bool give_maps, ask;
        int fetches;
        bool class40, class41;
    };
    const Case cases[] = {
        {"no class test: never fetched", false, false, 0, false, false},
        {"the level's maps, fetched once for two tests", false, true, 1, true, false},
        {"maps given outright", true, true, 0, false, true},
    };
    for (const Case& c : cases) {
        Rig rig(false, false);
        int fetches = 0;
        // Counts its calls and returns a reference to the local set, which therefore has to live
        // as long as the hook uses it.
        rig.data.level_maps = [&]() -> const game::RegistryMaps& {
            ++fetches;
            return level_maps;
        };
        if (c.give_maps) rig.data.maps = &given;
        // Both start as not found, which is also the expected reading for the case that asks
        // nothing.
        std::pair<bool, uint32_t> test40{}, test41{};
        rig.data.run_moby = [&](game::MobyRunHolder&, game::ServicesContext& ctx) -> uint64_t {
            // Asking for two classes in one run shows that the fetched set is kept: class 40 is
            // found, class 41 is not, and the count stays at 1.
            if (c.ask) {
                test40 = ctx.unported->class_test(40);
                test41 = ctx.unported->class_test(41);
            }
            return 0;
        };
        rig.run(5);
        EXPECT_EQ(fetches, c.fetches) << c.name;
        EXPECT_EQ(test40.first, c.class40) << c.name;
        EXPECT_EQ(test41.first, c.class41) << c.name;
    }
}

// The run must find the work of the steps before it already done: the due hit filed in the damage
// table, the hero's status flags published and the timed mode counted down.
TEST(MobyFrameHook, PendingHitsAndTheTimedModeComeBeforeTheRun) {
    Rig rig(false, false);
    // Each entry is a row and the tick it was stamped with. At tick 20 the one stamped 19 for row
    // 1 is applied, while the one stamped 7 for row 2 is too old and leaves that row at 255.
    rig.hits = {{1, 19}, {2, 7}};
    // One tick is left, so the step before the run takes the countdown to its end and mode 6 reads
    // as 0 inside the run.
    rig.state.timed_mode.countdown = 1;
    rig.state.timed_mode.mode = 6;
    rig.state.timed_mode.flag = 1;
    rig.hero.status_flags = 0x40;
    rig.run(20);
    EXPECT_NE(rig.seen.hero_damage_slot, 255);  // stamped 19, due at 20
    EXPECT_EQ(rig.seen.timed.published_status, 0x40u);
    EXPECT_EQ(rig.seen.timed.mode, 0u);  // the countdown of 1 ended it
    EXPECT_EQ(rig.seen.timed.published_active, 0);
    // The row's damage_slot is an index into the damage table's records, so the hit is followed
    // from the row to the record it was filed in.
    EXPECT_EQ(rig.state.damage_table.records[rig.seen.hero_damage_slot].hit_kind, 1);
    EXPECT_EQ(rig.table[2].damage_slot, 255);
    EXPECT_EQ(rig.hits.size(), 2u);  // entries stay in the list
}

// The variable is set for all cases, so the tick alone decides whether a line is printed.
TEST(MobyFrameHook, ReportsTheUnportedRoutinesOnEverySixHundredthTick) {
    ScopedEnv env{{"QZ_UNPORTED", "1"}};
    struct Case {
        uint64_t tick;
        std::string want;
    };
    // Multiples of 600 report, tick 0 included; 599 and 1201 fall on either side of a multiple and
    // must print nothing at all.
    const Case cases[] = {{0, "unported after tick 0: {2871552}\n"},
                          {599, ""},
                          {600, "unported after tick 600: {2871552}\n"},
                          {1201, ""}};
    for (const Case& c : cases) {
        Rig rig(false, false);
        // Started just before the run and ended by GetCapturedStderr in the same pass, as
        // googletest allows only one stderr capture at a time.
        testing::internal::CaptureStderr();
        rig.run(c.tick);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want) << c.tick;
    }
}

// The hook holds the cells mutably for the whole run, so even a shared borrow from inside the
// callback must stop the program. Code called by the run has to use the context instead of the
// cells.
TEST(MobyFrameHookDeath, TheCellsAreHeldWhileTheMobysRun) {
    struct Case {
        const char* name;
        bool particles, audio;
        std::function<void(Rig&)> reach;
    };
    // Each case supplies the cell it reaches and leaves out the other optional one, so the failure
    // can only come from the cell named.
    const Case cases[] = {
        {"game state", false, false, [](Rig& r) { (void)r.game_cell.borrow(); }},
        {"particles", true, false, [](Rig& r) { (void)r.particle_cell.borrow(); }},
        {"audio", false, true, [](Rig& r) { (void)r.audio_cell.borrow(); }},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                Rig rig(c.particles, c.audio);
                rig.data.run_moby = [&](game::MobyRunHolder&, game::ServicesContext&) -> uint64_t {
                    // If the cell were not held, this borrow would succeed, the statement would
                    // finish normally and the death test would fail.
                    c.reach(rig);
                    return 0;
                };
                rig.run(1);
            },
            "already mutably borrowed")
            << c.name;
    }
}

// Logs the particle step with what it found: the tick, the live count (the
// hero's requests already run) and the seed.
struct RecordingFx final : HeroFxParticles {
    std::vector<std::string> log;
    // Replaces the step, so no particle is simulated. The logged frame number shows that the hook
    // stored the tick in the particle system before calling it.
    void tick_particle_sim(game::ParticleSystem& p, uint32_t& seed) override {
        log.push_back(fmt::format("sim tick {} live {} seed {}", p.frame_number, p.live_count, seed));
    }
};

TEST(HeroFxHook, HandsTheHeroAndCameraToTheParticlesThenStepsTheGlints) {
    game::GameState state = game::game_state_new();
    game::BorrowCell<game::GameState> game_cell(state);
    game::ParticleSystem particles;
    // Two entries are present so that the write to key 6 can be seen to leave key 5 alone.
    particles.effects[5] = {1, 2};
    particles.effects[6] = {3, 4};
    game::BorrowCell<game::ParticleSystem> particle_cell(particles);
    RecordingFx fx;
    uint8_t skip = 0;
    // The particle system may be null here; the skip byte is read through its pointer and holds
    // back the glints when it is 1.
    HeroFxHookData data{&particle_cell, &skip, &game_cell, &fx};
    game::HeroRecord hero;
    // Infinities and a NaN are placed in the position, the fx vector and the water level, because
    // the particle system must receive finite numbers only.
    hero.position = {Ps2Float::from_host(4), Ps2Float::from_bits(0xff800000u), Ps2Float::from_host(6), {}};
    hero.fx_vectors[1] = {Ps2Float::from_host(1), Ps2Float::from_bits(0x7fc00000u), {}, Ps2Float::from_host(2)};
    hero.fx_mode = 3;
    hero.fx_target = 1;
    hero.fx_key = 6;
    hero.fx_word_a = 0xaa;
    hero.fx_word_b = 0xbbbbbbbbbull;
    hero.water_level = Ps2Float::from_bits(0x7f800000u);
    state.bolt_glints[0].ticks = 13;
    uint32_t seed = 55;
    hero_fx_hook(data, hero, camera_view(), seed, 80);

    EXPECT_EQ(fx.log, (std::vector<std::string>{"sim tick 80 live 0 seed 55"}));
    EXPECT_EQ(particles.frame_number, 80u);
    EXPECT_EQ(particles.view_position[0].to_host(), 1.0f);
    EXPECT_EQ(particles.view_position[1].to_host(), 2.0f);
    EXPECT_EQ(particles.view_position[2].bits, kLargest);
    EXPECT_EQ(particles.view_value.to_host(), 0.75f);
    EXPECT_EQ(particles.water_height.bits, kLargest);
    // Negative infinity keeps its sign and becomes the most negative finite float.
    EXPECT_EQ(particles.hero_point[1].bits, 0xff7fffffu);
    EXPECT_EQ(particles.hero_vec3.y.bits, kLargest);
    EXPECT_EQ(particles.hero_vec3.w.to_host(), 2.0f);
    EXPECT_EQ(particles.hero_flag, 3);
    // Target 1 together with the existing key 6 lets the hero's two words replace the entry {3,
    // 4}.
    EXPECT_EQ(particles.effects[6], (game::ParticleEffectEntry{0xaa, 0xbbbbbbbbbull}));
    EXPECT_EQ(particles.effects[5], (game::ParticleEffectEntry{1, 2}));
    // One step of the glints takes the 13 ticks set above down to 12.
    EXPECT_EQ(state.bolt_glints[0].ticks, 12);
    EXPECT_EQ(state.bolt_glints[0].intensity, 5);
}

TEST(HeroFxHook, TheEffectEntryTheGlintsAndAMissingParticleSystem) {
    struct Case {
        const char* name;
        bool particles;
        uint32_t target;
        uint32_t key;
        uint8_t skip;
        bool entry_written;
        int16_t glint_ticks;
    };
    // The entry is written only for target 1 with a key the map already has. Skipping the glints
    // leaves their 13 ticks alone without holding back the entry, and a missing particle system
    // does not stop the glints.
    const Case cases[] = {
        {"target 1, key present", true, 1, 6, 0, true, 12},
        {"target 0 leaves the map", true, 0, 6, 0, false, 12},
        {"target 2 leaves the map", true, 2, 6, 0, false, 12},
        {"key absent adds nothing", true, 1, 9, 0, false, 12},
        {"skipped glints", true, 1, 6, 1, true, 13},
        {"no particle system: glints only", false, 1, 6, 0, false, 12},
    };
    for (const Case& c : cases) {
        game::GameState state = game::game_state_new();
        game::BorrowCell<game::GameState> game_cell(state);
        game::ParticleSystem particles;
        particles.effects[6] = {3, 4};
        game::BorrowCell<game::ParticleSystem> particle_cell(particles);
        RecordingFx fx;
        // The skip byte comes straight from the case table, which outlives the hook data.
        HeroFxHookData data{c.particles ? &particle_cell : nullptr, &c.skip, &game_cell, &fx};
        game::HeroRecord hero;
        hero.fx_target = c.target;
        hero.fx_key = c.key;
        hero.fx_word_a = 8;
        hero.fx_word_b = 9;
        state.bolt_glints[0].ticks = 13;
        uint32_t seed = 1;
        hero_fx_hook(data, hero, game::CameraOutput{}, seed, 2);
        // Still one entry even for key 9: the hook replaces what is there and must not insert.
        EXPECT_EQ(particles.effects.size(), 1u) << c.name;
        EXPECT_EQ(particles.effects[6] == (game::ParticleEffectEntry{8, 9}), c.entry_written) << c.name;
        // The step is called once with a particle system and not at all without one, since it
        // would have nothing to work on.
        EXPECT_EQ(fx.log.size(), c.particles ? 1u : 0u) << c.name;
        EXPECT_EQ(state.bolt_glints[0].ticks, c.glint_ticks) << c.name;
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
