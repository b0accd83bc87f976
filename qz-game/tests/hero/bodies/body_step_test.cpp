/*
 * Checks the body step apart from the frame update. The tests that tick a body build a BodyRig,
 * queue requests or set fields on the hero record, run tick() and read back the record, the moby
 * table, the game state and the call log. Requests last for one tick, so they are set again before
 * each tick that needs them. For the light's colour and size a plain calculation runs beside the
 * step and must agree exactly on every tick. The switch effect, the small motion operations and
 * the Zuvovuzaz's look are called directly, without a BodyRig.
 */
#include "qz-game/src/hero/bodies/body_step.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/bodies/hologram.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/body_fakes.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Lets expected values be written as plain floats and still be compared bit for bit with the
// fields of the records.
Ps2Float fl(float v) { return Ps2Float::from_host(v); }

// Red is the lowest byte: rgba_of(1, 2, 3, 4) is 0x04030201. Each byte is widened before its
// shift, since a promoted int would push an alpha of 128 or more into its sign bit.
uint32_t rgba_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// The hero in a body: the hero's moby is row 0, the body's row 1.
struct BodyRig {
    explicit BodyRig(uint8_t body, uint16_t body_class_id) : level(body_level(body_class_id)) {
        // The services are wired in the constructor's body, when the level, the log and the seed
        // they are given already exist.
        body_game_services(services, log, table(), hero(), game(), *level.classes, seed);
        hero().active_body = body;
        // The body's row in the table; tick() passes row 0 for the hero, so the two never
        // coincide.
        hero().body_moby = 1;
        hero().position = {fl(50.0f), fl(60.0f), fl(10.0f), fl(1.0f)};
        hero().rotation = {fl(0.0f), fl(0.0f), fl(0.5f), fl(0.0f)};
        table()[1].state = 0;
    }
    // The anim recorder is built from the address of this rig's log, so a copied rig would go on
    // writing to the log of the rig it came from.
    BodyRig(const BodyRig&) = delete;
    BodyRig& operator=(const BodyRig&) = delete;
    HeroRecord& hero() { return level.play->tick.hero; }
    MobyArray& table() { return level.play->tick.mobys; }
    GameState& game() { return level.play->game; }
    // Runs one body step with the hero's moby at row 0. The frame number starts at 100 and goes up
    // after the step, so consecutive ticks see consecutive frames.
    void tick() {
        hero_body_tick(hero(), table(), 0, anim, services, sound, seed, frame, neighbours);
        ++frame;
    }

    SyntheticLevel level;
    // Must stay above the recorders: members are built in the order of declaration, and anim,
    // sound and neighbours all take the log when they are built.
    CallLog log;
    RecordingHeroAnim anim = live_hero_anim(&log);
    RecordingTickSound sound{log};
    RecordingBodyNeighbours neighbours{log};
    RecordingGameServices services;
    uint32_t seed = 5;
    uint64_t frame = 100;
};

// ---- Moby commands ----------------------------------------------------------

TEST(HeroMobyCommands, EachKindActsOnItsMobyInOrder) {
    BodyRig rig(0, body_class::kZinko);
    MobyArray& t = rig.table();
    // Bits 0 and 8 are set beforehand so that the command's two masks can both be seen at work:
    // bit 8 must go, and bit 0, named by neither mask, must stay.
    t[1].flags = 0x0101;
    t[2].state = 0;
    t[3].state = 130;  // not running: left alone
    HeroRecord& h = rig.hero();
    const Ps2Vec place{fl(7.0f), fl(8.0f), fl(9.0f), fl(1.0f)};
    // The list mixes valid rows with row 99, which is past the table, and ends with hide, show,
    // hide on the hero's moby. Only handling the commands in order leaves that moby hidden.
    h.moby_commands = {MobyFlagsCommand{1, 0x6, 0x100}, HeroMobyHideCommand{1}, HeroMobyLinkCommand{0xFFFFFFFFu},
                       HeroMobyPlaceCommand{place},     MobyRemoveCommand{2},  MobyRemoveCommand{3},
                       MobyFlagsCommand{99, 0x6, 0},    MobyRemoveCommand{99}, HeroMobyHideCommand{0},
                       HeroMobyHideCommand{1}};
    hero_moby_commands_apply(h, t, 0, rig.services, 7);
    EXPECT_TRUE(h.moby_commands.empty());
    EXPECT_EQ(t[1].flags, 0x0007);  // (0x101 | 0x6) & ~0x100
    EXPECT_EQ(t[0].flags & 1, 1);   // hidden, shown, hidden again
    EXPECT_EQ(t[0].reserved_pair[0], 0xFFFFFFFFu);
    EXPECT_EQ(t[0].position, place);
    // ElementsAre allows no further calls, so the moby in state 130 and the missing row 99 must
    // not reach the despawn service.
    EXPECT_THAT(rig.log.calls(), ElementsAre(call("despawn", uint64_t{2})));
}

TEST(HeroMobyCommands, AHeroMobyPastTheTableTakesNothing) {
    BodyRig rig(0, body_class::kZinko);
    const MobyArray before = rig.table();
    // These commands carry no row of their own and act on the hero's row, given below as 500.
    // Comparing the whole table shows that none of them is diverted to another moby.
    rig.hero().moby_commands = {HeroMobyHideCommand{1}, HeroMobyLinkCommand{5}, HeroMobyPlaceCommand{}};
    hero_moby_commands_apply(rig.hero(), rig.table(), 500, rig.services, 0);
    EXPECT_EQ(rig.table(), before);
}

// ---- The body step ------------------------------------------------------------

TEST(HeroBodyTick, WithoutABodyItAppliesTheCommandsAndDropsTheRequests) {
    // active_body 0 means no body, although the level has one at row 1. The hide command must
    // still act, while the queued hit and shockwave are dropped and not kept for a later body.
    BodyRig rig(0, body_class::kGiant);
    HeroRecord& h = rig.hero();
    h.moby_commands = {HeroMobyHideCommand{1}};
    h.body_hits = {BodyStrike{}};
    h.giant_requests = {GiantShockwaveRequest{}};
    rig.tick();
    EXPECT_EQ(rig.table()[0].flags & 1, 1);
    EXPECT_TRUE(h.body_hits.empty());
    EXPECT_TRUE(h.giant_requests.empty());
    EXPECT_TRUE(rig.log.calls().empty());  // no closure, no spawn
    // A body kind without its moby behaves alike.
    BodyRig lost(2, body_class::kGiant);
    // Here active_body does name a body, but the row is absent. The step has to check both before
    // it uses the body's moby.
    lost.hero().body_moby.reset();
    lost.hero().giant_requests = {GiantShockwaveRequest{}};
    lost.tick();
    EXPECT_TRUE(lost.hero().giant_requests.empty());
    EXPECT_TRUE(lost.log.calls().empty());
}

// Level data may name a body moby that is not in the table: the hero's own
// moby still hides, the requests are dropped, and nothing indexes past the
// table (no tint, no accessories, no hologram, no rider, no glow).
TEST(HeroBodyTick, ABodyMobyPastTheTableDoesNothingMore) {
    const std::pair<uint8_t, uint16_t> bodies[] = {
        {1, body_class::kZinko}, {2, body_class::kGiant}, {3, body_class::kZuvovuzaz}};
    for (const auto& [kind, class_id] : bodies) {
        BodyRig rig(kind, class_id);
        HeroRecord& h = rig.hero();
        // The last valid row is size() - 1, so this one is three past the first invalid row.
        h.body_moby = rig.table().size() + 3;
        // A pending tint, a strike and a shockwave are all queued, so each path that would touch
        // the body's moby has something to do if it is entered.
        h.body_tint_pending = 1;
        h.body_hits = {BodyStrike{}};
        h.giant_requests = {GiantShockwaveRequest{}};
        const MobyArray before = rig.table();
        rig.tick();
        EXPECT_EQ(rig.table()[0].flags & 1, 1) << int{kind};
        EXPECT_TRUE(h.body_hits.empty()) << int{kind};
        EXPECT_TRUE(h.giant_requests.empty()) << int{kind};
        EXPECT_TRUE(rig.log.calls().empty()) << int{kind};
        EXPECT_TRUE(rig.game().deferred.calls.empty()) << int{kind};
        // Kind 255 stands for no glow.
        EXPECT_EQ(h.body_glow.kind, 255) << int{kind};
        // Row 0 is left out of the comparison because its hide flag has just changed; every other
        // row must be untouched.
        for (uint64_t r = 1; r < rig.table().size(); ++r) EXPECT_EQ(rig.table()[r], before[r]) << int{kind} << " " << r;
    }
}

TEST(HeroBodyTick, TheTintGoesToTheBodyMobyOnce) {
    BodyRig rig(3, body_class::kZuvovuzaz);
    rig.hero().body_tint_pending = 1;
    rig.hero().body_tint = rgba_of(1, 2, 3, 4);
    rig.tick();
    // Clearing the flag is what makes the tint a single write: later ticks find nothing pending.
    EXPECT_EQ(rig.hero().body_tint_pending, 0u);
    // The packed word is spread over the moby's colour bytes with red first, so 0x04030201 becomes
    // 1, 2, 3, 4. Flag 0x10 is set along with it.
    EXPECT_EQ(rig.table()[1].colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(rig.table()[1].flags & 0x10, 0x10);
    EXPECT_EQ(rig.table()[0].flags & 1, 1);  // the hero's own moby hides
}

// ---- Zinko's accessories and light -------------------------------------------

TEST(ZinkoBodyTick, TheAccessoriesAreSpawnedOnceAtTheHero) {
    // The first tick finds no accessory rows on the hero, spawns both mobys and stores their rows.
    // Those stored rows are what keeps the second tick from spawning again.
    BodyRig rig(1, body_class::kZinko);
    rig.tick();
    HeroRecord& h = rig.hero();
    ASSERT_TRUE(h.zinko_light_moby && h.zinko_gear_moby);
    EXPECT_THAT(rig.log.calls(), IsSupersetOf({call("spawn", uint16_t{1204}, *h.zinko_light_moby),
                                               call("spawn", uint16_t{1146}, *h.zinko_gear_moby)}));
    const MobyRecord& light = rig.table()[*h.zinko_light_moby];
    // The light rides joint 7 of the body's moby from its first tick (the
    // class has no skeleton: the moby's own point).
    const MobyRecord& body = rig.table()[1];
    EXPECT_EQ(light.position.x, body.position.x);
    EXPECT_EQ(light.position.y, body.position.y);
    // Only the place comes from the body's moby; w and the rotation are those of the hero.
    EXPECT_EQ(light.position.w, h.position.w);
    EXPECT_EQ(light.rotation, h.rotation);
    EXPECT_EQ(light.spawn_mark, 64);
    EXPECT_EQ(light.reserved_word, 256);
    // The template's scale of 2.0 times the resting factor of 1.7 gives 3.4. That is already the
    // resting target, so the size step of the first tick leaves it alone.
    EXPECT_EQ(light.scale, fl(2.0f) * fl(1.7f));
    EXPECT_EQ(light.flags & 0x10, 0x10);
    EXPECT_EQ(rig.table()[*h.zinko_gear_moby].spawn_mark, 64);
    rig.log.clear();
    rig.tick();
    EXPECT_EQ(rig.log.count("spawn"), 0u);
}

// 240 ticks of the body walking east: the light keeps to its point; its
// size rests at the template's 2.0 x 1.7, walks to 2.0 x 3.1 once the large
// flag is set (tick 10), and while the command countdown runs (3 ticks from
// tick 200, the factor seen before each tick lowers it) to 2.0 x 3.1 x 1.4
// and back. Against a plain single-precision walk; digests pinned.
struct ZinkoWalk {
    std::vector<uint64_t> digests;
    std::vector<float> sizes;
};

// Plays the 240 ticks on a new rig and returns the sizes and digests, so the caller can run it
// twice and compare. The checks inside are EXPECTs because a fatal ASSERT cannot be used in a
// function that returns a value.
ZinkoWalk zinko_light_walk() {
    BodyRig rig(1, body_class::kZinko);
    ZinkoWalk run;
    for (int t = 0; t < 240; ++t) {
        // Set before the tick, so tick 10 itself already walks toward the large size.
        if (t == 10) rig.hero().zinko_light_boost = 1;
        // Writes the countdown directly and not through a request, so there is no starting tick
        // and the factor applies from tick 200.
        if (t == 200) rig.hero().zinko_flash_frames = 3;
        MobyRecord& body = rig.table()[1];
        // Steps of 1/4 and 1/8 are exact in binary, so the positions carry no rounding: at tick
        // 239 the body is at x 109.75 and y 30.125.
        body.position.x = fl(50.0f + 0.25f * static_cast<float>(t));
        body.position.y = fl(60.0f - 0.125f * static_cast<float>(t));
        rig.tick();
        const MobyRecord& light = rig.table()[*rig.hero().zinko_light_moby];
        EXPECT_EQ(light.position.x, rig.table()[1].position.x) << "tick " << t;
        EXPECT_EQ(light.position.y, rig.table()[1].position.y) << "tick " << t;
        run.sizes.push_back(light.scale.to_host());
        Digest d;
        d.add(light.position.x, light.position.y, light.position.z, light.scale, light.colour, light.matrix,
              rig.hero().zinko_light_colour, rig.hero().zinko_light_phase, rig.hero().zinko_flash_frames);
        run.digests.push_back(d.finish());
    }
    return run;
}

TEST(ZinkoBodyTick, TheLightFollowsTheWalkingBodyAndItsSizeWalksToEachTarget) {
    const ZinkoWalk run = zinko_light_walk();
    // The walk is played a second time, and a difference stops the test before the pinned digests
    // are looked at.
    ASSERT_EQ(run.digests, zinko_light_walk().digests);
    // The plain walk: at most 0.02 a tick toward the tick's target.
    float size = 2.0f * 1.7f;
    int reached = -1;
    for (int t = 0; t < 240; ++t) {
        // With 3 frames set before tick 200, ticks 200, 201 and 202 see a nonzero countdown; tick
        // 203 sees 0.
        const bool large = t >= 10, countdown = t >= 200 && t < 203;
        // The three factors multiply: 3.4 at rest, 6.2 when large, and 8.68 when large during the
        // countdown.
        const float target = (large ? 3.1f : 1.7f) * (countdown ? 1.4f : 1.0f) * 2.0f;
        float d = target - size;
        d = d < -0.02f ? -0.02f : d;
        d = d > 0.02f ? 0.02f : d;
        size = size + d;
        // Exact equality, not a tolerance: the difference, the clamp and the sum have to round the
        // same way as here on every tick.
        ASSERT_EQ(run.sizes[static_cast<size_t>(t)], size) << "tick " << t;
        // The last step is the remaining difference itself and not a full 0.02, which is why the
        // size can be compared with the target by ==.
        if (reached < 0 && large && size == 3.1f * 2.0f) reached = t;
    }
    EXPECT_EQ(run.sizes[9], 2.0f * 1.7f) << "at rest from the spawn";
    // The way from 3.4 to 6.2 is 2.8, or 140 steps of 0.02. Tick 10 takes the first and tick 149
    // the 140th; the small remainder left by rounding is closed at tick 150.
    EXPECT_EQ(reached, 10 + 140) << "3.4 to 6.2: 140 calls";
    // Three ticks of countdown raise the size by about 0.06, far from the 8.68 it aims at, before
    // it turns back.
    EXPECT_GT(run.sizes[202], run.sizes[199]) << "the countdown's factor";
    EXPECT_EQ(run.sizes[239], 3.1f * 2.0f) << "back at rest";
    const std::pair<size_t, uint64_t> pins[] = {
        {0, 0xa3955f05cd192a40}, {60, 0x39f88651be0c9f9f}, {120, 0x2510c799b7852ff2},
        {180, 0x4a522d245dc35fc6}, {239, 0x15a909056ce1ca4}};
    // A mismatch prints the digest that was computed, in hex, next to its tick.
    for (const auto& [tick, pin] : pins)
        EXPECT_EQ(run.digests[tick], pin) << "tick " << tick << std::hex << " 0x" << run.digests[tick];
}

TEST(ZinkoBodyTick, AFailedSpawnIsTriedAgainNextTick) {
    BodyRig rig(1, body_class::kZinko);
    rig.services.refused = {body_class::kZinkoLight};
    rig.tick();
    // The refused light leaves its row empty while the gear is spawned in the same tick, so each
    // accessory is tried for itself. The empty row is what makes the next tick try the light
    // again.
    EXPECT_FALSE(rig.hero().zinko_light_moby);
    EXPECT_TRUE(rig.hero().zinko_gear_moby);
    rig.services.refused.clear();
    rig.tick();
    EXPECT_TRUE(rig.hero().zinko_light_moby);
}

TEST(ZinkoBodyTick, TheGearPlaysItsGlideOrItsRestWithTheirOwnBlends) {
    // Gear class data with two sequences: 0 at rest, 1 gliding.
    struct Case {
        uint32_t state;
        uint8_t playing, expected;
        int32_t blend;  // frames; 0: nothing started
    };
    // State 79 asks for sequence 1 and state 2 for sequence 0. Each is tried with the other
    // sequence playing, where a blend of 10 or 17 frames starts, and with the wanted one already
    // playing, where nothing may start.
    const Case cases[] = {{79, 0, 1, 10}, {79, 1, 1, 0}, {2, 1, 0, 17}, {2, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << ", playing " << int{c.playing});
        BodyRig rig(1, body_class::kZinko);
        formats::MobyBindPose gear = encoded_class_data();
        // The second sequence is a copy of the first; the checks look only at the chosen index and
        // the blend step, never at the motion.
        gear.sequences.push_back(gear.sequences[0]);
        rig.level.classes->data[body_class::kZinkoGear] = gear;
        // This tick spawns the gear. Its animation fields are then set by hand, and the second
        // tick is the one being tested.
        rig.tick();
        ASSERT_TRUE(rig.hero().zinko_gear_moby);
        MobyRecord& m = rig.table()[*rig.hero().zinko_gear_moby];
        m.anim.target_sequence = c.playing;
        // Neither 1/10 nor 1/17, so a step that still reads 0.5 afterwards proves that no blend
        // was started.
        m.anim.step = fl(0.5f);
        rig.hero().state = c.state;
        rig.tick();
        EXPECT_EQ(m.anim.target_sequence, c.expected);
        // The blend step is one over the number of frames, worked out with the PS2 division so
        // that the last bit agrees: 10 frames give about 0.1.
        EXPECT_EQ(m.anim.step, c.blend == 0 ? fl(0.5f) : formats::ps2_div(ps2::kOne, formats::ps2_int_to_float(c.blend)));
    }
}

// The light's colour as a plain model: phase steps, the pair, then the blend
// of every byte toward the colour of the phase.
struct LightModel {
    float phase = 0.0f;
    int16_t flash = 0;
    uint16_t kind = 0;
    uint32_t colour = 0;
    // Brings an angle back into the range from -pi to pi by at most one turn, which is enough
    // because a tick adds far less than a turn.
    static Ps2Float wrap(Ps2Float a) {
        const Ps2Float pi = formats::ps2::kPi;
        // The bound is one bit below single-precision pi, so pi itself already wraps. 3.2 becomes
        // about -3.083; pi is taken off twice, as two rounded subtractions, which may differ in
        // the last bit from taking off 2 pi at once.
        if (a > Ps2Float::from_bits(0x40490FDAu)) return formats::ps2_sub(formats::ps2_sub(a, pi), pi);
        // Compares the magnitude as an integer with the sign and the two lowest bits masked off.
        // Minus pi, 0xC0490FDB, masks to 0x40490FD8 and is therefore left as it is.
        if (a.negative() && (a.bits & 0x7FFFFFFCu) > 0x40490FDBu) return formats::ps2_add(formats::ps2_add(a, pi), pi);
        return a;
    }
    void step_phase(float by) { phase = wrap(fl(phase + by)).to_host(); }
    // Byte 0 is red and byte 3 is alpha, matching rgba_of.
    static uint8_t byte(uint32_t w, int k) { return static_cast<uint8_t>(w >> (8 * k)); }
    // One tick in three parts: advance the phase, mix the dim and bright colours of the chosen row
    // by its sine, then move the current colour a tenth of the way to that mix.
    void tick() {
        static const uint32_t dim[5] = {rgba_of(75, 0, 0, 30), rgba_of(0, 75, 0, 30), rgba_of(75, 75, 0, 30),
                                        rgba_of(120, 0, 0, 30), rgba_of(0, 0, 75, 30)};
        static const uint32_t bright[5] = {rgba_of(200, 20, 20, 40), rgba_of(20, 200, 20, 40),
                                           rgba_of(200, 200, 20, 40), rgba_of(250, 50, 50, 50),
                                           rgba_of(20, 20, 240, 40)};
        step_phase(0.049450997f);
        size_t row = 0;
        // The countdown is lowered before it is tested, so the tick that brings it to 0 is back on
        // row 0. A flash of 57 frames thus shows its own row for 56 ticks, and only in those does
        // the phase take the extra step.
        if (flash != 0) {
            --flash;
            if (flash > 0) {
                step_phase(0.20362175f);
                row = kind;
            }
        }
        const Ps2Float s = formats::ps2_sincos(fl(phase)).sin;
        // Maps the sine from -1..1 to a weight of 0..1 for the dim colour; the bright one gets the
        // rest. At phase 0 both weigh one half.
        const Ps2Float t = formats::ps2_add(formats::ps2_mul(formats::ps2::kHalf, s), formats::ps2::kHalf);
        const Ps2Float u = formats::ps2_sub(formats::ps2::kOne, t);
        uint32_t target = 0;
        for (int k = 0; k < 4; ++k) {
            // For row 0 at phase 0 the red byte is (75 + 200) / 2 = 137.5, which the cast below
            // cuts to 137.
            const Ps2Float c = formats::ps2_add(formats::ps2_mul(formats::ps2_int_to_float(byte(dim[row], k)), t),
                                                formats::ps2_mul(formats::ps2_int_to_float(byte(bright[row], k)), u));
            target |= uint32_t{static_cast<uint8_t>(static_cast<int32_t>(c.to_host()))} << (8 * k);
        }
        uint32_t next = 0;
        for (int k = 0; k < 4; ++k) {
            // A tenth of the target plus nine tenths of the current byte, again cut to an integer:
            // from 215 toward 137 gives 207. Because of the cut, a rising byte stops up to 9 below
            // its target, as with 21 toward 30, where 21.9 stays 21. The order of the operations
            // matters to the result.
            const Ps2Float v = formats::ps2_add(formats::ps2_mul(fl(0.1f), formats::ps2_int_to_float(byte(target, k))),
                                                formats::ps2_mul(fl(0.9f), formats::ps2_int_to_float(byte(colour, k))));
            next |= uint32_t{static_cast<uint8_t>(static_cast<int32_t>(v.to_host()))} << (8 * k);
        }
        colour = next;
    }
};

TEST(ZinkoBodyTick, TheLightColourFollowsThePhaseAndAFlashStartsOnTheNextTick) {
    BodyRig rig(1, body_class::kZinko);
    LightModel model;
    // The colour the light is spawned with. The model does not spawn anything, so it has to be
    // given this start before its first tick.
    model.colour = rgba_of(215, 50, 20, 48);
    // The first tick spawns the light with its colour, then steps it.
    rig.tick();
    model.tick();
    EXPECT_EQ(rig.hero().zinko_light_colour, model.colour);
    // With the first tick these make 81 steps of about 0.0495, some 4.0 in all, so the phase
    // passes pi and the wrap is tested too.
    for (int i = 0; i < 80; ++i) {
        rig.tick();
        model.tick();
        ASSERT_EQ(rig.hero().zinko_light_colour, model.colour) << "tick " << i;
        ASSERT_EQ(rig.hero().zinko_light_phase, fl(model.phase)) << "tick " << i;
    }
    // A flash of kind 3 asked in this tick: sound 19 at the body moby, 57
    // frames, and the colour of row 3 only from the next tick on.
    rig.hero().zinko_flash_request = 3;
    rig.log.clear();
    rig.tick();
    // The model is still without a flash here: the tick that takes the request must colour the
    // light as if at rest.
    model.tick();
    EXPECT_EQ(rig.hero().zinko_light_colour, model.colour);
    EXPECT_THAT(rig.log.calls(), IsSupersetOf({call("sound.play", uint32_t{1}, uint32_t{19}, uint32_t{0})}));
    EXPECT_EQ(rig.hero().zinko_flash_request, 0u);
    EXPECT_EQ(rig.hero().zinko_flash_frames, 57);
    EXPECT_EQ(rig.hero().zinko_flash_kind, 3);
    // The model knows no requests, so the countdown and the row are handed to it after the tick
    // that started the flash.
    model.flash = 57;
    model.kind = 3;
    // Sixty ticks cover the 57 of the countdown and three more back at rest.
    for (int i = 0; i < 60; ++i) {
        rig.tick();
        model.tick();
        ASSERT_EQ(rig.hero().zinko_light_colour, model.colour) << "flash tick " << i;
    }
    EXPECT_EQ(rig.hero().zinko_flash_frames, 0);
}

TEST(ZinkoBodyTick, TheGlowGrowsTowardItsTargetAndSitsBelowTheJoint) {
    struct Case {
        int16_t flash;
        uint8_t boost;
        float target;
        float lower;
    };
    // The target is 0.07 at rest, 1.45 times that during a flash and 1.7 times that with the
    // boost. Only the boost changes how far the glow sits below the joint, from 0.02 to 0.01.
    for (const Case c : {Case{0, 0, 0.07f, 0.02f}, Case{10, 0, 0.1015f, 0.02f}, Case{0, 1, 0.07f * 1.7f, 0.01f}}) {
        BodyRig rig(1, body_class::kZinko);
        rig.hero().zinko_flash_frames = c.flash;
        rig.hero().zinko_light_boost = c.boost;
        rig.tick();
        const BodyGlow& g = rig.hero().body_glow;
        EXPECT_EQ(g.kind, 0);
        EXPECT_EQ(g.size, fl(0.003f));  // one step of at most 0.003 from 0
        EXPECT_EQ(g.lift, fl(0.08f));
        EXPECT_EQ(g.x, fl(50.0f));  // the joint falls back to the moby position
        EXPECT_EQ(g.z, fl(10.0f) - fl(c.lower));
        EXPECT_EQ(g.colour, rig.hero().zinko_light_colour);
        // The largest target, 0.119, takes 40 steps of 0.003, so 60 more ticks reach every target
        // and then show that the size holds there.
        for (int i = 0; i < 60; ++i) {
            // Each tick lowers the countdown, so without this the 10 frames would run out and the
            // size would fall back toward 0.07.
            if (c.flash != 0) rig.hero().zinko_flash_frames = c.flash;  // the flash goes on
            rig.tick();
        }
        EXPECT_NEAR(rig.hero().zinko_glow_size.to_host(), c.target, 1e-6f);
    }
    // A hidden body has no glow.
    BodyRig hidden(1, body_class::kZinko);
    // Bit 0 of the flags is the hidden bit. The glow must be withdrawn and no light call made.
    hidden.table()[1].flags = 1;
    hidden.tick();
    EXPECT_EQ(hidden.hero().body_glow.kind, 255);
    EXPECT_EQ(hidden.log.count("light.follow"), 0u);
}

// ---- Giant Zinko --------------------------------------------------------------

TEST(GiantBodyTick, TheRiderShowsRidesAndGlowsWhileTheGiantIsVisible) {
    BodyRig rig(2, body_class::kGiant);
    // The hidden bit 0 and bit 6 are set, and the reserved byte is not 0, so the tick has
    // something to clear in both fields.
    rig.table()[0].flags = 0x41;
    rig.table()[0].reserved_byte = 9;
    rig.tick();
    const MobyRecord& rider = rig.table()[0];
    EXPECT_EQ(rider.flags & 0x41, 0);
    EXPECT_EQ(rider.reserved_byte, 0);
    EXPECT_EQ(rider.position, rig.table()[1].position);  // joint 5 falls back to the moby
    EXPECT_THAT(rig.log.calls(), IsSupersetOf({call("anim.play_and_advance", uint8_t{129}, int32_t{10})}));
    EXPECT_EQ(rig.hero().body_glow, BodyGlow::point(fl(50.0f), fl(60.0f), fl(10.0f) - fl(0.07f), fl(0.25f),
                                                    fl(0.08f), rgba_of(192, 0, 0, 48)));
}

// Hiding the rider sets bits 0 and 6, the same two that showing him clears, and skips his
// animation. The requests are handled apart from this, so the missile must still leave.
TEST(GiantBodyTick, AHiddenGiantHidesTheRiderButItsRequestsStillRun) {
    BodyRig rig(2, body_class::kGiant);
    rig.table()[1].flags = 1;
    rig.table()[0].reserved_byte = 9;
    const HeroVec3 at{fl(51.0f), fl(61.0f), fl(11.0f)};
    rig.hero().giant_requests = {GiantMissileRequest{at, fl(0.25f)}};
    rig.tick();
    EXPECT_EQ(rig.table()[0].flags & 0x41, 0x41);
    EXPECT_EQ(rig.table()[0].reserved_byte, 0);
    EXPECT_EQ(rig.log.count("anim.play_and_advance"), 0u);
    EXPECT_EQ(rig.hero().body_glow.kind, 255);
    // The 0.25 is the request's own value, the 0.5 equals the rotation z the rig gives the hero,
    // and row 1 is the Giant's moby.
    EXPECT_THAT(rig.log.calls(), IsSupersetOf({call("missile", fl(0.25f), fl(0.0f), fl(0.5f), uint64_t{1},
                                                    Ps2Vec{at[0], at[1], at[2], {}}, false)}));
    EXPECT_TRUE(rig.hero().giant_requests.empty());
}

TEST(GiantRequests, TheShockwaveCarriesItsSpeedLifetimeAndReach) {
    BodyRig rig(2, body_class::kGiant);
    // Twice the normal frame time, so that a value scaled by it can be told from one that is not.
    rig.game().frame_time_factor = fl(2.0f);
    rig.hero().giant_requests = {GiantShockwaveRequest{{fl(52.0f), fl(62.0f), fl(10.2f)}}};
    rig.tick();
    ASSERT_EQ(rig.log.count("spawn"), 0u);  // spawned through the services context, not slot 3
    // Row 0 is the hero's, so 0 can stand for not found; the search starts after the body's row.
    uint64_t row = 0;
    for (uint64_t r = 2; r < rig.table().size(); ++r)
        if (rig.table()[r].class_id == body_class::kShockwave && rig.table()[r].state == 0) row = r;
    ASSERT_NE(row, 0u);
    const MobyRecord& m = rig.table()[row];
    EXPECT_EQ(m.position.x, fl(52.0f));
    EXPECT_EQ(m.position.z, fl(10.2f));
    EXPECT_EQ(m.reserved_7f80, 32896);
    EXPECT_EQ(m.reserved_pair[1], 112u);
    EXPECT_EQ(m.scale, fl(4.0f));
    EXPECT_EQ(m.reserved_word, 511);
    EXPECT_EQ(m.spawn_mark, 255);
    // The bit pattern is 1/60 in single precision, so the speed is 15 a second, or 0.25 a frame.
    // The frame time factor of 2 does not enter it, unlike the lifetime in the next two words.
    EXPECT_EQ(pvar_read_word(rig.table(), row, 0), fl(15.0f) * Ps2Float::from_bits(0x3C888889u));
    EXPECT_EQ(pvar_read_u32(rig.table(), row, 4), 50u);  // 25 frames at twice the frame time
    EXPECT_EQ(pvar_read_u32(rig.table(), row, 8), 50u);
    EXPECT_EQ(pvar_read_word(rig.table(), row, 12), fl(40.0f));
}

// The variable holds the row plus one, so that 0 can mean no beam. Call it only while a beam is
// set: with 0 the subtraction wraps to the largest uint64_t.
uint64_t beam_row(BodyRig& rig) { return uint64_t{rig.game().console_globals[kHeadBeamVariable]} - 1; }

TEST(GiantRequests, TheHeadBeamIsSpawnedAimedAndStoppedFreeingItsLight) {
    BodyRig rig(2, body_class::kGiant);
    const HeroVec3 first{fl(53.0f), fl(63.0f), fl(15.0f)};
    rig.hero().giant_requests = {GiantBeamAimRequest{first}};
    rig.tick();
    std::map<uint32_t, uint32_t>& vars = rig.game().console_globals;
    // Has to come before beam_row, which needs a variable that is not 0.
    ASSERT_NE(vars[kHeadBeamVariable], 0u);
    const uint64_t row = beam_row(rig);
    EXPECT_EQ(rig.table()[row].class_id, body_class::kHeadBeam);
    EXPECT_EQ(rig.table()[row].pvars.size(), 128u);
    EXPECT_EQ(rig.table()[row].position.x, fl(53.0f));
    EXPECT_EQ(rig.table()[row].position.y, fl(63.0f));
    EXPECT_EQ(rig.table()[row].position.z, fl(15.0f));
    EXPECT_EQ(vars[0x15F324], 255u);
    EXPECT_EQ(vars[0x15F334], 0xFFFFFFu);
    EXPECT_EQ(vars[0x15F338], 66u);
    EXPECT_EQ(vars[0x15F33C], 31u);
    // The beam keeps the index of its light slot as 16 bits at byte 44 of its pvars. The stop
    // relies on it to know which slot to free.
    const uint16_t entry = pvar_read_u16(rig.table(), row, 44);
    // The check also guards the indexing below: a beam without a light holds 0xFFFF here, far past
    // the eight slots.
    ASSERT_LT(entry, 8);
    EXPECT_EQ(rig.game().light_slots.slots[entry].state, 1);
    EXPECT_EQ(rig.game().light_slots.slots[entry].sphere[0], fl(53.0f));
    // Aimed again: moved, kept, nothing new spawned.
    const HeroVec3 second{fl(54.0f), fl(64.0f), fl(16.0f)};
    rig.hero().giant_requests = {GiantBeamAimRequest{second}};
    rig.tick();
    // The same row as before: a second aim moves the beam that exists and does not spawn another.
    EXPECT_EQ(beam_row(rig), row);
    EXPECT_EQ(rig.table()[row].position.x, fl(54.0f));
    EXPECT_EQ(rig.table()[row].position.y, fl(64.0f));
    EXPECT_EQ(rig.table()[row].position.z, fl(16.0f));
    EXPECT_EQ(rig.table()[row].pvars[46], 1);
    // Stopped: the light entry is free again and the beam is gone.
    rig.hero().giant_requests = {GiantBeamStopRequest{}};
    rig.tick();
    EXPECT_EQ(vars[kHeadBeamVariable], 0u);
    EXPECT_EQ(rig.game().light_slots.slots[entry].state, 0);
    // States from 128 up are those of a moby that no longer runs, like the 130 in the command test
    // above.
    EXPECT_GE(rig.table()[row].state, 128);
}

TEST(GiantRequests, TheBeamVariableNamingAnotherMoby) {
    // An aim changes nothing and spawns nothing.
    BodyRig aim(2, body_class::kGiant);
    aim.game().console_globals[kHeadBeamVariable] = 2;  // row 1, the Giant
    const MobyArray before = aim.table();
    aim.hero().giant_requests = {GiantBeamAimRequest{{fl(1.0f), fl(1.0f), fl(1.0f)}}};
    aim.tick();
    EXPECT_EQ(aim.game().console_globals[kHeadBeamVariable], 2u);
    // The variable leads to the Giant's row, so without a check of the class the aim would move
    // the Giant himself.
    EXPECT_EQ(aim.table()[1].position, before[1].position);
    for (uint64_t r = 2; r < aim.table().size(); ++r) EXPECT_NE(aim.table()[r].class_id, body_class::kHeadBeam);
    // A stop only clears the variable.
    BodyRig stop(2, body_class::kGiant);
    stop.game().console_globals[kHeadBeamVariable] = 2;
    stop.hero().giant_requests = {GiantBeamStopRequest{}};
    stop.tick();
    EXPECT_EQ(stop.game().console_globals[kHeadBeamVariable], 0u);
    // The stop must not remove the moby the variable names: the Giant keeps state 0, and only the
    // variable is cleared.
    EXPECT_EQ(stop.table()[1].state, 0);
    // A beam that is not in state 0 is left alone.
    BodyRig busy(2, body_class::kGiant);
    busy.hero().giant_requests = {GiantBeamAimRequest{{fl(1.0f), fl(1.0f), fl(1.0f)}}};
    busy.tick();
    const uint64_t row = beam_row(busy);
    // Any state but 0 makes the stop do nothing at all, so the variable also goes on naming this
    // row.
    busy.table()[row].state = 3;
    busy.hero().giant_requests = {GiantBeamStopRequest{}};
    busy.tick();
    EXPECT_EQ(beam_row(busy), row);
    EXPECT_EQ(busy.table()[row].state, 3);
}

TEST(GiantRequests, UnderAHeavyLightLoadTheBeamTakesNoLightEntry) {
    BodyRig rig(2, body_class::kGiant);
    rig.game().load_factor = fl(0.9f);
    // Slot 0 is taken but seven are free, so a beam without a slot can only be the result of the
    // load factor, not of a lack of room.
    std::array<LightSlot, 8>& lights = rig.game().light_slots.slots;
    lights[0].state = 1;  // another effect's light
    rig.hero().giant_requests = {GiantBeamAimRequest{{fl(1.0f), fl(1.0f), fl(1.0f)}}};
    rig.tick();
    const uint64_t row = beam_row(rig);
    EXPECT_EQ(pvar_read_u16(rig.table(), row, 44), 0xFFFF);  // it holds none
    for (size_t i = 1; i < lights.size(); ++i) EXPECT_EQ(lights[i].state, 0) << i;
    // Its stop frees none: the other effect keeps its light.
    rig.hero().giant_requests = {GiantBeamStopRequest{}};
    rig.tick();
    EXPECT_EQ(rig.game().console_globals[kHeadBeamVariable], 0u);
    // The stop has to recognise 0xFFFF as no slot; slot 0 belongs to the other effect and must
    // stay taken.
    EXPECT_EQ(lights[0].state, 1);
    // With every entry taken the beam keeps -1.
    BodyRig full(2, body_class::kGiant);
    // Here the load factor is left as the rig sets it, and the lack of a free slot is the only
    // reason for 0xFFFF.
    for (LightSlot& s : full.game().light_slots.slots) s.state = 1;
    full.hero().giant_requests = {GiantBeamAimRequest{{fl(1.0f), fl(1.0f), fl(1.0f)}}};
    full.tick();
    EXPECT_EQ(pvar_read_u16(full.table(), beam_row(full), 44), 0xFFFF);
}

// ---- The Zuvovuzaz's hologram and the deferred effect calls -------------------

TEST(HologramPublish, TheBodyStepPublishesTheHologramAndQueuesCall18) {
    BodyRig rig(3, body_class::kZuvovuzaz);
    rig.hero().hologram_colour = rgba_of(9, 8, 7, 48);
    // Three points with nine different coordinates, so a swapped axis or point would show in the
    // comparison.
    rig.hero().hologram_points = {{{fl(1.0f), fl(2.0f), fl(3.0f)}, {fl(4.0f), fl(5.0f), fl(6.0f)},
                                   {fl(7.0f), fl(8.0f), fl(9.0f)}}};
    rig.tick();
    const HologramRecord& h = rig.game().hologram;
    EXPECT_EQ(h.flag, 1);
    EXPECT_EQ(h.colour, rgba_of(9, 8, 7, 48));
    EXPECT_EQ(h.points, rig.hero().hologram_points);
    // Exactly one call per tick, and the check guards the indexing of the first entry.
    ASSERT_EQ(rig.game().deferred.calls.size(), 1u);
    EXPECT_EQ(rig.game().deferred.calls[0], (DeferredCall{18, 0, 0, 0, 1}));
    EXPECT_EQ(rig.hero().body_glow.kind, 255);  // the Zuvovuzaz has no glow
}

TEST(HologramPublish, AFullDeferredQueueTakesNoCallButTheRecordIsSet) {
    BodyRig rig(3, body_class::kZuvovuzaz);
    // The queue holds 64 calls, so it is full before the tick. The hologram record is written
    // whether or not its call finds a place.
    rig.game().deferred.calls.assign(64, DeferredCall{});
    rig.hero().hologram_colour = 5;
    rig.tick();
    EXPECT_EQ(rig.game().deferred.calls.size(), 64u);
    EXPECT_EQ(rig.game().hologram.colour, 5u);
    // The glow anchor of a body likewise.
    BodyRig zinko(1, body_class::kZinko);
    // One place is left: the first tick fills it with call 19, and the second finds the queue full
    // and must neither grow it nor lose the anchor.
    zinko.game().deferred.calls.assign(63, DeferredCall{});
    zinko.tick();
    ASSERT_EQ(zinko.game().deferred.calls.size(), 64u);
    EXPECT_EQ(zinko.game().deferred.calls.back(), (DeferredCall{19, 0, 0, 0, 1}));
    zinko.tick();
    EXPECT_EQ(zinko.game().deferred.calls.size(), 64u);
    EXPECT_EQ(zinko.hero().body_glow.kind, 0);  // the anchor is found all the same
}

// ---- The switch effect --------------------------------------------------------

TEST(HeroSwitchEffect, TheSoundTakesTheRouteOfTheBody) {
    // Without a body the sound goes to the hero's own sound commands; with any of the three it
    // goes to body_sounds. The pulse frame and the timer are set alike in all four cases.
    for (uint8_t body : {0, 1, 2, 3}) {
        HeroRecord h;
        h.active_body = body;
        h.position = {fl(1.0f), fl(2.0f), fl(3.0f), fl(1.0f)};
        hero_switch_effect(h, 24);
        EXPECT_EQ(h.switch_pulse_frame, 1);
        EXPECT_EQ(h.switch_timer, 18);
        if (body == 0) {
            ASSERT_EQ(h.sound_commands.size(), 1u);
            EXPECT_EQ(h.sound_commands[0].kind, sound_command::kPlayOnce);
            EXPECT_EQ(h.sound_commands[0].sound, 24u);
            EXPECT_TRUE(h.body_sounds.empty());
        } else {
            EXPECT_TRUE(h.sound_commands.empty());
            EXPECT_EQ(h.body_sounds, (std::vector<BodySound>{{24, 0}}));
        }
        // The Zuvovuzaz keeps the hero moby at the hero for its sound.
        EXPECT_EQ(h.moby_commands.size(), body == 3 ? 1u : 0u);
        if (body == 3) {
            // The command carries the hero's position as it was when the effect was started.
            EXPECT_EQ(h.moby_commands[0], HeroMobyCommand(HeroMobyPlaceCommand{h.position}));
        }
    }
}

TEST(HeroSwitchEffect, ARunningTimerOrASinkChangeTheOutcome) {
    HeroRecord running;
    // A timer that is not 0 means a switch is under way. The second call must then change nothing:
    // no restart of the timer or pulse, and no sound.
    running.switch_timer = 5;
    running.switch_pulse_frame = 9;
    hero_switch_effect(running, 25);
    EXPECT_EQ(running.switch_timer, 5);
    EXPECT_EQ(running.switch_pulse_frame, 9);
    EXPECT_TRUE(running.sound_commands.empty());
    // A sink plays the sound itself.
    CallLog log;
    RecordingTickSound sound{log};
    MobyRecord moby;
    // The sound call is logged with this slot index, which shows that the sound is played at the
    // sink's moby.
    moby.slot_index = 4;
    const HeroSoundPlayer sink{&sound, &moby};
    uint32_t seed = 1;
    HeroRecord h;
    hero_switch_effect(h, 25, &sink, &seed);
    EXPECT_THAT(log.calls(), ElementsAre(call("sound.play", uint32_t{4}, uint32_t{25}, uint32_t{0})));
    // The sound was played at once, so queueing it as well would play it twice.
    EXPECT_TRUE(h.sound_commands.empty());
    EXPECT_EQ(h.switch_timer, 18);
}

// ---- Small operations -----------------------------------------------------------

TEST(BodyOperations, AngleSubWrapAndScaleMotion) {
    struct Case {
        float a, b, expected;
    };
    // 3 - (-3) is 6, past pi, and comes back as 6 - 2 pi, about -0.283; the third case is its
    // mirror image. The others stay in range and are not wrapped.
    for (const Case c : {Case{1.0f, 0.5f, 0.5f}, Case{3.0f, -3.0f, 6.0f - 2.0f * 3.14159265f},
                         Case{-3.0f, 3.0f, -6.0f + 2.0f * 3.14159265f}, Case{0.0f, 0.0f, 0.0f}})
        EXPECT_NEAR(angle_sub_wrap(fl(c.a), fl(c.b)).to_host(), c.expected, 1e-5f) << c.a << " - " << c.b;
    HeroRecord h;
    // The w of each vector is 9 so that it can be seen to stay: the factor applies to x, y and z
    // only.
    h.velocity = {fl(2.0f), fl(4.0f), fl(-6.0f), fl(9.0f)};
    h.frame_displacement = {fl(1.0f), fl(1.0f), fl(1.0f), fl(9.0f)};
    h.effective_velocity = {fl(8.0f), fl(0.0f), fl(2.0f), fl(9.0f)};
    h.push_velocity = {fl(-2.0f), fl(2.0f), fl(0.0f), fl(9.0f)};
    h.ground_speed = fl(0.3f);
    hero_scale_motion(h, fl(0.5f));
    EXPECT_EQ(h.velocity, (Ps2Vec{fl(1.0f), fl(2.0f), fl(-3.0f), fl(9.0f)}));
    EXPECT_EQ(h.frame_displacement, (Ps2Vec{fl(0.5f), fl(0.5f), fl(0.5f), fl(9.0f)}));
    EXPECT_EQ(h.effective_velocity, (Ps2Vec{fl(4.0f), fl(0.0f), fl(1.0f), fl(9.0f)}));
    EXPECT_EQ(h.push_velocity, (Ps2Vec{fl(-1.0f), fl(1.0f), fl(0.0f), fl(9.0f)}));
    EXPECT_EQ(h.ground_speed, fl(0.3f) * fl(0.5f));
}

// ---- The Zuvovuzaz's look -------------------------------------------------------

TEST(ZuvovuzazFrameEffects, ThePulseColourAndThePointsFollowTheFrame) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.active_body = 3;
    // Item 31 and, once the first call has cleared it, item 0 both keep the Zuvovuzaz on, so no
    // switch starts while the colours are compared.
    h.requested_item = 31;
    struct Case {
        uint16_t pulse;
        int32_t period;
    };
    // The pulse kind chooses the length of a cycle: 170, 90 or 50 frames.
    for (const Case c : {Case{0, 170}, Case{1, 90}, Case{2, 50}}) {
        // Frame 200 is past the end of each cycle and has to wrap. Frame -7 checks a negative
        // remainder, since % keeps the sign in C++: -7 % 170 is -7.
        for (int32_t frame : {0, 13, 49, 200, -7}) {
            // Set again on each pass, because the call puts the kind back to 0. The tint is reset
            // too, so that every blend starts from 100.
            h.hologram_pulse_kind = c.pulse;
            h.hologram_tint = rgba_of(100, 100, 100, 100);
            h.switch_timer = 0;
            zuvovuzaz_frame_effects(h, rig.args(), frame);
            const float d = host::sin_f32(static_cast<float>(frame % c.period) / static_cast<float>(c.period) *
                                              6.2831855f -
                                          3.14159265f);
            // At frame 0 the sine is practically 0, so red is 50, green 180 and blue 20. Blended a
            // tenth of the way from 100 they become 95, 108 and 92, and alpha goes from 100 to
            // 102.
            int32_t r = std::min(static_cast<int32_t>(20.0f * d) + 50, 255);
            int32_t g = std::min(static_cast<int32_t>(70.0f * d) + 180, 255);
            // Kind 2 swaps the roles of red and green and halves the green, so frame 0 gives red
            // 180 and green 25.
            if (c.pulse == 2) {
                r = std::min(static_cast<int32_t>(70.0f * d) + 180, 255);
                g = std::min(static_cast<int32_t>(20.0f * d) + 50, 255) / 2;
            }
            const int32_t b = 20 + static_cast<int32_t>(10.0f * d);
            auto blend = [](int32_t target, int32_t current) {
                return static_cast<int32_t>(0.1f * static_cast<float>(target) + 0.9f * static_cast<float>(current));
            };
            const uint32_t tint = rgba_of(static_cast<uint8_t>(blend(r, 100)), static_cast<uint8_t>(blend(g, 100)),
                                          static_cast<uint8_t>(blend(b, 100)), static_cast<uint8_t>(blend(128, 100)));
            EXPECT_EQ(h.hologram_tint, tint) << "pulse " << c.pulse << " frame " << frame;
            EXPECT_EQ(h.body_tint, tint);
            EXPECT_EQ(h.body_tint_pending, 1u);
            // The hologram takes the tint's colour but not its alpha, which is 48 while no switch
            // is running.
            EXPECT_EQ(h.hologram_colour, (tint & 0xFFFFFFu) | 48u << 24);
            EXPECT_EQ(h.hologram_pulse_kind, 0);
        }
    }
    // The alpha fades in with the switch timer.
    for (const auto& [timer, alpha] : {std::pair{9, 24u}, {1, 2u}, {17, 45u}}) {
        // The expected alphas are 48 * timer / 18 cut to an integer: 9 gives 24, 1 gives 2 and 17
        // gives 45.
        h.switch_timer = static_cast<uint16_t>(timer);
        zuvovuzaz_frame_effects(h, rig.args(), 0);
        EXPECT_EQ(h.hologram_colour >> 24, alpha) << timer;
    }
}

TEST(ZuvovuzazFrameEffects, TheLeaveTest) {
    struct Case {
        uint32_t item;
        uint8_t magnet;
        int32_t grounded;
        uint8_t reradazozi;
        uint16_t timer;
        bool leaves;
    };
    // Items 31 and 0 keep the body on unless magnet, grounded frames and reradazozi are all set,
    // and the third to fifth rows take one of them away at a time. Item 12 leaves by itself, but
    // not while a switch timer is running.
    const Case cases[] = {
        {31, 0, 5, 1, 0, false}, {0, 0, 0, 0, 0, false},  {31, 1, 5, 1, 0, true}, {31, 1, 0, 1, 0, false},
        {31, 1, 5, 0, 0, false}, {12, 0, 0, 0, 0, true},  {12, 0, 0, 0, 4, false},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.active_body = 3;
        h.requested_item = c.item;
        h.magnet_ground = c.magnet;
        h.grounded_frames = c.grounded;
        h.has_reradazozi = c.reradazozi;
        h.switch_timer = c.timer;
        zuvovuzaz_frame_effects(h, rig.args(), 3);
        // A pulse frame of 1 is what hero_switch_effect sets when it starts, so it tells whether
        // the leave was begun.
        EXPECT_EQ(h.switch_pulse_frame == 1, c.leaves) << "item " << c.item << " magnet " << int{c.magnet};
        // A request for item 31 is used up by the call, even when the body is left; any other
        // request stays for whoever handles it next.
        EXPECT_EQ(h.requested_item, c.item == 31 ? 0u : c.item);
    }
    // Outside the Zuvovuzaz nothing happens.
    HeroRig rig;
    // Item 12 would make the Zuvovuzaz leave, as in the cases above, so an unchanged pulse frame
    // here is due to the active body alone.
    rig.hero.requested_item = 12;
    rig.hero.hologram_tint = 7;
    zuvovuzaz_frame_effects(rig.hero, rig.args(), 3);
    EXPECT_EQ(rig.hero.switch_pulse_frame, 0);
    EXPECT_EQ(rig.hero.hologram_tint, 7u);
}

}  // namespace
}  // namespace qz::game::test
