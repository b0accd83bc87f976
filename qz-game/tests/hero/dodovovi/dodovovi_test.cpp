// The electric fist: the press into the lunge and the lunge's end, the
// glow's ramp, hold and fade, the arcs' lives, draws and shapes against a
// plain model, the flicker request, the drain of strike points with its
// hit records, sound and sparks, its item row, and a pinned fire-button run.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// This id ties the rig together: the item slot, the class record and the held model must carry the
// same one for the handler to reach the pose, and the hit record repeats it as its hit value.
constexpr uint16_t kDvFistClass = 218;

// What the services closures run over besides the rig's table, hero and
// seed: a class set, a game state of their own and the scripted sphere query.
struct DvClosureWorld {
    FakeClassProvider classes;
    RecordingNeighbours neighbours;  // the sphere queries scripted in turn
    MobyRoutines routines{};
    std::unique_ptr<GameState> state = std::make_unique<GameState>();
    // Counts the deferred calls of the coin kind, which the arc tests read as the mark for the
    // renderer. The count runs on over the ticks, so a test compares it with one taken just before
    // the tick.
    size_t coin_calls() const {
        size_t n = 0;
        for (const DeferredCall& c : state->deferred.second) n += c.kind == deferred_kind::kCoin ? 1 : 0;
        return n;
    }
};

// A class of three sequences of 32 frames, frame k at the time 16 k.
formats::MobyBindPose dv_pose() {
    formats::MobyBindPose pose = item_class_pose(3, 32);
    for (auto& seq : pose.sequences)
        for (size_t k = 0; k < seq->frames.size(); ++k) {
            // The time is split low byte first: frame 20 is at 320, or 0x140, stored as 0x40 and
            // 0x01. The last frame, 31, is at 496, so the high byte is needed from frame 16 on.
            seq->frames[k].header[4] = static_cast<uint8_t>((16 * k) & 0xff);
            seq->frames[k].header[5] = static_cast<uint8_t>((16 * k) >> 8);
        }
    return pose;
}

// The hero holding the fist (class 218) at (10.5, 20, 31), its second row
// along +y; the camera 5 behind on -x.
struct DvRig : ItemRig {
    RecordingGameServices svc;
    DvClosureWorld dvw;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    // Built from shots and sounds, so it stays declared after them: members are initialised in the
    // order of their declaration.
    GunItemHandlers guns{shots, sounds};
    DvRig() {
        ItemClassRecord fist;
        fist.class_id = kDvFistClass;
        fist.pose = dv_pose();
        // The shared class list is copied before the fist is added, so other holders of the same
        // list don't see the extra class.
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(fist);
        model.classes = classes;
        model.slots[kDodovoviItem] = {0, kDvFistClass, 0};
        hero.held_item_id = kDodovoviItem;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = kDvFistClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        // Current and target sequence agree, so the model starts with no blend pending.
        m.layer.anim.current_sequence = 1;
        m.layer.anim.target_sequence = 1;
        hero.held_item = m;
        // The context is built anew for each services call, on the rig's own mobys, hero and seed.
        // The neighbours pointer is set here too, so the scripted sphere answers are in place
        // before the body runs.
        svc.run_rule = [this](const std::function<void(ServicesContext&)>& body) {
            dvw.routines.neighbours = &dvw.neighbours;
            ServicesContext ctx = services_context_new(mobys, hero, seed, dvw.classes, *dvw.state, 0);
            ctx.routines = &dvw.routines;
            body(ctx);
        };
    }
    // The closure in svc holds this rig's address, so a copied rig would run its services on the
    // first rig's world.
    DvRig(const DvRig&) = delete;
    DvRig& operator=(const DvRig&) = delete;
    // Returns a fresh value each time, so a test can change one tick's input, such as the camera
    // flag, and leave the rig as it is.
    ItemTickInfo info() {
        ItemTickInfo t = tick();
        t.env.camera_eye = {rf(5.5f), rf(20), rf(31)};
        return t;
    }
    // The frame counter moves on after the handler, so a test that wants the tick number the
    // handler saw must read frame before it calls run.
    void run() {
        guns.run_handler(kDodovoviItem, hero, mobys, anim, info(), svc, seed);
        ++frame;
    }
    DodovoviBlock& dv() { return hero.equipment.dodovovi; }
    // Needs a held model: the optional is dereferenced without a check, so this must not be called
    // after held_item is reset.
    uint8_t& mode() { return hero.held_item->held_item_mode; }
    // Puts the held model exactly on frame f: current and next frame are the same and the phase is
    // zero, so no fraction or blend shifts the frame that the handler's limits are tested against.
    void at_frame(uint32_t f) {
        formats::MobyAnimState& a = hero.held_item->layer.anim;
        a.current_sequence = 1;
        a.target_sequence = 1;
        a.current_frame = f;
        a.next_frame = f;
        a.phase = {};
    }
};

TEST(DodovoviInput, APressStartsTheLungeInTheStatesThatAllowIt) {
    struct Case {
        const char* what;
        uint32_t kind, state;
        uint16_t kind4_word;
        int press_back;  // entries back from the newest; -1 none
        uint32_t held_frames;
        bool model;
        bool lunge;
    };
    // The cases bracket two limits on the age of a press. With 20 held frames, 9 entries back
    // still counts and 10 doesn't; with 3 held frames the limit drops to 2 back. The state cases
    // use the newest entry, so only the hero's state can refuse them.
    const Case cases[] = {
        {"standing", 0, 0, 0, 0, 20, true, true},
        {"walking", 1, 2, 0, 0, 20, true, true},
        {"state 1 refused", 1, 1, 0, 0, 20, true, false},
        {"kind 4 without the word", 4, 8, 0, 0, 20, true, false},
        {"kind 4 with the word", 4, 8, 1, 0, 20, true, true},
        {"kind 2 refused", 2, 5, 1, 0, 20, true, false},
        {"ten entries back", 0, 0, 0, 9, 20, true, true},
        {"eleven entries back", 0, 0, 0, 10, 20, true, false},
        {"held frames shorten the window", 0, 0, 0, 3, 3, true, false},
        {"inside the held frames", 0, 0, 0, 2, 3, true, true},
        {"no press", 0, 0, 0, -1, 20, true, false},
        {"no held model", 0, 0, 0, 0, 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroTickContext ctx;
        PadState pad;
        ctx.pad = &pad;
        RecordingHeroAnim anim = live_hero_anim();
        uint32_t seed = 3;
        HeroRecord hero = hero_record_default();
        hero.state_kind = c.kind;
        hero.state = c.state;
        hero.jump_item_use = c.kind4_word;
        if (c.model) hero.held_item = HeldItem{};
        hero.held_item_id = kDodovoviItem;
        hero.attack_button_mask = pad::kCircle;
        hero.equipment.held_frames = c.held_frames;
        pad.frames_seen = 30;
        pad.ring_pos = 15;
        // The ring position is the next slot to write, so with 15 the newest entry is at 14. A
        // press_back of 9 lands in slot 5 and one of 10 in slot 4.
        if (c.press_back >= 0) pad.pressed_history[static_cast<size_t>(14 - c.press_back)] = pad::kCircle;
        hero_item_attack_routine(hero, HeroFrameArgs{&ctx, &anim, &seed, nullptr}, kDodovoviItem);
        EXPECT_EQ(hero.state == kDodovoviLunge, c.lunge);
        // Comparing the whole list shows that a lunge asks for sound 0 exactly once and that a
        // refused press asks for none.
        EXPECT_EQ(hero.equipment.trigger_sounds, c.lunge ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    }
}

// The limit is strict: a time of 20.0 goes on and 20.5 ends. A blend is pending while the active
// and the target sequence differ, and then even 25.0 doesn't end the lunge, as the time may not
// yet belong to the new sequence.
TEST(DodovoviInput, TheLungeEndsPastFrameTwentyWithNoBlendPending) {
    struct Case {
        const char* what;
        uint8_t current, next;
        float time;
        bool model;
        bool ends;
    };
    const Case cases[] = {
        {"past frame 20", 4, 4, 20.5f, true, true},
        {"at frame 20", 4, 4, 20.0f, true, false},
        {"a blend pending", 4, 5, 25.0f, true, false},
        {"no held model", 4, 4, 25.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroTickContext ctx;
        RecordingHeroAnim anim = live_hero_anim();
        anim.state.time = rf(c.time);
        anim.state.active_seq = c.current;
        anim.state.target_seq = c.next;
        uint32_t seed = 3;
        HeroRecord hero = hero_record_default();
        hero.state_kind = 4;
        hero.state = kDodovoviLunge;
        if (c.model) hero.held_item = HeldItem{};
        dodovovi_step(hero, HeroFrameArgs{&ctx, &anim, &seed, nullptr});
        EXPECT_EQ(hero.state, c.ends ? 0u : kDodovoviLunge);
    }
}

TEST(DodovoviHandler, TheGlowRampsHoldsToFrameTwelveAndFades) {
    DvRig r;
    r.hero.state = kDodovoviLunge;
    // Mode 0 makes the first tick set the handler up: it must leave mode 2 with the counters armed
    // at 5 and 20.
    r.mode() = 0;
    // {held model frame, glow, ramp left, fade left, fist active}
    struct Row {
        uint32_t frame;
        float glow;
        uint32_t in, out;
        bool active;
    };
    // The ramp gives (5 - in) / 5, so 4 left is 0.2; the fade gives out / 20, so 19 left is 0.95.
    // Both count active ticks and not frames: the step back to frame 4 freezes 18 and 0.9, and
    // frame 14 goes on from there with 17 and 0.85.
    const Row rows[] = {
        {5, 0.0f, 5, 20, false},  {6, 0.2f, 4, 20, true},   {7, 0.4f, 3, 20, true},  {8, 0.6f, 2, 20, true},
        {9, 0.8f, 1, 20, true},   {10, 1.0f, 0, 20, true},  {11, 1.0f, 0, 20, true}, {12, 0.95f, 0, 19, true},
        {13, 0.9f, 0, 18, true},  {4, 0.9f, 0, 18, false},  {14, 0.85f, 0, 17, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        r.at_frame(row.frame);
        const uint32_t before = r.seed;
        r.run();
        EXPECT_EQ(r.mode(), 2u);
        EXPECT_FLOAT_EQ(r.dv().glow.to_host(), row.glow);
        EXPECT_EQ(r.dv().glow_in, row.in);
        EXPECT_EQ(r.dv().glow_out, row.out);
        // Born arcs draw seven values each; none are born while inactive.
        if (row.active) {
            // The inactive rows are not held to an unchanged seed, since an arc with a life of 2
            // still draws for its jitter on an inactive tick.
            EXPECT_NE(r.seed, before);
        }
    }
    // Twenty more fade ticks end at 0 and stay there.
    for (int k = 0; k < 20; ++k) {
        r.at_frame(20);
        r.run();
    }
    EXPECT_EQ(r.dv().glow_out, 0u);
    EXPECT_EQ(r.dv().glow, ps2::kZero);
    // Out of the lunge the ramp is armed again and the rest sequence starts.
    r.hero.state = 0;
    r.at_frame(20);
    // Taken before the tick as the base for replaying the expected start of the rest sequence.
    const formats::MobyAnimState before = r.hero.held_item->layer.anim;
    r.run();
    EXPECT_EQ(r.dv().glow_in, 5u);
    EXPECT_EQ(r.dv().glow_out, 20u);
    EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, 1u);
    // The target was already sequence 1 before the tick, so the check above can't show a restart
    // by itself; the changed state does.
    EXPECT_NE(r.hero.held_item->layer.anim, before);
    // From its first frame, blended over 12 ticks.
    formats::MobyAnimState rest = before;
    // Plays the same start on the saved copy. The step depends on the blend length, so equal steps
    // confirm the 12 ticks.
    formats::anim_play(rest, r.model.class_record(kDvFistClass)->pose, 1, 0, 12, nullptr);
    EXPECT_EQ(r.hero.held_item->layer.anim.next_frame, 0);
    EXPECT_EQ(r.hero.held_item->layer.anim.step, rest.step);
}

TEST(DodovoviHandler, ArcsLiveTwoTicksAndDrawTheirValues) {
    DvRig r;
    r.hero.state = kDodovoviLunge;
    r.mode() = 2;
    // The mode is already 2 here, so the set-up of the first tick is passed over and the counters
    // are given by hand.
    r.dv().glow_in = 5;
    r.dv().glow_out = 20;
    // Active: born (7 values each), jittered (12 each), born again ...; then
    // inactive: the living arcs jitter once more, die, and the drawing stops.
    struct Row {
        uint32_t frame;
        int draws;
        uint16_t life, brightness;
        bool drawn;  // marked for the renderer this tick
    };
    // With ten arcs, 70 draws are a birth: two angles, a length and four turns for each arc. The
    // 120 are a jitter: three lanes at four points for each. Brightness is 32 times the life until
    // the arc dies; then it keeps 32, and the tick of death is still drawn.
    const Row rows[] = {
        {8, 70, 2, 64, true}, {9, 120, 1, 32, true}, {10, 70, 2, 64, true},
        {2, 120, 1, 32, true}, {2, 0, 0, 32, true},  {2, 0, 0, 32, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(r.frame);
        r.at_frame(row.frame);
        const uint32_t before = r.seed;
        const size_t coins = r.dvw.coin_calls();
        // The handler stamps the tick it runs in, and run moves frame on, so the number is saved
        // first.
        const int32_t tick = r.frame;
        r.run();
        EXPECT_EQ(steps_between(before, r.seed), row.draws);
        for (const WallArc& a : r.dv().arcs) {
            EXPECT_EQ(a.life, row.life);
            EXPECT_EQ(a.brightness, row.brightness);
        }
        EXPECT_EQ(r.dvw.coin_calls(), coins + (row.drawn ? 1 : 0));
        if (row.drawn) {
            EXPECT_EQ(r.dv().wall_tick, tick);
        }
    }
    // These come after the last, undrawn tick, so the drawn mark is not cleared when the drawing
    // stops.
    EXPECT_EQ(r.dv().wall_drawn, 1u);
    EXPECT_EQ(r.dv().fist_position, r.hero.held_item->held_item_position);
    EXPECT_EQ(r.dv().fist_axis, (std::array<Ps2Float, 3>{Ps2Float{}, rf(1), Ps2Float{}}));
}

// The arcs turn about the view line from the camera's position, or from
// the origin when the tick has no camera.
TEST(DodovoviHandler, WithoutACameraTheArcsTurnAboutTheOrigin) {
    for (const bool camera : {true, false}) {
        SCOPED_TRACE(camera ? "camera" : "no camera");
        DvRig r;
        r.hero.state = kDodovoviLunge;
        r.mode() = 2;
        r.dv().glow_in = 5;
        r.dv().glow_out = 20;
        r.at_frame(8);
        // The model starts from the rig's seed and from dead arcs, as the handler does, so the
        // arcs and the final seed can be compared exactly.
        uint32_t model_seed = r.seed;
        std::array<WallArc, kDodovoviArcs> want{};
        // The fist's centre: half its second row back from the model.
        dodovovi_arcs_step(want, true, {10.5f, 19.5f, 31.0f},
                           camera ? std::array<float, 3>{5.5f, 20.0f, 31.0f} : std::array<float, 3>{}, model_seed);
        ItemTickInfo t = r.info();
        // Only the flag changes; the eye in the tick stays at (5.5, 20, 31). The handler must go
        // by the flag, or it would turn the arcs about a camera that isn't there.
        t.env.camera_present = camera;
        r.guns.run_handler(kDodovoviItem, r.hero, r.mobys, r.anim, t, r.svc, r.seed);
        EXPECT_EQ(r.dv().arcs, want);
        EXPECT_EQ(r.seed, model_seed);
    }
}

// A plain model of a new arc: the same draws, the segment turned about the
// view line from the camera through the arc's last point.
using DvV = std::array<double, 3>;
// Rodrigues' rotation of s about u by t radians; u must have length 1. The vector x is the cross
// product of u and s. Turning (1, 0, 0) about (0, 0, 1) by a quarter turn gives d = 0 and x = (0,
// 1, 0), so the result is (0, 1, 0).
DvV dv_turn(const DvV& s, const DvV& u, double t) {
    const double c = std::cos(t), sn = std::sin(t);
    const double d = u[0] * s[0] + u[1] * s[1] + u[2] * s[2];
    const DvV x{u[1] * s[2] - u[2] * s[1], u[2] * s[0] - u[0] * s[2], u[0] * s[1] - u[1] * s[0]};
    return {s[0] * c + x[0] * sn + u[0] * d * (1 - c), s[1] * c + x[1] * sn + u[1] * d * (1 - c),
            s[2] * c + x[2] * sn + u[2] * d * (1 - c)};
}
DvV dv_unit(const DvV& a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero vector stays zero, which avoids a division by zero when a point lies on the eye
    // itself.
    return l == 0 ? DvV{0, 0, 0} : DvV{a[0] / l, a[1] / l, a[2] / l};
}

TEST(DodovoviArcs, NewArcsAndTheirJitterMatchAPlainModel) {
    for (const bool camera : {true, false}) {
        SCOPED_TRACE(camera);
        const std::array<float, 3> centre{3.0f, -2.0f, 1.5f};
        const std::array<float, 3> eye = camera ? std::array<float, 3>{-4.0f, 1.0f, 6.0f} : std::array<float, 3>{};
        std::array<WallArc, kDodovoviArcs> arcs{};
        uint32_t seed = 0x1234567;
        uint32_t model_seed = seed;
        dodovovi_arcs_step(arcs, true, centre, eye, seed);
        for (const WallArc& a : arcs) {
            // The order of the draws is part of what is tested, so each has its own statement:
            // both angles, then the length, then one turn for each further point.
            const double a1 = ps2_rand_angle(model_seed).to_host();
            const double a2 = ps2_rand_angle(model_seed).to_host();
            const double len = ps2_rand_float(model_seed, rf(0.2f), rf(0.2f)).to_host();
            DvV s{len * std::cos(a1) * std::cos(a2), len * std::sin(a1) * std::cos(a2), len * std::sin(a2)};
            DvV p{centre[0], centre[1], centre[2]};
            ASSERT_EQ(a.points[0], (std::array<Ps2Float, 3>{rf(centre[0]), rf(centre[1]), rf(centre[2])}));
            for (size_t j = 1; j < 5; ++j) {
                const double alpha = ps2_rand_float(model_seed, rf(0.17453292f), rf(0.7853982f)).to_host();
                // The view line is taken again for each point, as it runs from the eye through the
                // point reached so far.
                const DvV u = dv_unit({p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]});
                // The turn adds to the step as already turned, with signs plus, minus, plus, minus
                // for points 1 to 4, so the arc zigzags. A rotation keeps the length, so the four
                // segments of a new arc are equally long.
                s = dv_turn(s, u, (j == 1 || j == 3) ? alpha : -alpha);
                p = {p[0] + s[0], p[1] + s[1], p[2] + s[2]};
                // The model works in doubles and the arcs in Ps2Float, so the points agree only
                // within a small rounding error; the first point, copied from the centre, is
                // compared exactly.
                for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(a.points[j][k].to_host(), p[k], 2e-5) << j;
            }
        }
        EXPECT_EQ(seed, model_seed);
        // The next tick: the fist moved by (1, 0, 0); each point follows its
        // predecessor, the step between them jittered by up to 0.1 a lane.
        const std::array<WallArc, kDodovoviArcs> old = arcs;
        const std::array<float, 3> moved{4.0f, -2.0f, 1.5f};
        // The arcs were born on the last tick and have life left, so this call jitters them
        // although the fist is still active.
        dodovovi_arcs_step(arcs, true, moved, eye, seed);
        for (size_t k = 0; k < kDodovoviArcs; ++k) {
            const WallArc& a = arcs[k];
            const WallArc& o = old[k];
            EXPECT_EQ(a.points[0][0], rf(4.0f));
            for (size_t i = 1; i < 5; ++i) {
                double jitter = 0;
                for (size_t l = 0; l < 3; ++l) {
                    // Steps between neighbouring points are compared, not the points themselves,
                    // because the fist's move and the jitter of earlier points carry on down the
                    // arc.
                    const double was = o.points[i][l].to_host() - o.points[i - 1][l].to_host();
                    const double now = a.points[i][l].to_host() - a.points[i - 1][l].to_host();
                    jitter += std::fabs(now - was);
                    EXPECT_LE(std::fabs(now - was), 0.1 + 1e-5);
                }
                // One lane may draw almost nothing, so the sum over three lanes must be above
                // zero.
                EXPECT_GT(jitter, 0.0);
            }
        }
        // The jitter values aren't modelled, only their number; the model's seed is moved on by
        // 120 draws to meet the real one.
        for (uint32_t d = 0; d < 120; ++d) (void)rand_next(model_seed);
        EXPECT_EQ(seed, model_seed);
    }
}

// Two mobys near the fist: row 2 of a category-5 class, row 3 of an unknown
// one; both take hits.
struct DvStrikeRig : DvRig {
    DvStrikeRig() {
        mobys.records[2].class_id = 600;
        mobys.records[2].position = {rf(1), rf(2), rf(3), {}};
        mobys.records[2].flags = 0x4000;
        mobys.records[3].class_id = 601;
        mobys.records[3].position = {rf(4), rf(5), rf(6), {}};
        mobys.records[3].flags = 0x4000;
        MobySpawnTemplate t;
        // The category is the low byte: 0x105 gives 5, and the bit above it must not matter. Class
        // 601 gets no template and so has no category.
        t.kind_word = 0x105;
        dvw.classes.templates[600] = t;
        hero.held_item->held_item_class = kDvFistClass;
    }
    void drop(float x, uint8_t exclude) {
        StrikePoint s;
        s.x = rf(x);
        s.y = rf(1);
        s.z = rf(2);
        // It must reach the hit record as a plain zero, as the PS2's float unit treats denormals
        // as zero.
        s.dir_x = Ps2Float::from_bits(0x00000001u);  // a denormal
        s.dir_y = rf(-2);
        s.flag = exclude;
        hero.dodovovi_strike_points.push_back(s);
    }
    // Handles the waiting strike points only. It leaves the frame counter alone, so a drain and a
    // run can share one tick.
    void drain() { guns.steps_before_draw(hero, mobys, anim, info(), svc, seed); }
};

TEST(DodovoviStrikes, EachPointHitsWhatIsNearAndCountsIt) {
    DvStrikeRig r;
    r.drop(7, 0);
    r.drop(8, 1);
    r.drop(9, 0);
    // One answer for each point in turn: two mobys, none, then row 3 again. Row 3 must be hit
    // twice, since hits aren't merged across points.
    r.dvw.neighbours.sphere_answers = {{2, 3}, {}, {3}};
    const uint32_t seed = r.seed;
    r.drain();
    EXPECT_TRUE(r.hero.dodovovi_strike_points.empty());
    ASSERT_EQ(r.dvw.neighbours.sphere_asked.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const RecordingNeighbours::SphereQuery& q = r.dvw.neighbours.sphere_asked[k];
        EXPECT_EQ(q.centre.x, rf(7.0f + static_cast<float>(k)));
        EXPECT_EQ(q.radius, rf(0.8f));
        EXPECT_EQ(q.flags, 0u);
        // Only the second point was dropped with the exclusion set, so only its query may ask to
        // leave out a row, here row 0.
        EXPECT_EQ(q.ignore_flag, k == 1 ? 1u : 0u);
        EXPECT_EQ(q.ignore_index, 0u);
    }
    const DodovoviBlock& b = r.dv();
    EXPECT_EQ(b.strike_hits, (std::vector<FistHit>{{2, 600}, {3, 601}, {3, 601}}));
    // This counts points, including the one that hit nothing, while hit_count counts mobys hit.
    // Both happen to be 3 here; the pinned run below tells them apart.
    EXPECT_EQ(b.strike_count, 3);
    EXPECT_EQ(b.hit_count, 3);
    // Only the first hit of the swing sounds; the category-5 moby sparks.
    EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{1});
    EXPECT_EQ(b.hit_sound_count, 1);
    EXPECT_EQ(r.hero.equipment.swing_hit, 1u);
    EXPECT_EQ(b.spark_count, 1);
    EXPECT_NE(r.seed, seed);
    // The hit records, written on both mobys' damage entries.
    const HitTemplate h = dodovovi_hit(0, Ps2Float::from_bits(1), rf(-2), kDvFistClass);
    EXPECT_EQ(h.source_kind, 1u);
    EXPECT_EQ(h.direction, (Ps2Vec{Ps2Float::from_bits(0), rf(-2), rf(1.3f), Ps2Float::from_bits(0x45afdf66u)}));
    EXPECT_EQ(h.hit_kind, 0x30000);
    EXPECT_EQ(h.strength, rf(3.0f));
    EXPECT_EQ(h.direction_present, 1u);
    EXPECT_EQ(h.hit_value, kDvFistClass);
    EXPECT_EQ(h.byte_a, 0u);
    EXPECT_EQ(h.byte_b, 3u);
    EXPECT_TRUE(damage_current_entry(r.mobys, r.dvw.state->damage_table, 2).has_value());
    EXPECT_TRUE(damage_current_entry(r.mobys, r.dvw.state->damage_table, 3).has_value());
    // A second drain while the swing has hit: counted, no sound; the list
    // holds only this drain's hits. Category 9 sparks too.
    r.dvw.classes.templates[600].kind_word = 9;
    r.drop(7, 0);
    // Answers are matched to queries by position and three have been used, so this one is added as
    // the fourth.
    r.dvw.neighbours.sphere_answers.push_back({2});
    r.drain();
    EXPECT_EQ(r.dv().strike_hits, (std::vector<FistHit>{{2, 600}}));
    // The hit count runs on across drains, 3 + 1, while the hit list above starts anew.
    EXPECT_EQ(r.dv().hit_count, 4);
    EXPECT_EQ(r.dv().hit_sound_count, 1);
    EXPECT_EQ(r.dv().spark_count, 2);
    EXPECT_EQ(r.hero.equipment.trigger_sounds.size(), 1u);
}

TEST(DodovoviStrikes, WithoutAHeldModelThePointsAreDroppedUnasked) {
    DvStrikeRig r;
    // A hit left from an earlier drain shows that dropping the points touches neither the list nor
    // the count.
    r.dv().strike_hits = {{2, 600}};
    r.hero.held_item.reset();
    r.drop(7, 0);
    r.drain();
    EXPECT_TRUE(r.hero.dodovovi_strike_points.empty());
    EXPECT_TRUE(r.dvw.neighbours.sphere_asked.empty());
    EXPECT_EQ(r.svc.runs, 0u);
    EXPECT_EQ(r.dv().strike_hits, (std::vector<FistHit>{{2, 600}}));
    EXPECT_EQ(r.dv().strike_count, 0);
    // No points, no services call at all.
    DvStrikeRig idle;
    idle.drain();
    EXPECT_EQ(idle.svc.runs, 0u);
}

TEST(DodovoviMesh, LivingArcsBecomeStripsAndTheGlowSquareFacesTheEye) {
    const TeslaVec eye{0, -10, 0};
    const TeslaVec down{0, 0, -1};
    struct Case {
        const char* what;
        float glow;
        bool dim;
        uint32_t arc_alpha;  // of the arc with brightness 64
        uint32_t square_colour;
    };
    // The arc's alpha is 64 times the glow and the square's is 127 times it, or 48 when dimmed,
    // cut to a whole number and then to its low byte. A glow of 4.5 gives 571, which leaves 59, or
    // 0x3b; -0.5 gives -63, or 0xc1. Dimming leaves the arcs alone.
    const Case cases[] = {
        {"full glow", 1.0f, false, 64, 0x7f7f4040u},
        {"full glow, dimmed", 1.0f, true, 64, 0x307f4040u},
        {"half glow, dimmed", 0.5f, true, 32, 0x187f4040u},
        {"no glow", 0.0f, false, 0, 0x007f4040u},
        {"past full: the low bytes", 4.5f, false, 32, 0x3b7f4040u},  // 288 and 571
        {"below zero", -0.5f, false, 0xe0, 0xc17f4040u},               // -32 and -63
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DodovoviBlock b;
        b.glow = rf(c.glow);
        // The square's centre is the position less half the axis: (0, 0, 1) - (0, 0, 1) is the
        // origin. It is then moved 0.2 towards the eye at y -10, which gives the y of -0.2 in the
        // corners below.
        b.fist_position = {rf(0), rf(0), rf(1)};
        b.fist_axis = {rf(0), rf(0), rf(2)};
        // Arc 3 lives (an alpha of 0 still draws); the others are dead.
        b.arcs[3].life = 1;
        b.arcs[3].brightness = 64;
        for (size_t k = 0; k < 5; ++k) b.arcs[3].points[k] = {rf(static_cast<float>(k)), rf(1), rf(0.5f)};
        std::vector<FxKeyedQuad> out;
        build_dodovovi_mesh(out, b, eye, down, c.dim);
        std::vector<FxKeyedQuad> strip;
        std::array<TeslaVec, 5> pts{};
        for (size_t k = 0; k < 5; ++k) pts[k] = {static_cast<float>(k), 1, 0.5f};
        // The expected strip comes from the shared strip builder, so this checks the points,
        // style, alpha and colours handed to it and not the strip's own geometry.
        fx_strip_prims(strip, pts, 5, StripStyle{0.05f, 0.5f, 0.2f}, {c.arc_alpha, c.arc_alpha},
                       {0xffffffu, 0x7f2020u}, 0.0f, eye);
        ASSERT_FALSE(strip.empty());
        // One quad more than a single strip: the dead arcs add nothing, and the square comes last.
        ASSERT_EQ(out.size(), strip.size() + 1);
        for (size_t k = 0; k < strip.size(); ++k) EXPECT_EQ(out[k], strip[k]) << k;
        const FxKeyedQuad& q = out.back();
        EXPECT_EQ(q.texture, 8u);
        const std::array<std::array<float, 3>, 4> corners = {
            std::array<float, 3>{0.75f, -0.2f, 0.75f}, {0.75f, -0.2f, -0.75f}, {-0.75f, -0.2f, 0.75f},
            {-0.75f, -0.2f, -0.75f}};
        for (size_t k = 0; k < 4; ++k)
            for (size_t l = 0; l < 3; ++l) EXPECT_NEAR(q.prim.corners[k][l], corners[k][l], 1e-6f) << k << l;
        EXPECT_EQ(q.prim.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
        const uint32_t colour = c.square_colour;
        EXPECT_EQ(q.prim.colours, (std::array<uint32_t, 4>{colour, colour, colour, colour}));
    }
    // No living arc: the square alone.
    std::vector<FxKeyedQuad> out;
    build_dodovovi_mesh(out, DodovoviBlock{}, eye, down, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].prim.colours[0], 0x007f4040u);
}

// ---- A fire-button run --------------------------------------------------------------

// The hero stands with the fist; a press on tick 4 and on tick 40. The
// lunge's steps are the hero core's: here the state step, its strike
// points on frames 11..21 (hitting the moby in row 2 on the first ones) and
// the held model's frames advance by one a tick.
struct DvRun {
    // The rig can't be copied, as its closure holds its address, so it lives on the heap and the
    // builder can still return the run by value.
    std::unique_ptr<DvStrikeRig> rig = std::make_unique<DvStrikeRig>();
    uint32_t lunge_tick = 0;
};

DvRun dv_run_build() {
    DvRun b;
    DvStrikeRig& r = *b.rig;
    r.hero.state = 0;
    r.hero.state_kind = 0;
    r.mode() = 0;
    // Well above ten, so the held frames don't shorten the press window in this run.
    r.hero.equipment.held_frames = 30;
    r.pad.frames_seen = 30;
    return b;
}

void dv_run_tick(DvRun& b, uint64_t t) {
    DvStrikeRig& r = *b.rig;
    const uint8_t press = (t == 4 || t == 40) ? pad::kCircle : 0;
    // A zero is written on ticks without a press, so an old press is cleared when the ring comes
    // round. The position moves on before the hero's step, which puts this tick's entry at the
    // newest place.
    r.pad.pressed_history[r.pad.ring_pos % pad::kHistory] = press;
    r.pad.ring_pos = (r.pad.ring_pos + 1) % pad::kHistory;
    HeroTickContext ctx;
    ctx.pad = &r.pad;
    RecordingHeroAnim anim = live_hero_anim();
    // The time is set before lunge_tick goes up, so the step sees the count of the tick before.
    anim.state.time = rf(static_cast<float>(b.lunge_tick));
    anim.state.active_seq = 4;
    anim.state.target_seq = 4;
    const HeroFrameArgs args{&ctx, &anim, &r.seed, nullptr};
    if (r.hero.state == kDodovoviLunge) {
        ++b.lunge_tick;
        dodovovi_step(r.hero, args);
        // The kind must go back to 0: a press in kind 4 without its word is refused, and the
        // second lunge would not start.
        if (r.hero.state != kDodovoviLunge) r.hero.state_kind = 0;
    } else {
        // Presses are looked at only outside the lunge. When the first lunge ends on tick 26, the
        // press of tick 4 is far outside the window and can't start another.
        hero_item_attack_routine(r.hero, args, kDodovoviItem);
        if (r.hero.state == kDodovoviLunge) {
            r.hero.state_kind = 4;
            // Cleared at each start, so the first hit of the new swing sounds again.
            r.hero.equipment.swing_hit = 0;
            b.lunge_tick = 0;
        }
    }
    if (r.hero.state == kDodovoviLunge && b.lunge_tick >= 11 && b.lunge_tick <= 21) {
        r.drop(static_cast<float>(b.lunge_tick), 0);
        // Lines the answers up with the queries asked so far, so the one pushed next belongs to
        // this tick's point.
        r.dvw.neighbours.sphere_answers.resize(r.dvw.neighbours.sphere_asked.size());
        r.dvw.neighbours.sphere_answers.push_back(b.lunge_tick < 14 ? std::vector<uint64_t>{2} : std::vector<uint64_t>{});
    }
    r.at_frame(r.hero.state == kDodovoviLunge ? b.lunge_tick : 0);
    // The drain comes before the handler, so a point dropped in this tick is used in this tick.
    // Both can draw from the one seed, so swapping them can change the digests.
    r.drain();
    r.run();
}

void dv_run_digest(Digest& d, const DvRun& b) {
    const DvStrikeRig& r = *b.rig;
    // The seed is part of the digest, so one draw more or less shows up even if the visible state
    // is the same.
    d.add(r.hero.state, r.seed, r.hero.equipment.trigger_sounds, r.hero.equipment.swing_hit, r.dvw.coin_calls());
    digest_fields(d, r.hero.equipment);
}

// The name and the 80 ticks must match the run below. A change to the script, the order of steps
// or the digested fields can change these values.
const GoldenDigests kDodovoviRunGoldens[] = {
    {"DodovoviRun.TwoLunges", 80, 0xce16f26a02a11c94,
     {0xde74072072b34ef5, 0x22aa427abbd70708, 0xddf3daac1fc0308e}},
};

TEST(DodovoviRun, TwoLungesOnAFireScriptAreRepeatableAndPinned) {
    EXPECT_TRUE(runs_repeatably(dv_run_build, dv_run_tick, dv_run_digest, 80));
    const std::vector<uint64_t> digests = run_headless(dv_run_build, dv_run_tick, dv_run_digest, 80);
    EXPECT_TRUE(matches_golden(kDodovoviRunGoldens, "DodovoviRun.TwoLunges", digests));
    // A further run, followed tick by tick, gives checks that can be read when the digests differ.
    DvRun b = dv_run_build();
    std::vector<uint32_t> states;
    for (uint64_t t = 0; t < 80; ++t) {
        dv_run_tick(b, t);
        states.push_back(b.rig->hero.state);
    }
    // Each press lunges until the animation passes frame 20.
    EXPECT_EQ(states[3], 0u);
    EXPECT_EQ(states[4], kDodovoviLunge);
    // The lunge starts on tick 4, so tick t sees the time t - 5: tick 25 sees 20, which is not
    // past the limit, and tick 26 sees 21 and ends it.
    EXPECT_EQ(states[25], kDodovoviLunge);
    EXPECT_EQ(states[26], 0u);
    EXPECT_EQ(states[40], kDodovoviLunge);
    // Each lunge drops points at counts 11 to 21, so 11 of them and 22 in all. Counts 11, 12 and
    // 13 hit, which makes 3 hits and sparks a lunge, and one sound for each swing.
    EXPECT_EQ(b.rig->dv().strike_count, 22);
    EXPECT_EQ(b.rig->dv().hit_count, 6);
    EXPECT_EQ(b.rig->dv().hit_sound_count, 2);
    EXPECT_EQ(b.rig->dv().spark_count, 6);
}

}  // namespace
}  // namespace qz::game::test
