// The level-2 collectible and the bursts it shares with the air traffic:
// the sparkles' records against a plain model, their fixed draws, the
// count below 1 that emits nothing, the empty life range that stops; the
// debris pieces; the collectible's hit test, its collected byte and item
// event, its removal on a level that has it already; a headless run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/air_traffic.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/units.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::kMe;

// The emitter of these tests stands at (40, 50, 6) with a heading of 0.7, and the plain models
// repeat those numbers as literals. Changing the position or rotation here means changing the
// arguments of sparkle_model and the expected debris positions too.
struct BurstRig : test::CreatureRig {
    ParticleSystem particles;
    explicit BurstRig(uint64_t free_slots = 64)
        : CreatureRig(2, test::SyntheticLevelBuilder().dynamic_slots(free_slots)) {
        // The address of a member is handed out here, so a rig has to stay where it was built;
        // CollectibleRun is held by unique_ptr for the headless run and only the pointer moves.
        run.install(ctx, &particles);
        MobyRecord& m = moby(kMe);
        m.class_id = kVazeraCollectibleClass;
        m.state = 0;
        m.position = {f(40), f(50), f(6), f(1)};
        m.rotation = {f(0), f(0), f(0.7f), f(0)};
        // Cleared for every test here. The requests still land in creature.type22, as the tests'
        // counts of 25 and 200 show, so that list is what they inspect.
        creature.particles_succeed = false;
    }
    // Counts the dynamic slots whose state is below kDormant, so a removed piece or an unused slot
    // is left out. The scan starts at first_dynamic, which keeps the emitter itself out of the
    // count.
    uint64_t live_dynamics() {
        uint64_t n = 0;
        for (uint64_t r = ctx.table.first_dynamic; r < ctx.table.size(); ++r)
            if (moby(r).state < moby_state::kDormant) ++n;
        return n;
    }
};

// Each low and high bound differs from the others, so a swapped pair of fields would show in the
// records. The life range is inclusive at both ends: 30 to 90 gives 61 values.
ParticleBurstRanges some_ranges() {
    ParticleBurstRanges r;
    r.x = 2.0f;
    r.y = 1.0f;
    r.up = 4.0f;
    r.speed_lo = 1.5f;
    r.speed_hi = 3.5f;
    r.size_lo = 0.5f;
    r.size_hi = 1.0f;
    r.life_lo = 30;
    r.life_hi = 90;
    r.colour = 0x5F787878u;
    r.type_word = 0x181818u;
    return r;
}

// The record of one sparkle, written plainly from the draws in their order.
Type22Request sparkle_model(uint32_t& seed, const ParticleBurstRanges& r, float x, float y, float z, float w,
                            float heading, Ps2Float factor) {
    // Each call advances the caller's seed through the reference, so the order of the calls below
    // is part of the model.
    const auto draw = [&seed](float a, float b) { return ps2_rand_float(seed, f(a), f(b)).to_host(); };
    // A braced list is evaluated left to right, which fixes the order as x, y, z. Passing the
    // three draws as function arguments would leave the order open.
    float d[3] = {draw(-1, 1), draw(-1, 1), draw(-1, 1)};
    const float a = draw(-r.x, r.x), b = draw(-r.y, r.y), c = draw(0, r.up);
    const float s = draw(r.speed_lo, r.speed_hi);
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A direction of zero length stays zero instead of dividing by zero. The speed is scaled
    // before the division by the length, and since the results are compared bit for bit,
    // regrouping the product could fail the test.
    if (len != 0.0f)
        for (float& v : d) v = v * ((s * 0.016666668f) / len);
    const float q = draw(r.size_lo, r.size_hi);
    const uint32_t step = rand_next(seed);
    // Example: 90 - 30 + 1 = 61, so a field of 100 gives an offset of 100 % 61 = 39 and a life of
    // 69 before scaling. A span of -1 is handled apart and takes offset 0; a span of 0 must not
    // reach this model, as the remainder would divide by zero.
    const int32_t span = r.life_hi - r.life_lo + 1;
    const int32_t offset = span == -1 ? 0 : int32_t(rand_field15(step)) % span;
    Type22Request out;
    // The heading scales each offset by one factor: a by the cosine for x, b by the sine for y.
    // With a heading of 0.7 and a = 2, x moves by about 1.53.
    out.words[0] = f(x + host::cos_f32(heading) * a).bits;
    out.words[1] = f(y + host::sin_f32(heading) * b).bits;
    out.words[2] = f(z + c).bits;
    out.words[3] = f(w).bits;
    // Words 4 to 6 take the velocity. Word 7 is not set here, so a record matches only if the
    // spawner leaves it as a fresh request has it.
    for (int k = 0; k < 3; ++k) out.words[4 + size_t(k)] = f(d[k]).bits;
    out.words[8] = f(q * 210000.0f).bits;
    out.words[9] = r.colour;
    out.words[10] = r.type_word;
    out.words[11] = uint32_t(formats::ps2_scale_frames(factor, r.life_lo + offset));
    return out;
}

TEST(ParticleBurstRanges, EachSparkleAsThePlainModelHasIt) {
    // The second factor shows that the frame factor reaches the life in word 11 and nothing else
    // in the record.
    for (float factor : {1.0f, 2.0f}) {
        BurstRig rig;
        rig.game().frame_time_factor = f(factor);
        // Copied before the burst, so the model replays the same random sequence from its start.
        uint32_t seed = rig.ctx.seed;
        const ParticleBurstRanges r = some_ranges();
        spawn_particle_burst_ranges(rig.ctx, kMe, 25, r);
        ASSERT_EQ(rig.creature.type22.size(), 25u);
        // The model moves the seed on by one sparkle per call, so the records have to be checked
        // in order. One draw too many or too few would shift every later record.
        for (size_t i = 0; i < 25; ++i)
            EXPECT_EQ(rig.creature.type22[i], sparkle_model(seed, r, 40, 50, 6, 1, 0.7f, f(factor))) << i;
        // Equal seeds at the end show that the burst drew nothing after its last sparkle.
        EXPECT_EQ(seed, rig.ctx.seed);
    }
}

TEST(ParticleBurstRanges, NineDrawsASparkleNoneBelowOneAndAnEmptyLifeRangeStops) {
    struct Case {
        int32_t n;
        size_t sparkles;
    };
    // The last case is the lowest int32_t, written as a difference because 2147483648 does not fit
    // an int before the minus sign is applied.
    for (const Case& c : {Case{200, 200}, Case{1, 1}, Case{0, 0}, Case{-1, 0}, Case{-2147483647 - 1, 0}}) {
        BurstRig rig;
        const uint32_t before = rig.ctx.seed;
        spawn_particle_burst_ranges(rig.ctx, kMe, c.n, some_ranges());
        EXPECT_EQ(rig.creature.type22.size(), c.sparkles) << c.n;
        // Three draws for the direction, three for the offsets, one each for speed and size, then
        // the raw step for the life: 200 sparkles take 1800 steps, and a count below 1 takes none.
        EXPECT_EQ(test::lcg_steps(before, rig.ctx.seed), 9 * c.sparkles) << "eight draws and one step each";
    }
    // A life range of one value, and the range whose length wraps to -1.
    BurstRig one;
    ParticleBurstRanges r = some_ranges();
    // The span is 1 and any remainder by 1 is 0, so the life is 77 whatever the step gives.
    r.life_lo = r.life_hi = 77;
    spawn_particle_burst_ranges(one.ctx, kMe, 3, r);
    for (const Type22Request& p : one.creature.type22) EXPECT_EQ(p.words[11], 77u);
    BurstRig wrapped;
    // 3 - 5 + 1 = -1, the span that bypasses the remainder.
    r.life_lo = 5;
    r.life_hi = 3;
    spawn_particle_burst_ranges(wrapped.ctx, kMe, 2, r);
    for (const Type22Request& p : wrapped.creature.type22) EXPECT_EQ(p.words[11], 5u) << "length -1: the low end";
    // 4 - 5 + 1 = 0, the one span that stops the program. EXPECT_DEATH runs its statement in a
    // child process and matches the message as a regular expression, hence the escaped
    // parentheses.
    r.life_hi = 4;
    EXPECT_DEATH(
        {
            BurstRig empty;
            spawn_particle_burst_ranges(empty.ctx, kMe, 1, r);
        },
        "rand_range: division by zero \\(break 7 on the PS2\\)");
}

TEST(DebrisBurst, TenDrawsAPieceOfTheThreeClassesWithinItsRanges) {
    BurstRig rig;
    const uint32_t before = rig.ctx.seed;
    // Taken from the table instead of assuming the rig's slot count, so the expectations below
    // also hold for a table with fewer than 40 free slots.
    const uint64_t free = rig.ctx.table.size() - rig.ctx.table.first_dynamic;
    const SlotSpawn last = spawn_debris_burst(rig.ctx, kMe, 40, 1.2f, 0.4f, 0.5f, 2.0f, 0.04f, 0.09f);
    const uint64_t spawned = rig.live_dynamics();
    EXPECT_EQ(spawned, std::min<uint64_t>(40, free));
    EXPECT_EQ(last.taken, free >= 40) << "the result is the last piece's spawn";
    if (last.taken) {
        // Pieces fill the dynamic slots in ascending order from the first; the replay further down
        // relies on this to pair piece i with its row.
        EXPECT_EQ(last.slot, rig.ctx.table.first_dynamic + 39);
    }
    // The ten draws are made before the slot is known, so a piece that finds no slot still uses
    // them, while the spin's five depend on the spawn. With all 40 spawned that is 400 + 200 = 600
    // steps.
    EXPECT_EQ(test::lcg_steps(before, rig.ctx.seed), 10 * 40 + 5 * spawned) << "and the spin's five when spawned";
    std::array<int, 3> classes{};
    for (uint64_t s = rig.ctx.table.first_dynamic; s < rig.ctx.table.size(); ++s) {
        const MobyRecord& m = rig.moby(s);
        if (m.state >= moby_state::kDormant) continue;
        ASSERT_GE(m.class_id, 696);
        ASSERT_LE(m.class_id, 698);
        ++classes[size_t(m.class_id - 696)];
        // The emitter's z of 6 plus a height of 0.5 to 2.0, with a small margin for float
        // rounding.
        EXPECT_GE(m.position.z.to_host(), 6.5f - 1e-5f);
        EXPECT_LE(m.position.z.to_host(), 8.0f + 1e-5f);
        const float dx = m.position.x.to_host() - 40.0f, dy = m.position.y.to_host() - 50.0f;
        // Sine and cosine can only shrink the offsets, so the distance is at most that of the
        // corner (1.2, 0.4), about 1.265.
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), std::sqrt(1.2f * 1.2f + 0.4f * 0.4f) + 1e-4f);
    }
    for (int n : classes) EXPECT_GT(n, 0);
    // Each piece as a plain model draws it: direction, offsets, height,
    // speed, class, scale and life; then the spin's five draws.
    uint32_t seed = before;
    uint64_t row = rig.ctx.table.first_dynamic;
    const auto draw = [&seed](float a, float b) { return ps2_rand_float(seed, f(a), f(b)).to_host(); };
    // Stops at the end of the table, since a piece without a slot has no row to compare.
    for (int i = 0; i < 40 && row < rig.ctx.table.size(); ++i, ++row) {
        float d[3] = {draw(-1, 1), draw(-1, 1), draw(-1, 1)};
        const float a = draw(-1.2f, 1.2f), b = draw(-0.4f, 0.4f), height = draw(0.5f, 2.0f);
        const float speed = draw(1.0f, 5.0f);
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& v : d) v = v * ((speed * 0.016666668f) / len);
        // The remainder picks the class: a field of 100 gives 100 % 3 = 1, so class 697.
        const uint32_t pick = rand_field15(rand_next(seed)) % 3;
        (void)draw(0.04f, 0.09f);
        // Lives run from 60 to 180 inclusive: a field of 130 gives 60 + 130 % 121 = 69.
        const uint32_t life = 60 + rand_field15(rand_next(seed)) % 121;
        // The three values are not compared, but they must be drawn, or the spin and every later
        // piece would be read from the wrong place in the sequence.
        for (int k = 0; k < 3; ++k) (void)draw(-3.14159274f, 3.14159274f);
        float spin = draw(0.026179941f, 0.104719765f);
        // The low bit of one more step decides the sign, and the step is taken whether or not the
        // spin is flipped.
        if ((rand_next(seed) & 1) != 0) spin = -spin;
        const MobyRecord& m = rig.moby(row);
        EXPECT_EQ(pvar_read_word(rig.ctx.table, row, 24).to_host(), spin) << i << ": spin factor 1";
        // 0.0002777778 is 1/3600, the square of the 1/60 applied to the speed, as an acceleration
        // needs; the product is about 0.00272.
        EXPECT_EQ(pvar_read_word(rig.ctx.table, row, 36).to_host(), (1.0f * 9.8f) * 0.0002777778f) << i;
        EXPECT_EQ(pvar_read_u32(rig.ctx.table, row, 28), 45u) << i << ": 0.75 s";
        EXPECT_EQ(pvar_read_u32(rig.ctx.table, row, 32), 0u) << i << ": fade mode 0";
        const Ps2Vec velocity = pvar_read_vec4(rig.ctx.table, row, 0);
        EXPECT_EQ(velocity.x.to_host(), d[0]) << i << ": a speed of 1 to 5 a second, times 0.016666668";
        EXPECT_EQ(velocity.y.to_host(), d[1]) << i;
        EXPECT_EQ(velocity.z.to_host(), d[2]) << i;
        EXPECT_EQ(velocity.w.to_host(), 0.0f) << i;
        EXPECT_EQ(m.class_id, 696 + pick) << i;
        EXPECT_EQ(m.position.x.to_host(), 40.0f + host::cos_f32(0.7f) * a) << i;
        EXPECT_EQ(m.position.y.to_host(), 50.0f + host::sin_f32(0.7f) * b) << i;
        EXPECT_EQ(m.position.z.to_host(), 6.0f + height) << i;
        EXPECT_EQ(pvar_read_u32(rig.ctx.table, row, 16), life) << i;
    }
    for (int32_t n : {0, -5}) {
        BurstRig none;
        // An unchanged seed shows that the count is tested before the first draw.
        const uint32_t seed = none.ctx.seed;
        EXPECT_FALSE(spawn_debris_burst(none.ctx, kMe, n, 1, 1, 1, 1, 1, 1).taken);
        EXPECT_EQ(none.ctx.seed, seed);
        EXPECT_EQ(none.live_dynamics(), 0u);
    }
}

// ---- The collectible -------------------------------------------------------------

struct CollectibleRig : BurstRig {
    uint64_t frame = 1;
    void update() {
        // The frame number goes up by one per update. CollectibleRun updates its second
        // collectible right after this call, so both see the same frame.
        ctx.frame = frame++;
        vazera_collectible_update(ctx, kMe);
    }
    // A damage entry for the collectible with the flags and kind.
    void hit(int32_t flags, uint64_t kind, uint64_t target = kMe) {
        // The entry and the collectible are linked twice, by the moby's damage_slot and by the
        // record's target. A test can therefore make the two disagree, as the case with another
        // moby's entry does.
        DamageRecord& r = game().damage_table.records[3];
        r.target = target;
        r.hit_kind = flags;
        r.source_kind = kind;
        r.strength = f(1.0f);
        moby(kMe).damage_slot = 3;
    }
    bool gone() { return moby(kMe).state >= moby_state::kDormant; }
};

TEST(VazeraCollectible, BreaksOnALiveHitOnly) {
    struct Case {
        const char* what;
        int32_t flags;
        uint64_t kind;
        uint64_t target;
        bool breaks;
        uint8_t slot_after;
    };
    // Breaking needs bit 23, a kind other than 2 among those tried, and a matching target. The
    // last column tells the refusals apart: an entry without bit 23 is dropped and the slot
    // becomes 255, while the other two leave the slot at 3. It is not read for the cases that
    // break.
    const Case cases[] = {{"bit 23, kind 1", 0x800000, 1, kMe, true, 3},
                          {"bit 23 among others, kind 0", 0x810001, 0, kMe, true, 3},
                          {"bit 23, kind 2", 0x800000, 2, kMe, false, 3},
                          {"no bit 23", 0x10000, 1, kMe, false, 255},
                          {"another moby's entry", 0x800000, 1, 2, false, 3}};
    for (const Case& c : cases) {
        CollectibleRig rig;
        // The first update only takes the state from 0 to 1, so it has to come before the hit.
        rig.update();
        ASSERT_EQ(rig.moby(kMe).state, 1);
        rig.hit(c.flags, c.kind, c.target);
        const uint32_t before = rig.ctx.seed;
        rig.update();
        EXPECT_EQ(rig.gone(), c.breaks) << c.what;
        if (!c.breaks) {
            EXPECT_EQ(rig.moby(kMe).damage_slot, c.slot_after) << c.what;
            EXPECT_EQ(rig.ctx.seed, before);
            EXPECT_TRUE(rig.game().item_events.empty());
            continue;
        }
        EXPECT_EQ(rig.creature.type22.size(), 200u);
        EXPECT_EQ(rig.creature.type22[0].words[9], 0x5F243632u);
        EXPECT_EQ(rig.creature.type22[0].words[10], 0x61311u);
        EXPECT_GE(rig.live_dynamics(), 50u) << "the debris";
        // The same bursts made directly from the same seed: the same sparkles
        // and pieces.
        BurstRig twin;
        // The twin starts from the seed as it was just before the breaking update. Sparkles come
        // first and debris second, because the two bursts share one random sequence and the other
        // order would change both.
        twin.ctx.seed = before;
        ParticleBurstRanges r = some_ranges();
        r.x = 2.0f;
        r.y = 1.0f;
        r.up = 4.0f;
        r.speed_lo = r.size_lo = 1.5f;
        r.speed_hi = r.size_hi = 3.5f;
        r.life_lo = 120;
        r.life_hi = 240;
        r.colour = 0x5F243632u;
        r.type_word = 0x61311u;
        spawn_particle_burst_ranges(twin.ctx, kMe, 200, r);
        spawn_debris_burst(twin.ctx, kMe, 50, 2.0f, 1.0f, 1.0f, 4.0f, 0.05f, 0.15f);
        EXPECT_EQ(rig.creature.type22, twin.creature.type22) << c.what;
        EXPECT_EQ(rig.ctx.seed, twin.ctx.seed);
        // Compares slot by slot, so the pieces must also land in the same slots. The scale is
        // checked here, while the debris test above draws it and throws it away.
        for (uint64_t s = rig.ctx.table.first_dynamic; s < rig.ctx.table.size(); ++s) {
            EXPECT_EQ(rig.moby(s).position, twin.moby(s).position) << s;
            EXPECT_EQ(rig.moby(s).scale, twin.moby(s).scale) << s;
        }
        ASSERT_EQ(rig.game().level_bytes.size(), 128u);
        EXPECT_EQ(rig.game().level_bytes[21], 1);
        EXPECT_EQ(rig.game().item_events, (std::vector<ItemEvent>{{257, 21}}));
        // Has to hold before back() is called, which is undefined on an empty vector.
        ASSERT_FALSE(rig.game().moby_events.empty());
        EXPECT_EQ(rig.game().moby_events.back().sound, 0);
        EXPECT_EQ(rig.game().moby_events.back().kind, 0u);
    }
    // A hit while it is still in its first tick does nothing but the start.
    CollectibleRig early;
    early.hit(0x800000, 1);
    early.update();
    EXPECT_EQ(early.moby(kMe).state, 1);
    EXPECT_FALSE(early.gone());
}

TEST(VazeraCollectible, AnAlreadyCollectedLevelRemovesItAtOnce) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool removed;
    };
    // The collected byte has index 21. A list of 22 bytes is just long enough to hold it; one of
    // 21 bytes ends at index 20 and counts as not collected, although all its bytes are 1.
    std::vector<uint8_t> set(22, 0), clear(128, 0), short_list(21, 1);
    // 3 instead of 1 shows that the byte need not equal the value written on collection.
    set[21] = 3;
    for (const Case& c : {Case{set, true}, Case{clear, false}, Case{short_list, false}, Case{{}, false}}) {
        CollectibleRig rig;
        rig.game().level_bytes = c.bytes;
        const uint32_t before = rig.ctx.seed;
        rig.update();
        EXPECT_EQ(rig.gone(), c.removed) << c.bytes.size();
        EXPECT_EQ(rig.ctx.seed, before) << "without any effect";
        EXPECT_TRUE(rig.creature.type22.empty());
        // The list is neither written nor lengthened by the first update, even when it is too
        // short.
        EXPECT_EQ(rig.game().level_bytes, c.bytes);
    }
}

// Headless: two collectibles; the first gets an entry without bit 23 at
// tick 40 and a live hit at 100, the second a live hit of kind 2 at 200 and
// a live one at 300.
struct CollectibleRun {
    CollectibleRig rig;
    CollectibleRun() {
        rig.moby(2) = rig.moby(kMe);
        rig.moby(2).position = {f(60), f(50), f(6), f(1)};
    }
    void hit_second(uint64_t kind) {
        // Record 5 keeps this entry apart from record 3, which hit() fills for the first
        // collectible.
        DamageRecord& r = rig.game().damage_table.records[5];
        r.target = 2;
        r.hit_kind = 0x800000;
        r.source_kind = kind;
        rig.moby(2).damage_slot = 5;
    }
    void tick(uint64_t t) {
        // Entries are placed before the updates, so each one is seen in the tick that places it.
        // Both collectibles are updated in every tick, also after they have broken.
        if (t == 40) rig.hit(0x10000, 1);
        if (t == 100) rig.hit(0x800000, 0);
        if (t == 200) hit_second(2);
        if (t == 300) hit_second(1);
        rig.update();
        vazera_collectible_update(rig.ctx, 2);
    }
};

void collectible_digest(Digest& d, const std::unique_ptr<CollectibleRun>& r) {
    for (uint64_t row : {kMe, uint64_t{2}}) d.add(r->rig.moby(row).state, r->rig.moby(row).damage_slot);
    // The seed makes the digest sensitive to the number of draws, even where no visible value
    // differs.
    d.add(r->rig.ctx.seed, r->rig.game().level_bytes, static_cast<uint64_t>(r->rig.game().item_events.size()),
          static_cast<uint64_t>(r->rig.creature.type22.size()), r->rig.live_dynamics());
    // There is no last sparkle until the first collectible breaks, so the words join the digest
    // only from then on.
    if (!r->rig.creature.type22.empty()) d.add(r->rig.creature.type22.back().words);
}

// The name must match the string passed to matches_golden, and 600 is the number of ticks in the
// run below. A change to the draws, the hit ticks or the fields in collectible_digest changes
// these values.
const test::GoldenDigests kCollectibleGoldens[] = {
    {"VazeraCollectible", 600, 0x0f0ed1ed588e90bc,
     {0x3f7dc4b9efb73d44, 0x3f7dc4b9efb73d44, 0x46a5e20fa8681b8d, 0x46a5e20fa8681b8d, 0x64a29060b8ac7a95,
      0xf93d61acf158e69f, 0xf93d61acf158e69f, 0xf93d61acf158e69f, 0xf93d61acf158e69f, 0xf93d61acf158e69f,
      0xf93d61acf158e69f}},
};

TEST(VazeraCollectibleHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CollectibleRun>(); };
    const auto tick = [](std::unique_ptr<CollectibleRun>& r, uint64_t t) { r->tick(t); };
    // Each run builds its own rig, so the comparison after this one would show state that leaks
    // from one run into the next.
    const auto digests = test::run_headless(build, tick, collectible_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, collectible_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCollectibleGoldens, "VazeraCollectible", digests));
    // Guards against a run in which nothing happens, which would also repeat exactly. The pinned
    // list itself holds four different values.
    EXPECT_GE(test::distinct_digests(digests), 4u);
}

}  // namespace
}  // namespace qz::game
