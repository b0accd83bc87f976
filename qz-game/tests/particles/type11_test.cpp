/*
 * Checks the type 11 particle code by running a plainly written model beside it and comparing
 * slots, counts and seed tick by tick, bit for bit. Each side advances its own copy of the same
 * seed, so a draw too many, too few or out of order shows at the next comparison. In the model an
 * ember passes through a first stage that may burst into children, an optional second stage and a
 * dying stage that ends in release. The smaller tests force frames, blend or load on one ember and
 * measure how far the seed moved.
 */
#include "qz-game/src/particles/type11.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

Ps2Float t11w(float v) { return Ps2Float::from_host(v); }
Ps2Float t11n(int32_t v) { return ps2_int_to_float(v); }

// The ember written plainly: named console floats in place of record bytes.
struct Plain11Ember {
    // Bits of flags steer update: 1 is the dying stage, 2 a first stage with a second one to come,
    // 4 that second stage, 8 a dying stage five times as long. total keeps just the low byte of
    // the frames, so 500 frames give left 500 but total 244.
    uint8_t blend = 0, angle = 0, countdown = 0, flags = 0, generation = 0, total = 0;
    uint32_t colour = 0, a = 0, b = 0;
    int32_t left = 0;
    Ps2Float size{}, burst{}, f{};
    std::array<Ps2Float, 4> pos{};
    std::array<Ps2Float, 3> vel{};
};

struct Plain11Embers {
    std::array<std::optional<Plain11Ember>, kParticlePoolSize> slots{};
    std::array<Ps2Float, 2> load{};
    std::array<Ps2Float, 3> view{};
    uint64_t killed = 0;

    // Strictly above, and either value is enough: a load of exactly 0.85 takes no draw.
    bool heavy(float limit) const { return load[0] > t11w(limit) || load[1] > t11w(limit); }

    // The order is the contract: frames 0, the load draws, the slot search, then five seed steps
    // for the ember itself. An early return leaves the later draws untaken, so moving one check
    // changes the seed for everything that follows.
    void spawn(uint32_t& seed, Ps2Float f, Ps2Float speed, const std::array<Ps2Float, 4>& pos,
               const std::array<Ps2Float, 3>& base, uint32_t a, uint32_t b, int32_t frames, uint8_t countdown,
               uint8_t generation, uint8_t flags) {
        if (frames == 0) return;
        // The limits nest, so a load of 0.88 has to pass one draw and 0.95 two. The first draw
        // drops the ember when its 15-bit value divides by 3, the second when bit 16 is clear.
        if (heavy(0.85f)) {
            if (((rand_next(seed) >> 16) & 0x7FFF) % 3 == 0) return;
            if (heavy(0.9f)) {
                if ((rand_next(seed) & 0x10000) == 0) return;
                if (heavy(1.0f)) {
                    // This third draw decides nothing, but the seed must still move on by it.
                    rand_next(seed);
                    return;
                }
            }
        }
        uint32_t free_slot = kParticlePoolSize;
        for (uint32_t i = 0; i < kParticlePoolSize && free_slot == kParticlePoolSize; ++i)
            if (!slots[i]) free_slot = i;
        if (free_slot == kParticlePoolSize) return;
        Plain11Ember e;
        // The value one step on picks the blend and the value two steps on gives the angle, so
        // seed jumps straight to the second. Its constants are the one-step multiplier squared and
        // the matching increment, modulo 2 to the 32.
        const uint32_t first = seed * 1103515245u + 12345u;
        seed = seed * 0xC2A29A69u + 0xD3DC167Eu;  // two steps at once
        e.blend = ((first >> 16) & 0x7FFF) % 100 < 20 ? 68 : 72;
        e.angle = uint8_t(seed & 0xFF);
        std::array<Ps2Float, 3> d{};
        for (Ps2Float& x : d) x = ps2_rand_float(seed, t11w(-1.0f), t11w(1.0f));
        const Ps2Float len2 = ps2_add(ps2_add(ps2_mul(d[0], d[0]), ps2_mul(d[1], d[1])), ps2_mul(d[2], d[2]));
        for (int c = 0; c < 3; ++c) {
            // Scales the random direction to the length speed: 0.12 with a draw of (0.6, 0, 0.8)
            // adds (0.072, 0, 0.096) to base. A zero length skips the division. Dividing before
            // multiplying matters, as another order may round differently.
            const Ps2Float dc = len2.bits == 0 ? ps2::kZero : ps2_mul(d[size_t(c)], ps2_div(speed, ps2_sqrt(len2)));
            e.vel[size_t(c)] = ps2_add(base[size_t(c)], dc);
        }
        e.burst = ps2_mul(speed, t11w(0.75f));
        e.colour = e.a = a;
        e.b = b;
        e.left = int16_t(frames);
        e.total = uint8_t(frames);
        e.countdown = countdown;
        e.flags = flags;
        e.generation = generation;
        e.f = f;
        e.pos = pos;
        slots[free_slot] = e;
    }

    void release(uint32_t i) {
        slots[i].reset();
        ++killed;
    }

    // Slot i must be occupied. After release the reference e has no ember behind it, which is why
    // each release returns at once.
    void update(uint32_t i, uint32_t& seed) {
        Plain11Ember& e = *slots[i];
        e.angle = uint8_t(e.angle + 1);
        const Ps2Float s = t11w(1.0f / 3600.0f);
        if (e.flags & 1) {
            // Splits the dying stage in two. With total 80, h is 60 and q is 20: from 80 down to
            // 62 frames left the colour blends with weights 19/21 to 1/21, and from 61 on the
            // other branches take over.
            const int32_t h = ps2_float_to_int(ps2_mul(t11w(0.75f), t11n(e.total))), q = e.total / 4;
            e.vel[2] = ps2_add(e.vel[2], ps2_mul(t11w(3.0f), s));
            for (int c = 0; c < 3; ++c) e.pos[size_t(c)] = ps2_add(e.pos[size_t(c)], e.vel[size_t(c)]);
            for (Ps2Float& v : e.vel) v = ps2_mul(v, t11w(0.98f));
            // Once h + 1 frames are left, an ember with blend 72 gets left 0 and is released
            // below. Another blend fades through its top colour byte: with total 80 that is 61 *
            // 15 / 61 = 15 at 61 frames and 30 * 15 / 61 = 7 at 30.
            if (h + 1 < e.left)
                e.colour = rgba_lerp_ps2(ps2_div(t11n(e.left - h - 1), t11n(q + 1)), e.b, e.a);
            else if (e.blend == 72)
                e.left = 0;
            else
                e.colour = (e.colour & 0x00FFFFFF) | uint32_t(uint8_t(e.left * 15 / (h + 1))) << 24;
            // Above 1.0 the count drops twice a tick, with a release check before each step: 30
            // becomes 28, while 2 becomes 1 and is then released.
            if (load[0] > t11w(1.0f)) {
                if (e.left <= 1) return release(i);
                e.left -= 1;
            }
            if (e.left <= 1) return release(i);
            e.left -= 1;
            return;
        }
        // Here the move comes first, then the pull on axis 2, then the drag, so their effect
        // reaches the position one tick later. The dying stage above applies its pull before the
        // move.
        for (int c = 0; c < 3; ++c) e.pos[size_t(c)] = ps2_add(e.pos[size_t(c)], e.vel[size_t(c)]);
        if (e.flags & 4) e.vel[2] = ps2_add(e.vel[2], ps2_mul(t11w(9.8f), s));
        for (Ps2Float& v : e.vel) v = ps2_mul(v, (e.flags & 2) ? t11w(0.6f) : t11w(0.8f));
        // Each tick takes one off left, so it meets this value once: with total 20 the burst comes
        // at 17. Generations 0 and 1 may burst, which ends a chain at generation 2.
        if (e.left == ps2_float_to_int(ps2_mul(t11w(0.85f), t11n(e.total))) && e.generation < 2 && !(e.flags & 4)) {
            const Plain11Ember parent = e;
            for (int k = 0; k < 5; ++k) {
                // Both factors are drawn before spawn takes its own draws, and they are spent even
                // when spawn drops the child.
                const int32_t frames =
                    ps2_float_to_int(ps2_mul(t11n(parent.total), ps2_rand_float(seed, t11w(0.9f), t11w(1.1f))));
                const Ps2Float speed = ps2_mul(parent.burst, ps2_rand_float(seed, t11w(0.85f), t11w(1.0f)));
                // A child inherits the velocity left after this tick's drag, the start colour a
                // instead of the blended one, and the flags, so it has a second stage if its
                // parent has one.
                spawn(seed, parent.f, speed, parent.pos, parent.vel, parent.a, parent.b, frames, parent.countdown,
                      uint8_t(parent.generation + 1), parent.flags);
            }
        }
        Plain11Ember& me = *slots[i];
        if (!(me.flags & 4)) {
            // Solves m*x*x + l*x + g/2 = 0 for the size, where a is the total, g the frames
            // already spent and f the value given at spawn. f is part of both divisors, so it must
            // not be zero. Regrouping the operations could change the last bit.
            const Ps2Float a = t11n(me.total), g = t11n(me.total - me.left), f = me.f;
            const Ps2Float l = ps2_div(ps2_sub(ps2_mul(t11w(8), a), ps2_mul(ps2_mul(t11w(3), a), f)),
                                       ps2_add(ps2_mul(ps2_mul(t11w(8), f), f), ps2_mul(t11w(8), f)));
            const Ps2Float m =
                ps2_div(ps2_add(ps2_mul(t11w(3), a), ps2_mul(ps2_mul(t11w(8), f), l)), ps2_mul(t11w(-8), f));
            const Ps2Float r = ps2_sqrt(ps2_sub(ps2_mul(l, l), ps2_mul(ps2_mul(t11w(2), m), g)));
            const Ps2Float r1 = ps2_div(ps2_sub(ps2_neg(l), r), ps2_mul(t11w(2), m));
            const Ps2Float r2 = ps2_div(ps2_add(ps2_neg(l), r), ps2_mul(t11w(2), m));
            // With no frame spent g is 0 and one root is about zero, so the larger magnitude picks
            // the other one. The root keeps its sign.
            me.size = formats::ps2_abs(r2) > formats::ps2_abs(r1) ? r2 : r1;
            const Ps2Float dx = ps2_sub(me.pos[0], view[0]), dy = ps2_sub(me.pos[1], view[1]),
                           dz = ps2_sub(me.pos[2], view[2]);
            const Ps2Float d = ps2_sqrt(ps2_add(ps2_add(ps2_mul(dx, dx), ps2_mul(dy, dy)), ps2_mul(dz, dz)));
            // Shrinks embers near the view: the factor is 0.25 at distance 0, 0.4 at 2 and nearly
            // 1 at the limit, so the size does not jump there.
            if (d <= t11w(9.999999f)) me.size = ps2_mul(me.size, ps2_add(ps2_mul(t11w(0.075f), d), t11w(0.25f)));
        }
        const Ps2Float t = ps2_div(t11n(me.left), t11n(me.total));
        me.colour = (me.flags & 2) ? rgba_lerp_ps2(t, me.a, 0x0FFFFFFF) : rgba_lerp_ps2(t, me.b, me.a);
        if (me.countdown != 0) --me.countdown;
        if (me.left > 1) {
            me.left -= 1;
            return;
        }
        // Moves on to the second stage. left reads the old total and so has to be set first: 40
        // gives 120 for both, while 100 gives left 300 and total 44. The mask clears flags 2 and 4
        // and keeps 1 and 8.
        if (me.flags & 2) {
            me.left = 3 * me.total;
            me.total = uint8_t(3 * me.total);
            me.flags = uint8_t((me.flags & 0xF9) | 4);
            // Drawn even if the ember stands still, so the seed does not depend on the velocity.
            const Ps2Float len = ps2_mul(me.burst, ps2_rand_float(seed, t11w(1.6f), t11w(2.0f)));
            const Ps2Float l2 = ps2_add(ps2_add(ps2_mul(me.vel[0], me.vel[0]), ps2_mul(me.vel[1], me.vel[1])),
                                        ps2_mul(me.vel[2], me.vel[2]));
            for (Ps2Float& v : me.vel) v = l2.bits == 0 ? ps2::kZero : ps2_mul(v, ps2_div(len, ps2_sqrt(l2)));
            return;
        }
        // a must take the old b before b is replaced below.
        me.a = me.b;
        me.flags |= 1;
        me.b = me.blend == 72 ? 0 : 0x0F2F3F3F;
        // The + 1 makes the range inclusive and keeps the divisor above zero: total 40 gives 80 to
        // 120. Flag 8 multiplies by five and keeps the low byte, so 80 becomes 400 and is stored
        // as 144.
        const int32_t q = 2 * me.total + int32_t(((rand_next(seed) >> 16) & 0x7FFF) % uint32_t(me.total + 1));
        me.left = me.total = uint8_t((me.flags & 8) ? q * 5 : q);
    }

    int32_t highest() const {
        for (int32_t i = int32_t(kParticlePoolSize) - 1; i >= 0; --i)
            if (slots[size_t(i)]) return i;
        return -1;
    }
    // top is fixed before the loop. A child placed between its parent and top is updated in this
    // same pass; one below the parent or past top waits for the next tick.
    void pass(uint32_t& seed) {
        const int32_t top = highest() + 1;
        for (int32_t i = 0; i < top; ++i)
            if (slots[size_t(i)]) update(uint32_t(i), seed);
    }
};

// A failed ASSERT leaves this function only, so the caller still goes on to the next slot.
void expect11_ember(const Particle& p, const Plain11Ember& e, const std::string& where) {
    ASSERT_EQ(p.type(), 11) << where;
    ASSERT_EQ(p.blend(), e.blend) << where;
    ASSERT_EQ(p.depth_window(), 164) << where;
    ASSERT_EQ(p.angle(), e.angle) << where;
    ASSERT_EQ(p.frames(), e.left) << where;
    ASSERT_EQ(p.colour(), e.colour) << where;
    ASSERT_EQ(p.size(), e.size) << where;
    for (uint32_t c = 0; c < 4; ++c) ASSERT_EQ(p.f32(16 + 4 * c), e.pos[c]) << where << " position " << c;
    for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(p.f32(32 + 4 * c), e.vel[c]) << where << " velocity " << c;
    ASSERT_EQ(p.f32(44), e.burst) << where;
    ASSERT_EQ(p.u32(48), e.a) << where;
    ASSERT_EQ(p.u32(52), e.b) << where;
    ASSERT_EQ(p.u8(56), e.countdown) << where;
    ASSERT_EQ(p.u8(57), e.flags) << where;
    ASSERT_EQ(p.u8(58), e.generation) << where;
    ASSERT_EQ(p.u8(59), e.total) << where;
    ASSERT_EQ(p.f32(60), e.f) << where;
}

Type11Args t11_ember(int32_t frames, uint8_t flags, uint8_t generation = 0) {
    Type11Args a;
    // Handed over as the raw bits of the console float; a numeric conversion would give another
    // value.
    a.f_bits = std::bit_cast<int32_t>(t11w(400000.0f).bits);
    a.speed = t11w(0.12f);
    a.position = {t11w(1.5f), t11w(-2.0f), t11w(3.25f), t11w(1.0f)};
    a.base_velocity = {t11w(0.01f), t11w(0.0f), t11w(0.05f)};
    a.colour_a = 0x80FF8020u;
    a.colour_b = 0x40200810u;
    a.frames = frames;
    a.countdown = 4;
    a.generation = generation;
    a.flags = flags;
    return a;
}

TEST(Type11Ember, RunsBitForBitAgainstAPlainModel) {
    struct Case {
        const char* what;
        // load applies while the embers spawn, run_load during the ticks, where it decides about
        // children and the double count.
        std::array<float, 2> load, run_load;
        std::vector<Type11Args> embers;
        std::array<float, 3> view;
        bool children;
    };
    const Case cases[] = {
        {"light load: bursts, a second stage, the dying stages",
         {0.5f, 0.2f},
         {0.5f, 0.2f},
         {t11_ember(20, 2), t11_ember(16, 0), t11_ember(12, 8), t11_ember(9, 2, 1)},
         {1.6f, -2.0f, 3.0f},
         true},
        {"a load that drops some spawns and children",
         {0.0f, 0.95f},
         {0.92f, 0.0f},
         {t11_ember(20, 2), t11_ember(14, 10), t11_ember(30, 0), t11_ember(25, 2), t11_ember(18, 0), t11_ember(22, 2)},
         {1.5f, -2.0f, 4.0f},
         true},
        {"L1 above 1.0: no children, the doubled dying count",
         {0.0f, 0.0f},
         {1.2f, 0.0f},
         {t11_ember(20, 2), t11_ember(14, 10), t11_ember(30, 0)},
         {100.0f, 0.0f, 0.0f},
         false},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        Plain11Embers plain;
        ps.frame_load = {t11w(c.load[0]), t11w(c.load[1])};
        plain.load = ps.frame_load;
        ps.view_position = {t11w(c.view[0]), t11w(c.view[1]), t11w(c.view[2])};
        plain.view = ps.view_position;
        uint32_t seed = 0x13579BDFu, plain_seed = seed;
        for (const Type11Args& a : c.embers) {
            particle_type11_spawn(ps, seed, a);
            plain.spawn(plain_seed, Ps2Float::from_bits(std::bit_cast<uint32_t>(a.f_bits)), a.speed,
                        {a.position.x, a.position.y, a.position.z, a.position.w}, a.base_velocity, a.colour_a,
                        a.colour_b, a.frames, a.countdown, a.generation, a.flags);
        }
        ps.frame_load = {t11w(c.run_load[0]), t11w(c.run_load[1])};
        plain.load = ps.frame_load;
        const uint64_t spawned = ps.created_count;
        bool dying_seen = false, second_seen = false;
        // Compares before updating, so tick 0 checks the spawns alone. An ember of 20 frames with
        // a second stage needs at most 20 + 60 + 180 = 260 ticks.
        for (int tick = 0; tick <= 400; ++tick) {
            const std::string where = std::string(c.what) + " tick " + std::to_string(tick);
            ASSERT_EQ(seed, plain_seed) << where;
            ASSERT_EQ(ps.killed_count, plain.killed) << where;
            for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
                ASSERT_EQ(particle_slot_live(ps, i), plain.slots[i].has_value()) << where << " slot " << i;
                if (!plain.slots[i]) continue;
                expect11_ember(ps.particles[i], *plain.slots[i], where + " slot " + std::to_string(i));
                dying_seen = dying_seen || (plain.slots[i]->flags & 1) != 0;
                second_seen = second_seen || (plain.slots[i]->flags & 4) != 0;
            }
            particles_update(ps, seed);
            plain.pass(plain_seed);
        }
        EXPECT_EQ(ps.live_count, 0) << c.what;
        EXPECT_TRUE(dying_seen) << c.what;
        // At spawn load 0.95 this seed drops the embers with flag 2, and children copy their
        // parent's flags, so none can bring the second stage back. Another seed or ember order may
        // need another expectation.
        EXPECT_EQ(second_seen, c.load[1] < 0.9f) << c.what << ": the embers with a second stage were spawned";
        EXPECT_EQ(ps.created_count > spawned, c.children) << c.what << ": bursts made children";
    }
}

// Gives up at 50, so seeds that do not meet yield a wrong count instead of a very long loop.
uint32_t t11_steps_between(uint32_t from, uint32_t to) {
    uint32_t k = 0;
    for (; from != to && k < 50; ++k) from = rand_step(from);
    return k;
}

TEST(Type11Ember, TheLoadLimitDrawsComeFirst) {
    // Seeds whose next value gives each outcome of the first two draws.
    uint32_t multiple = 0, bit_clear = 0, both = 0;
    // 0 means not found yet, hence the start at 1; the first match of each kind is kept.
    for (uint32_t s = 1; multiple == 0 || bit_clear == 0 || both == 0; ++s) {
        const uint32_t one = rand_step(s), two = rand_step(one);
        if (rand_field15(one) % 3 == 0)
            multiple = multiple ? multiple : s;
        else if (!rand_bit16(two))
            bit_clear = bit_clear ? bit_clear : s;
        else
            both = both ? both : s;
    }
    struct Case {
        const char* what;
        float l1, l2;
        uint32_t seed;
        bool spawned;
        uint32_t load_draws;
    };
    const Case cases[] = {
        {"both at 0.85: no load draw", 0.85f, 0.85f, multiple, true, 0},
        {"L2 above 0.85, first a multiple of 3: dropped", 0.0f, 0.86f, multiple, false, 1},
        {"L1 at 0.88: one draw that keeps it", 0.88f, 0.0f, bit_clear, true, 1},
        {"L1 above 0.9, bit 16 clear: dropped", 0.95f, 0.0f, bit_clear, false, 2},
        {"0.95: two draws that keep it", 0.0f, 0.95f, both, true, 2},
        {"above 1.0: always dropped after three", 1.01f, 0.0f, both, false, 3},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        ps.frame_load = {t11w(c.l1), t11w(c.l2)};
        uint32_t seed = c.seed;
        const auto [ok, slot] = particle_type11_spawn(ps, seed, t11_ember(10, 0));
        EXPECT_EQ(ok, c.spawned) << c.what;
        // On top of the load draws a spawn takes two steps for blend and angle and three for its
        // direction: 2 + 5 = 7 at load 0.95.
        EXPECT_EQ(t11_steps_between(c.seed, seed), c.load_draws + (c.spawned ? 5u : 0u)) << c.what;
        EXPECT_EQ(ps.created_count, c.spawned ? 1u : 0u) << c.what;
        EXPECT_EQ(ps.pool_full_count, 0u) << c.what << ": a drop is not a full pool";
    }
    // Frames 0: nothing at all, not even under load.
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // This load would cost draws if it were looked at before the frames.
    ps.frame_load = {t11w(2.0f), t11w(2.0f)};
    uint32_t seed = 7;
    EXPECT_FALSE(particle_type11_spawn(ps, seed, t11_ember(0, 0)).first);
    EXPECT_EQ(seed, 7u);
    // A full pool after the load draws: counted, no spawn draws.
    ps.frame_load = {};
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 1);
    EXPECT_FALSE(particle_type11_spawn(ps, seed, t11_ember(5, 0)).first);
    EXPECT_EQ(seed, 7u);
    EXPECT_EQ(ps.pool_full_count, 1u);
}

TEST(Type11Ember, SpawnRecord) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // A seed whose first value picks the normal blend (68), and one the additive.
    uint32_t s68 = 0, s72 = 0;
    for (uint32_t s = 1; s68 == 0 || s72 == 0; ++s) {
        if (rand_field15(rand_step(s)) % 100 < 20)
            s68 = s68 ? s68 : s;
        else
            s72 = s72 ? s72 : s;
    }
    for (const uint32_t start : {s68, s72}) {
        uint32_t seed = start;
        Type11Args a = t11_ember(0x1F4, 6, 1);
        a.base_velocity = {t11w(1.0f), t11w(2.0f), t11w(3.0f)};
        // Speed 0 cancels the random part while its three draws are still taken, so the velocity
        // must equal the base exactly.
        a.speed = t11w(0.0f);
        const auto [ok, slot] = particle_type11_spawn(ps, seed, a);
        ASSERT_TRUE(ok);
        const Particle& p = ps.particles[slot];
        EXPECT_EQ(p.blend(), start == s68 ? 68 : 72);
        EXPECT_EQ(p.angle(), rand_steps(start, 2) & 0xFF) << "the seed after the two steps";
        EXPECT_EQ(t11_steps_between(start, seed), 5u);
        EXPECT_EQ(p.vec3_at(32), (std::array<Ps2Float, 3>{t11w(1.0f), t11w(2.0f), t11w(3.0f)})) << "speed 0: the base";
        EXPECT_EQ(p.frames(), 0x1F4);
        EXPECT_EQ(p.u8(59), 0xF4) << "the total keeps the low byte";
        EXPECT_EQ(p.size(), ps2::kZero);
        EXPECT_EQ(p.u8(56), 4);
        EXPECT_EQ(p.u8(57), 6);
        EXPECT_EQ(p.u8(58), 1);
        EXPECT_EQ(p.f32(60), t11w(400000.0f));
        EXPECT_EQ(p.f32(44), ps2::kZero);
    }
}

TEST(Type11Ember, BurstsOnceUnlessSecondGenerationOrSecondStage) {
    struct Case {
        const char* what;
        uint8_t generation, flags;
        int32_t children;
    };
    const Case cases[] = {
        {"generation 0 bursts into five", 0, 0, 5},
        {"generation 1 bursts into five", 1, 2, 5},
        {"generation 2 never bursts", 2, 0, 0},
        {"the second stage never bursts", 0, 4, 0},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        uint32_t seed = 31;
        particle_type11_spawn(ps, seed, t11_ember(20, c.flags, c.generation));
        // 20 frames: the burst comes when 17 are left, after the third update.
        for (int k = 0; k < 2; ++k) particles_update(ps, seed);
        EXPECT_EQ(ps.live_count, 1) << c.what;
        ps.particles[0].set_frames(17);
        particles_update(ps, seed);
        EXPECT_EQ(ps.live_count, 1 + c.children) << c.what;
        for (int32_t k = 1; k <= c.children; ++k) {
            EXPECT_EQ(ps.particles[uint32_t(k)].u8(58), c.generation + 1) << c.what;
            EXPECT_EQ(ps.particles[uint32_t(k)].u8(57), c.flags) << c.what;
        }
        // The parent is now at 16, below its burst count of 17, and the new children have not yet
        // come down to theirs.
        const int32_t after = ps.live_count;
        particles_update(ps, seed);
        EXPECT_EQ(ps.live_count, after) << c.what << ": once";
    }
}

TEST(Type11Ember, StageEnds) {
    struct Case {
        const char* what;
        uint8_t flags, blend;
        uint8_t new_flags;
        uint32_t colour_b;
    };
    const Case cases[] = {
        {"a first stage with a second: three times as long", 2, 72, 4, 0x40200810u},
        {"first stage, additive: dying, colour B 0", 0, 72, 1, 0},
        {"first stage, normal blend: dying, colour B 0x0F2F3F3F", 0, 68, 1, 0x0F2F3F3Fu},
        {"the second stage ends dying", 4, 68, 5, 0x0F2F3F3Fu},
        {"bit 3 kept for the five-fold dying stage", 8, 72, 9, 0},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        uint32_t seed = 77;
        // Generation 2 rules out a burst, so the one draw counted below belongs to the stage
        // change.
        particle_type11_spawn(ps, seed, t11_ember(40, c.flags, 2));
        Particle& p = ps.particles[0];
        p.set_blend(c.blend);
        p.set_frames(1);
        const uint32_t before = seed;
        particles_update(ps, seed);
        EXPECT_EQ(ps.live_count, 1) << c.what << ": the stage changes instead of a release";
        EXPECT_EQ(p.u8(57), c.new_flags) << c.what;
        EXPECT_EQ(p.u32(52), c.colour_b) << c.what;
        EXPECT_EQ(t11_steps_between(before, seed), 1u) << c.what;
        if (c.flags & 2) {
            EXPECT_EQ(p.frames(), 120) << c.what;
            EXPECT_EQ(p.u8(59), 120) << c.what;
            continue;
        }
        EXPECT_EQ(p.u32(48), 0x40200810u) << c.what << ": colour A takes colour B";
        // seed still holds the draw the update used, so the expected length follows from it: 80
        // plus 0 to 40.
        const int32_t q = 80 + int32_t(rand_field15(seed) % 41);
        const int32_t frames = (c.flags & 8) ? (q * 5) & 0xFF : q;
        EXPECT_EQ(p.frames(), frames) << c.what;
        EXPECT_EQ(p.u8(59), frames) << c.what;
    }
}

TEST(Type11Ember, TheDyingStageUnderLoadCountsTwice) {
    for (const float load : {1.0f, 1.5f}) {
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        uint32_t seed = 3;
        // Spawned before the load is set, since a load of 1.5 would drop it.
        particle_type11_spawn(ps, seed, t11_ember(60, 1));
        // With blend 72 and total 60 the ember would be released from 46 frames down, long before
        // the counts used here.
        ps.particles[0].set_blend(68);
        ps.frame_load = {t11w(load), t11w(0.0f)};
        ps.particles[0].set_frames(30);
        particles_update(ps, seed);
        EXPECT_EQ(ps.particles[0].frames(), load > 1.0f ? 28 : 29) << load;
        ps.particles[0].set_frames(2);
        particles_update(ps, seed);
        EXPECT_EQ(ps.live_count, load > 1.0f ? 0 : 1) << load << ": a count run out by the extra step releases";
    }
}

}  // namespace
}  // namespace qz::game
