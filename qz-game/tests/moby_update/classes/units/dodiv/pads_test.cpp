// The level-10 teleport pads: who is sent (body 1 only, within 0.5 across the
// ground, a valid partner), what the teleport writes (snapshot, forced state,
// last-teleport words, sound, flash request, shared countdown), partnered
// pads sending the hero back and forth, full override slots, the screen
// effect fed over 120 ticks, the sprinkle every 60 ticks, the pulse colour
// against a plain model, the bursts' draws in order, and a headless run with
// the hero in bodies 0 and 1, pinned.
#include "qz-game/src/moby_update/classes/units/dodiv/pads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dpads_pv = dodiv_pads_pvar;

// Pad A has the lower slot and is updated before pad B in tick_all, so within one frame B sees
// what A has already written to the snapshot.
constexpr uint64_t kDodivPadA = 1, kDodivPadB = 2;

// Two pads that name each other as partner, with the hero far from both, so nothing is sent until
// a test moves him. The rig's frame is the key to the snapshot: the pads and the readers below
// meet in the cached copy stored under that number.
struct DodivPadsRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 4);
    uint64_t frame = 1;
    DodivPadsRig() {
        level.game.current_level = 10;
        pad(kDodivPadA, {10, 10, 2}, static_cast<int32_t>(kDodivPadB), 0.5f);
        pad(kDodivPadB, {30, 40, 6}, static_cast<int32_t>(kDodivPadA), -1.25f);
        level.hero.position = {f(50), f(50), f(0), f(1)};
    }
    // The block is sized before the partner is written into it. A partner of -1 is stored as its
    // unsigned bit pattern.
    void pad(uint64_t slot, std::array<float, 3> at, int32_t partner, float heading) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = 351;
        m.state = 0;
        m.pvars.assign(dpads_pv::kBlock, 0);
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1)};
        m.rotation.z = f(heading);
        pvar_write_u32(level.table, slot, dpads_pv::kPartner, static_cast<uint32_t>(partner));
    }
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }
    // Moves the hero's record only. A snapshot already cached for the frame is not changed here,
    // so tests call this before the frame's first tick.
    void hero_at(float x, float y, float z, uint8_t body = 1) {
        level.hero.position = {f(x), f(y), f(z), f(1)};
        level.hero.active_body = body;
    }
    // Does not move the frame on, so several ticks can share one frame and one snapshot. Tests
    // that need time to pass change the frame themselves or use tick_all.
    void tick(uint64_t slot) {
        ServicesContext ctx = level.context(frame);
        dodiv_pads_update(ctx, slot);
    }
    void tick_all() {
        for (uint64_t s : {kDodivPadA, kDodivPadB}) tick(s);
        ++frame;
    }
    // The snapshot when this frame's copy was stored.
    const HeroSnapshot* snapshot() const {
        const auto& c = level.game.hero_snapshot_cache;
        // A copy from an earlier frame counts as none. After tick_all the frame has already moved
        // on, so a caller who wants the copy just made has to read the cache directly.
        return c.has_value() && c->first == frame ? &c->second : nullptr;
    }
    bool teleported() const {
        const HeroSnapshot* s = snapshot();
        return s != nullptr && s->posed == 1;
    }
    int32_t effect() const {
        const auto it = level.game.console_globals.find(kDodivPadsEffectKey);
        // -999 tells a countdown that was never written from one that has run down to 0.
        return it == level.game.console_globals.end() ? -999 : static_cast<int32_t>(it->second);
    }
    size_t requests(uint16_t kind) const {
        size_t n = 0;
        for (const SceneRequest& r : level.game.scene_requests) n += r.code == kind ? 1 : 0;
        return n;
    }
};

TEST(DodivPads, OnlyTheHeroInBodyOneWithinHalfAUnitOfALinkedPadIsSent) {
    struct Case {
        const char* what;
        float dx;
        uint8_t body;
        int32_t partner;
        bool sent;
    };
    // The limit is strict: 0.49 is sent and 0.5 is not. Slot 0 is a valid partner, while -1 and 99
    // are not, so the partner check covers both ends of the table.
    const Case cases[] = {
        {"body 1, 0.49 away", 0.49f, 1, 2, true},
        {"body 1, 0.5 away", 0.5f, 1, 2, false},
        {"body 0, on the pad", 0.0f, 0, 2, false},
        {"body 2, on the pad", 0.0f, 2, 2, false},
        {"partner in slot 0", 0.0f, 1, 0, true},
        {"no partner (-1)", 0.0f, 1, -1, false},
        {"partner past the table", 0.0f, 1, 99, false},
    };
    for (const Case& c : cases) {
        DodivPadsRig r;
        pvar_write_u32(r.level.table, kDodivPadA, dpads_pv::kPartner, static_cast<uint32_t>(c.partner));
        r.hero_at(10.0f + c.dx, 10.0f, 40.0f, c.body);  // the height does not count
        // Only pad A is ticked, so its partner has no chance to act and one teleport leaves
        // exactly one flash request and one event.
        r.tick(kDodivPadA);
        EXPECT_EQ(r.teleported(), c.sent) << c.what;
        EXPECT_EQ(r.requests(kDodivPadsFlashRequest), c.sent ? 1u : 0u) << c.what;
        EXPECT_EQ(r.level.game.moby_events.size(), c.sent ? 1u : 0u) << c.what;
        // The pose word holds the frame of the teleport, here 1, and stays 0 when nobody is sent.
        EXPECT_EQ(r.level.game.hero_pose.value, c.sent ? r.frame : 0u) << c.what;
    }
}

TEST(DodivPads, TheSnapshotOverrideOfTheBodyDecides) {
    DodivPadsRig r;
    r.hero_at(10.0f, 10.0f, 2.0f, 0);
    {
        ServicesContext ctx = r.level.context(r.frame);
        // Written under the same frame as the tick below, so the pad finds this override in the
        // cached snapshot. It outweighs the hero's record, which still says body 0.
        hero_snapshot_set_slot5(ctx, 1, 0, kDodivPadB);
    }
    r.tick(kDodivPadA);
    EXPECT_TRUE(r.teleported()) << "record body 0, entering body 1 this frame";
}

TEST(DodivPads, TheTeleportWritesThePartnersPlaceAndTheForcedState) {
    DodivPadsRig r;
    // He stands 0.2 and 0.1 off the pad's centre, about 0.22 in all, well within reach. The offset
    // also shows that he arrives at the partner's exact place, not at the same offset from it.
    r.hero_at(10.2f, 9.9f, 2.0f);
    {
        ServicesContext ctx = r.level.context(r.frame);
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        // A motion other than zero is planted so that the check for 0 below proves that the
        // teleport clears it.
        s.copied_vectors[0].x = f(3.0f);
        // The forced state has to go into the first free slot. With slot 0 taken it is expected in
        // slot 1, and slot 0 must keep its 4.
        s.overrides[0].kind = 4;  // one slot already taken
    }
    r.tick(kDodivPadA);
    const HeroSnapshot* s = r.snapshot();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->posed, 1u);
    EXPECT_EQ(s->pose_position[0].to_host(), 30.0f);
    EXPECT_EQ(s->pose_position[1].to_host(), 40.0f);
    EXPECT_EQ(s->pose_position[2].to_host(), 6.0f);
    EXPECT_EQ(s->pose_heading[0].to_host(), -1.25f);
    EXPECT_EQ(s->pose_heading[1].to_host(), -1.25f);
    EXPECT_EQ(s->closing_flag, 1);
    EXPECT_EQ(s->copied_vectors[0].x.to_host(), 0.0f) << "the motion cleared";
    EXPECT_EQ(s->overrides[0].kind, 4);
    EXPECT_EQ(s->overrides[1].kind, hero_override::kPose);
    EXPECT_EQ(s->overrides[1].word_arg, kDodivPadsArrivalState);
    EXPECT_EQ(r.level.game.hero_pose.value, r.frame);
    EXPECT_EQ(r.level.game.hero_pose.set, 1);
    // The teleport comes before the feeding of the effect within one update, so the countdown has
    // already lost one when the tick ends.
    EXPECT_EQ(r.effect(), 120 - 1) << "set to 120, then fed once on the same tick";
    ASSERT_EQ(r.level.game.moby_events.size(), 1u);
    const MobyEvent& e = r.level.game.moby_events[0];
    EXPECT_EQ(e.slot, kDodivPadA);
    EXPECT_EQ(e.sound, 0);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.class_id_again, 351);
    EXPECT_EQ(e.class_id, 351);
    EXPECT_EQ(r.level.rig->particles.fills53.size(), 20u) << "ten at the hero, ten at the destination";
    // The log writes floats with their bits, so the text pins the place exactly. These are pad B's
    // coordinates: the sound is set at the destination, not at the pad he leaves.
    const std::string sound_point = "sound.apply_sound_point(30.0(0x41f00000), 40.0(0x42200000), 6.0(0x40c00000))";
    bool applied = false;
    for (const std::string& call : r.level.rig->log.calls()) applied = applied || call == sound_point;
    EXPECT_TRUE(applied);
}

TEST(DodivPads, WithEveryOverrideSlotTakenTheTeleportIsStillWritten) {
    DodivPadsRig r;
    r.hero_at(10.0f, 10.0f, 2.0f);
    {
        ServicesContext ctx = r.level.context(r.frame);
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        // With no slot free the pose is still handed over, but no state can be forced. The last
        // loop checks that none of the taken slots is overwritten to make room.
        for (HeroOverride& o : s.overrides) o.kind = 4;
    }
    r.tick(kDodivPadA);
    const HeroSnapshot* s = r.snapshot();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->posed, 1u);
    EXPECT_EQ(s->pose_position[0].to_host(), 30.0f);
    for (const HeroOverride& o : s->overrides) EXPECT_EQ(o.kind, 4);
}

// Arriving on the partner puts the hero within 0.5 of a pad that names the
// first one: he is sent straight back, and so on.
TEST(DodivPads, PartneredPadsSendTheHeroBackAndForth) {
    DodivPadsRig r;
    r.hero_at(10.0f, 10.0f, 2.0f);
    std::vector<float> xs;
    for (int i = 0; i < 4; ++i) {
        // Both pads run in the frame, yet he is sent once. Pad B does not act on the place pad A
        // has just handed out, or the first x would be 10 instead of 30.
        r.tick_all();
        const auto& c = r.level.game.hero_snapshot_cache;
        ASSERT_TRUE(c.has_value()) << i;
        const HeroSnapshot& s = c->second;
        ASSERT_EQ(s.posed, 1u) << i;
        xs.push_back(s.pose_position[0].to_host());
        // The hero takes the place he was handed.
        r.hero_at(s.pose_position[0].to_host(), s.pose_position[1].to_host(), s.pose_position[2].to_host());
        // Drops the old copy, so the posed flag checked in the next round can only come from a new
        // teleport.
        r.level.game.hero_snapshot_cache.reset();
    }
    EXPECT_EQ(xs, (std::vector<float>{30.0f, 10.0f, 30.0f, 10.0f}));
}

// S over the countdown written plainly: 0.002 while more than 60 remain,
// then L / 60 x 0.007999999 + 0.002.
float dodiv_pads_effect_model(int32_t left) {
    // At 61 left the value is 0.002, at 60 it jumps to about 0.01, and from there it falls in a
    // line: 30 left gives about 0.006 and 1 left about 0.00213. The test compares exactly, so the
    // order of the float operations matters.
    return left > 60 ? 0.002f : static_cast<float>(left) / 60.0f * 0.007999999f + 0.002f;
}

TEST(DodivPads, TheScreenEffectIsFedForItsCountdown) {
    DodivPadsRig r;
    r.tick(kDodivPadA);  // start: countdown 0
    EXPECT_EQ(r.effect(), 0);
    EXPECT_EQ(r.requests(16), 0u);
    // Sets the countdown by hand instead of through a teleport, so the hero stays away from the
    // pads and the requests seen below come from the effect alone.
    r.level.game.console_globals[kDodivPadsEffectKey] = 120;
    std::vector<float> s;
    for (int i = 0; i < 125; ++i) {
        // Cleared before the tick, so the queue afterwards holds this tick's requests and an empty
        // queue means that the effect was not fed. Such ticks are recorded as -1.
        r.level.game.scene_requests.clear();
        r.tick(kDodivPadA);
        ++r.frame;
        const auto& q = r.level.game.scene_requests;
        if (q.empty()) {
            s.push_back(-1.0f);
            continue;
        }
        ASSERT_EQ(q.size(), 4u) << i;
        EXPECT_EQ(q[0].code, 16);
        EXPECT_EQ(q[0].extra, 0x3E4CCCCDu) << "0.2 at byte 8";
        EXPECT_EQ(q[1].code, 17);
        EXPECT_EQ(q[2].code, 18);
        EXPECT_EQ(q[3].code, 19);
        EXPECT_EQ(q[3].word, 0);
        s.push_back(Ps2Float::from_bits(q[0].argument).to_host());
    }
    ASSERT_EQ(s.size(), 125u);
    // The countdown drops before it is used, so tick i shows 119 - i left. A start of 120 thus
    // gives 119 fed ticks: index 58 has 61 left, index 59 has 60, index 118 has 1, and from 119 on
    // nothing is asked for.
    for (int i = 0; i < 119; ++i) EXPECT_EQ(s[i], dodiv_pads_effect_model(119 - i)) << i;
    EXPECT_EQ(s[0], 0.002f);
    EXPECT_EQ(s[58], 0.002f) << "61 left";
    EXPECT_NEAR(s[59], 0.01f, 1e-8f) << "60 left";
    EXPECT_LT(s[118], 0.0022f) << "1 left";
    for (int i = 119; i < 125; ++i) EXPECT_EQ(s[i], -1.0f) << i << ": run out";
    EXPECT_EQ(r.effect(), 0);
}

TEST(DodivPads, SprinklesSixteenSinkingPuffsEverySixtiethTick) {
    struct Case {
        uint64_t frame;
        int32_t partner;
        size_t puffs;
    };
    // The sprinkle follows the frame number, not the pad's age, so a fresh pad sprinkles on its
    // first tick at frame 120. Frame 60 would be due as well, but that pad has no partner.
    const Case cases[] = {{120, 2, 16}, {121, 2, 0}, {60, -1, 0}};
    for (const Case& c : cases) {
        DodivPadsRig r;
        pvar_write_u32(r.level.table, kDodivPadA, dpads_pv::kPartner, static_cast<uint32_t>(c.partner));
        r.frame = c.frame;
        const uint64_t before = r.level.particles->created_count;
        r.tick(kDodivPadA);
        EXPECT_EQ(r.level.particles->created_count - before, c.puffs) << c.frame;
        size_t seen = 0;
        std::vector<float> zs;
        for (const Particle& p : r.level.particles->particles) {
            // Entries with a zero in byte 1 are taken as empty. The count of the others has to
            // agree with the particles created.
            if (p.u8(1) == 0) continue;
            ++seen;
            zs.push_back(p.f32(24).to_host());
            EXPECT_EQ(p.u32(32), 0u);
            EXPECT_EQ(p.u32(36), 0u);
            // The x and y steps are zero and this z step is negative, about -0.025, so the puffs
            // sink straight down.
            EXPECT_EQ(p.u32(40), 0xBCCCCCCEu);
            EXPECT_EQ(p.u32(4), 0x1EFF7F40u);
            EXPECT_EQ(p.f32(12).to_host(), 0.0f) << "size 0";
        }
        EXPECT_EQ(seen, c.puffs) << c.frame;
        // A column from 1.8 above the pad (z 2) in steps of 0.1 / 16.
        std::sort(zs.begin(), zs.end());
        // The sixteen heights run from 3.8 to about 3.894, since 15 x 0.1 / 16 is 0.09375. They
        // are compared exactly, so the pad's height is added before the 1.8.
        for (size_t i = 0; i < zs.size(); ++i)
            EXPECT_EQ(zs[i], (static_cast<float>(i) * 0.1f * 0.0625f + 2.0f) + 1.8f) << c.frame << " " << i;
    }
}

// A frame factor that scales 60 ticks to none sprinkles every tick.
TEST(DodivPads, AZeroSprinklePeriodSprinklesEveryTick) {
    DodivPadsRig r;
    r.level.game.frame_time_factor = f(0.0f);
    // Frame 7 is no multiple of 60, so the sixteen puffs can only come from the period of zero.
    r.frame = 7;
    const uint64_t before = r.level.particles->created_count;
    r.tick(kDodivPadA);
    EXPECT_EQ(r.level.particles->created_count - before, 16u);
}

// The pulse written plainly from the frame.
uint32_t dodiv_pads_pulse_model(uint64_t frame) {
    const float kPi = 3.14159265f;
    // Frame 30 gives an angle of about 1.257, a sine of 0.951 and a blend of 0.976. Frame 100
    // gives 4.189, which is brought down to -2.094 and yields a blend of 0.067. The angle has to
    // be wrapped as here, since the colours are compared to the bit.
    float v = static_cast<float>(frame % 150) / 150.0f * 2.0f * kPi;
    if (v > kPi) v = v - 2.0f * kPi;
    return rgba_lerp_ps2(Ps2Float::from_host((host::sin_f32(v) + 1.0f) * 0.5f), 0x80464646u, 0x80828282u);
}

TEST(DodivPads, PulsesBetweenTwoGreysOverOneHundredFiftyTicks) {
    DodivPadsRig r;
    uint32_t lowest = 0xFFFFFFFFu, highest = 0;
    for (uint64_t frame = 1; frame <= 300; ++frame) {
        r.frame = frame;
        r.tick(kDodivPadA);
        const std::array<uint8_t, 4>& c = r.m(kDodivPadA).colour;
        // Puts the four bytes together with the first one lowest, the layout of the words the
        // model blends.
        const uint32_t word = c[0] | c[1] << 8 | c[2] << 16 | static_cast<uint32_t>(c[3]) << 24;
        ASSERT_EQ(word, dodiv_pads_pulse_model(frame)) << frame;
        if (frame > 150) {
            ASSERT_EQ(word, dodiv_pads_pulse_model(frame - 150)) << frame << ": a period of 150";
        }
        lowest = std::min(lowest, word & 0xFFu);
        highest = std::max(highest, word & 0xFFu);
    }
    // Equality with the model would hold on a narrow stretch too. These bounds show that the pulse
    // comes within one step of both greys, and the low byte is enough because red, green and blue
    // are equal in each.
    EXPECT_LE(lowest, 0x47u);
    EXPECT_GE(highest, 0x81u);
}

// Ten particles, each in the burst's draw order: (dx, dy unless still), e, three
// colour steps and the first angle, m, the second angle, u, v, w, the lift,
// the life step and the spin step.
TEST(DodivPads, BurstDrawsInOrder) {
    for (const bool still : {true, false}) {
        DodivPadsRig r;
        // Copied before the burst, which moves the level's seed on. The expected values below are
        // all worked out from this copy.
        const uint32_t seed = r.level.seed;
        ServicesContext ctx = r.level.context(5);
        dodiv_pads_burst(ctx, {f(1), f(2), f(3), f(1)}, still);
        // A still burst skips the two direction draws instead of drawing and dropping them, so it
        // takes 130 steps in all against 150.
        const int per = still ? 13 : 15;
        EXPECT_EQ(test::steps_between(seed, r.level.seed), 10 * per) << still;
        const auto& fills = r.level.rig->particles.fills53;
        ASSERT_EQ(fills.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            // The start of particle i's shared draws. The third moving particle, for example,
            // begins 30 steps in, and its e comes after two more for dx and dy.
            const uint32_t base = rand_steps(seed, per * i + (still ? 0 : 2));
            uint32_t s = base;
            const float e = ps2_rand_float(s, f(0.1f), f(1.0f)).to_host();
            // rand_steps(base, n) is the seed after n steps and gives draw n directly.
            // ps2_rand_float and ps2_rand_angle take a step themselves, so for draw n they are
            // handed the seed after n - 1: the colours are draws 2 to 4, and the angle, drawn from
            // step 4, is draw 5.
            const uint32_t red = 64u + rand_field15(rand_steps(base, 2)) % 192u;
            const uint32_t green = 64u + rand_field15(rand_steps(base, 3)) % 192u;
            const uint32_t blue = 64u + rand_field15(rand_steps(base, 4)) % 192u;
            // The four bits add 0 to 15, so a life lies between 15 and 30. Each colour byte
            // likewise lies between 64 and 255.
            const uint32_t life = 15u + ((rand_steps(base, 12) >> 16) & 0xFu);
            const bool plus = rand_bit16(rand_steps(base, 13));
            uint32_t ls = rand_steps(base, 10);
            const float lift = ps2_rand_float(ls, f(0.041666668f), f(0.083333336f)).to_host();
            EXPECT_EQ(fills[i].a.to_host(), e * 0.07f) << i;
            EXPECT_EQ(fills[i].b.to_host(), e * 0.7f) << i;
            EXPECT_EQ(fills[i].c.to_host(), 0.0041666673f) << i;
            EXPECT_EQ(fills[i].e, red | green << 8 | blue << 16 | 0x7F000000u) << i;
            EXPECT_EQ(fills[i].d.to_host(), static_cast<float>(life)) << i;
            EXPECT_EQ(fills[i].g, plus ? 1u : 0xFFFFFFFFu) << i;
            EXPECT_EQ(fills[i].velocity[2].to_host(), lift) << i;
            // The angle and the distance share one running seed, so they are draws 5 and 6. The
            // distance of up to 0.5 is measured from the burst's own centre, whose x is 1.
            uint32_t as = rand_steps(base, 4);
            const float a1 = ps2_rand_angle(as).to_host();
            const float m = ps2_rand_float(as, f(0.0f), f(0.5f)).to_host();
            EXPECT_FLOAT_EQ(fills[i].position.x.to_host(), 1.0f + host::cos_f32(a1) * m) << i;
            // Draw 10. The second angle, u and v before it are draws 7 to 9 and show up here
            // through the count: one more or one fewer would shift w, the lift, the life and the
            // spin.
            uint32_t ws = rand_steps(base, 9);
            const float w = ps2_rand_float(ws, f(0.0f), f(0.016666668f)).to_host();
            if (still) {
                EXPECT_EQ(fills[i].velocity[0].to_host(), 0.0f) << i;
                EXPECT_EQ(fills[i].velocity[1].to_host(), 0.0f) << i;
            } else {
                uint32_t ds = rand_steps(seed, per * i);
                const float dx = ps2_rand_float(ds, f(-1.0f), f(1.0f)).to_host();
                const float dy = ps2_rand_float(ds, f(-1.0f), f(1.0f)).to_host();
                // Dividing by the length leaves only the direction of dx and dy, so the speed
                // across the ground is w, at most about 1/60. A still burst draws w too but does
                // not move sideways.
                const float len = host::sqrt_f32(dx * dx + dy * dy);
                EXPECT_FLOAT_EQ(fills[i].velocity[0].to_host(), dx * w / len) << i;
                EXPECT_FLOAT_EQ(fills[i].velocity[1].to_host(), dy * w / len) << i;
            }
        }
    }
}

// ---- Headless ----------------------------------------------------------------------

// Two partnered pads and one without a partner; the hero walks in body 0 over
// pad A (nothing), takes body 1 at tick 200 and walks onto pad A, is sent
// between the pads whenever he stands on one, and leaves at tick 420.
struct DodivPadsRun {
    DodivPadsRig rig;
    DodivPadsRun() {
        rig.pad(3, {60, 60, 1}, -1, 0.0f);
        // Set after pad(), which writes class 351 into every record it prepares.
        rig.level.table.records[3].class_id = 1301;
    }
    void tick(uint64_t t) {
        rig.frame = t + 1;
        // In body 0 he moves from x 9 to 10.99 and is within 0.5 of pad A for about a hundred
        // ticks, without being sent.
        if (t < 200) {
            rig.hero_at(9.0f + static_cast<float>(t) * 0.01f, 10.0f, 2.0f, 0);
        } else if (t < 420) {
            const auto& c = rig.level.game.hero_snapshot_cache;
            // The cache still holds the copy from the tick before, so it is read directly: the
            // frame has already moved on. He takes the handed place only at multiples of 37, first
            // at 222 and then at 259, and stays on the same pad in between.
            if (c.has_value() && c->second.posed == 1 && t % 37 == 0) {
                rig.hero_at(c->second.pose_position[0].to_host(), c->second.pose_position[1].to_host(),
                            c->second.pose_position[2].to_host());
            } else if (t == 200) {
                rig.hero_at(10.1f, 10.0f, 2.0f);
            } else {
                rig.level.hero.active_body = 1;
            }
        } else {
            // He now stands 0.2 from the third pad in body 1, close enough to be sent, but that
            // pad has no partner.
            rig.hero_at(60.0f, 60.2f, 1.0f);
        }
        for (uint64_t s = 1; s <= 3; ++s) rig.tick(s);
    }
};

void dodiv_pads_digest(Digest& d, const std::unique_ptr<DodivPadsRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.colour, m.pvars);
    d.add(l.seed, static_cast<uint64_t>(l.game.moby_events.size()), static_cast<uint64_t>(l.game.scene_requests.size()));
    d.add(l.particles->created_count, static_cast<uint64_t>(l.rig->particles.fills53.size()));
    // The offset keeps the number positive before the cast: a countdown never written enters as
    // -999 + 1000 = 1.
    d.add(static_cast<uint64_t>(r->rig.effect() + 1000), l.game.hero_pose.value);
    const auto& c = l.game.hero_snapshot_cache;
    // The snapshot enters the digest only once there is one, and of its overrides only the kind of
    // the first.
    if (c.has_value()) d.add(c->first, c->second.posed, c->second.pose_position, c->second.overrides[0].kind);
}

// Found by the name DodivPads and valid for this hero's path, the three pads and the order of the
// adds above. A change to any of them calls for new values.
const test::GoldenDigests kDodivPadsGoldens[] = {
    {"DodivPads", 600, 0x94f0935e70b85d6c,
     {0x103e76dad694ed38, 0x8da2924f9b4e72f7, 0x15c32b038c947323, 0xe2896a67a6c2ae5c, 0x7e4e8da14ce35fe5,
      0xfc33411bad521764, 0xb261ba05a69b62ad, 0x08aa03c85872d7d3, 0x0fe1f4575eef8abf, 0x1e2470c3dfcf4ac9,
      0x049cccbcbda4a658}},
};

TEST(DodivPadsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DodivPadsRun>(); };
    const auto tick = [](std::unique_ptr<DodivPadsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dodiv_pads_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dodiv_pads_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDodivPadsGoldens, "DodivPads", digests));
    // Repeating and matching runs could still be standing still, so more than half of the 600
    // digests have to differ.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The headless helper hands back digests alone, so the scenario is played once more on a level
    // whose requests and pose can be read afterwards.
    DodivPadsRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_GE(run.rig.requests(kDodivPadsFlashRequest), 3u) << "sent back and forth in body 1";
    // The pose word holds the frame of the last teleport, and frames run one ahead of t. The first
    // tick in body 1, t = 200, is therefore frame 201.
    EXPECT_EQ(run.rig.level.game.hero_pose.value > 200, true) << "the teleports came once he took body 1";
}

}  // namespace
}  // namespace qz::game
