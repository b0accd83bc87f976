#include "qz-formats/src/moby/anim/anim_simd.hpp"

#include <gtest/gtest.h>

#include <random>

#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats {
namespace {

// Operand pairs that stress the sum: exponents close together and far apart,
// zeros with and without stray fraction bits, cancellation, the largest
// exponents.
// With `extreme` the exponents reach both ends of the range.
uint32_t operand(std::mt19937_64& rng, uint32_t near_exponent, bool extreme) {
    const uint32_t sign = static_cast<uint32_t>(rng() & 1) << 31;
    const uint32_t fraction = static_cast<uint32_t>(rng()) & 0x7fffff;
    switch (rng() % 16) {
    case 0: return sign;                    // a zero
    case 1: return sign | (fraction | 1);   // a zero exponent with fraction bits
    case 2: return sign | (extreme ? 254u : 157u) << 23 | fraction;
    case 3: return sign | 1u << 23 | fraction;
    case 4: return sign | 0x3f800000u;
    default: {
        const int32_t e = static_cast<int32_t>(near_exponent) + static_cast<int32_t>(rng() % 61) - 30;
        const uint32_t clamped = static_cast<uint32_t>(std::clamp(e, 1, extreme ? 254 : 157));
        return sign | clamped << 23 | fraction;
    }
    }
}

TEST(PoseSimd, LaneOperationsMatchTheConsole) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    std::mt19937_64 rng(77);
    size_t checked = 0, declined = 0;
    for (int round = 0; round < 200000; ++round) {
        const bool extreme = round % 10 == 0;
        uint32_t a[8], b[8], out[8];
        for (int i = 0; i < 8; ++i) {
            const uint32_t e = 1 + static_cast<uint32_t>(rng() % (extreme ? 254 : 157));
            a[i] = operand(rng, e, extreme);
            b[i] = rng() % 4 == 0 ? a[i] ^ 0x80000000u ^ (static_cast<uint32_t>(rng()) & 0xff) : operand(rng, e, extreme);
        }
        // Add, multiply, reciprocal root, and the sum of operands of one sign
        // (b takes a's signs).
        for (int op = 0; op < 4; ++op) {
            const bool ok = op == 0   ? simd_lanes_add(a, b, out)
                            : op == 1 ? simd_lanes_mul(a, b, out)
                            : op == 2 ? simd_lanes_rsqrt(a, out)
                                      : simd_lanes_add_same_sign(a, b, out);
            bool big = false;
            for (int i = 0; i < 8; ++i) {
                const Ps2Float x{a[i]}, y{op == 3 ? (b[i] & 0x7fffffffu) | (a[i] & 0x80000000u) : b[i]};
                const Ps2Float want = op == 0 || op == 3 ? ps2_add(x, y)
                                      : op == 1          ? ps2_mul(x, y)
                                                         : ps2_rsqrt(ps2::kOne, x);
                big |= want.exponent() >= 190 || x.exponent() >= 190 || (op != 2 && y.exponent() >= 190);
                if (ok) {
                    ASSERT_EQ(out[i], want.bits) << "op " << op << std::hex << " a " << a[i] << " b " << b[i];
                }
            }
            // The fast road may only decline when an operand or a result
            // reached 2^63, and must not for the sums and products of moderate values.
            if (!ok) {
                EXPECT_TRUE(big) << "op " << op << " declined without cause";
                EXPECT_TRUE(extreme || op == 2) << "op " << op << " declined moderate values";
                ++declined;
            } else {
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, declined * 2);
}

TEST(PoseSimd, DeclinesLargeValues) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    uint32_t a[8] = {0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x7f800001};
    uint32_t out[8];
    EXPECT_FALSE(simd_lanes_add(a, a, out));
    a[7] = 0x5f000000;  // 2^63 as an operand
    EXPECT_FALSE(simd_lanes_mul(a, a, out));
    a[7] = 0x5e800000;  // 2^62 doubled reaches 2^63
    EXPECT_FALSE(simd_lanes_add(a, a, out));
    a[7] = 0x5e000000;
    EXPECT_TRUE(simd_lanes_add(a, a, out));
    EXPECT_EQ(out[7], 0x5e800000u);
}

// Words for the kernels' inputs: random signs and fractions with exponents in
// [lo, hi], and the words that decide the console sums: zeros of both signs,
// zeros with fraction bits, few fraction bits (exact cancellations), and,
// when `wild`, words of 2^62 and more, the exponent 255 included.
struct KernelWords {
    std::mt19937_64 rng;
    bool wild = false;

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    uint32_t word(uint32_t lo, uint32_t hi) {
        const uint32_t sign = static_cast<uint32_t>(rng() & 1) << 31, fraction = static_cast<uint32_t>(rng()) & 0x7fffff;
        const uint32_t e = lo + below(hi - lo + 1);
        switch (below(wild ? 24 : 20)) {
        case 0: return sign;
        case 1: return sign | (fraction | 1);
        case 2: return sign | e << 23 | (fraction & 0x700000);
        case 3: return 0x3f800000;
        case 20: return sign | (189 + below(67)) << 23 | fraction;
        default: return sign | e << 23 | fraction;
        }
    }
    // A quaternion lane as frames hold them: a 16-bit integer times 2^-15.
    uint32_t lane() { return Ps2Float::from_host(static_cast<float>(static_cast<int16_t>(rng())) / 32768.0f).bits; }
};

// The hierarchy kernel against the console road on random channels, bind
// matrices and post scales: every result it gives is the console's, and it
// takes all but a few of the sets without a large word.
TEST(PoseSimd, HierarchyMatchesTheConsoleRoad) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    KernelWords w{std::mt19937_64(0x41e7)};
    int taken = 0, tame = 0, tame_taken = 0, partial = 0;
    constexpr int kSets = 20000;
    for (int round = 0; round < kSets; ++round) {
        w.wild = round % 8 == 0;
        const bool odd_parents = round % 10 == 1;
        const size_t n = 1 + (w.below(10) == 0 ? w.below(112) : w.below(40));
        std::vector<Ps2Mat4> channels(n), bind(n);
        for (size_t j = 0; j < n; ++j) {
            Ps2Mat4& c = channels[j];
            const bool frame_like = w.below(2) == 0;
            for (int i = 0; i < 4; ++i) c[0][i] = Ps2Float{frame_like ? w.lane() : w.word(100, 128)};
            // Scales that make deep chains outgrow the vector road, and
            // tiny ones beside large words.
            for (int i = 0; i < 4; ++i)
                c[1][i] = Ps2Float{w.below(3) == 0 ? 0x3f800000u : w.word(w.wild ? 20 : 112, round % 3 == 0 ? 150 : 132)};
            for (int i = 0; i < 3; ++i) c[2][i] = Ps2Float{w.word(90, 150)};
            for (int i = 0; i < 4; ++i) c[3][i] = Ps2Float{w.word(100, 140)};
            uint32_t parent = j > 0 && w.below(8) != 0 ? test::parent_word(w.below(static_cast<uint32_t>(j))) : 0;
            if (odd_parents && w.below(4) == 0) {
                // Itself, a later joint (read as its channel record), one past
                // the channels, or a word with its low bits set.
                const uint32_t pick = w.below(3);
                parent = pick == 0 ? test::parent_word(w.below(112)) : pick == 1 ? parent | 1 : static_cast<uint32_t>(w.rng());
            }
            c[2].w = Ps2Float{parent};
            Ps2Mat4& b = bind[j];
            const bool rigid = w.below(2) == 0;
            for (int r = 0; r < 4; ++r)
                for (int i = 0; i < 4; ++i) b[r][i] = Ps2Float{rigid && r < 3 ? (r == i ? 0x3f800000u : 0u) : w.word(104, 134)};
        }
        std::vector<PostScale> post;
        for (uint32_t k = w.below(4), joint = w.below(4); k > 0 && joint < n; --k, joint += 1 + w.below(6))
            post.push_back({joint, {Ps2Float{w.word(122, 130)}, Ps2Float{w.word(122, 130)}, Ps2Float{w.word(122, 130)}, {}}});

        std::vector<Ps2Mat4> vector_road(n), console_road(n), world = channels;
        const bool took = simd_pose_hierarchy(channels, bind, post, vector_road);
        console_pose_hierarchy(world, bind, post, console_road);
        taken += took;
        if (!w.wild && !odd_parents && round % 3 != 0) {
            ++tame;
            tame_taken += took;
        }
        if (took) {
            ASSERT_EQ(vector_road, console_road) << "round " << round << " joints " << n;
        }
        // What the vector road keeps of a pose it cannot finish: the world
        // matrices of the joints before the first too large value, which
        // the console road goes on from to the same pose.
        std::vector<Ps2Mat4> prefix_out(n), prefix_world(n);
        const size_t kept = simd_pose_hierarchy_prefix(channels, bind, post, prefix_out, prefix_world);
        ASSERT_EQ(kept == n, took) << "round " << round;
        if (kept == n) {
            ASSERT_EQ(prefix_out, console_road) << "round " << round;
            continue;
        }
        std::vector<Ps2Mat4> plain_world = channels, plain_out(n);
        console_pose_hierarchy(plain_world, bind, {}, plain_out);
        for (size_t j = 0; j < kept; ++j)
            ASSERT_EQ(prefix_world[j], plain_world[j]) << "round " << round << " joint " << j << " of " << kept;
        std::vector<Ps2Mat4> resumed = channels, resumed_out(n);
        std::copy(prefix_world.begin(), prefix_world.begin() + static_cast<std::ptrdiff_t>(kept), resumed.begin());
        console_pose_hierarchy(resumed, bind, post, resumed_out, kept);
        ASSERT_EQ(resumed_out, console_road) << "round " << round << " resumed at " << kept;
        partial += kept > 0;
    }
    EXPECT_GT(taken, kSets / 2);
    EXPECT_GE(tame_taken, tame - tame / 50) << "sets without large words left to the console road";
    EXPECT_GT(partial, kSets / 20) << "poses the vector road began and the console road finished";
}

// What the hierarchy kernel leaves to the console road whole: no joints,
// more than 112, channel, bind or world lists that do not fit the joints,
// and a post scale on a joint past them or named twice (the console road
// applies both). A plain chain within the limits it takes, as the console
// road makes it.
TEST(PoseSimd, TheHierarchyRefusesWhatItCannotTake) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    const Ps2Float one = ps2::kOne, half = Ps2Float::from_host(0.5f);
    auto chain = [&](size_t n) {
        std::vector<Ps2Mat4> c(n);
        for (size_t j = 0; j < n; ++j) {
            c[j][0] = {Ps2Float{}, Ps2Float{}, Ps2Float::from_host(0.3f), Ps2Float::from_host(0.9539392f)};
            c[j][1] = {one, one, one, Ps2Float{}};
            c[j][2] = {one, Ps2Float{}, half, Ps2Float{j > 0 ? test::parent_word(static_cast<uint32_t>(j - 1)) : 0u}};
        }
        return c;
    };
    auto identities = [](size_t n) {
        std::vector<Ps2Mat4> b(n);
        for (auto& m : b)
            for (int i = 0; i < 4; ++i) m[i][i] = ps2::kOne;
        return b;
    };
    const Ps2Vec scale{Ps2Float::from_host(2.0f), one, half, {}};
    struct Case {
        const char* what;
        size_t joints, channels, binds, world;
        std::vector<PostScale> post;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"a chain of 4", 4, 4, 4, 4, {{1, scale}}, true},
        {"112 joints", 112, 112, 112, 112, {}, true},
        {"no joints", 0, 0, 0, 0, {}, false},
        {"113 joints", 113, 113, 113, 113, {}, false},
        {"a channel more", 4, 5, 4, 4, {}, false},
        {"a bind matrix less", 4, 4, 3, 4, {}, false},
        {"no room for a world matrix", 4, 4, 4, 3, {}, false},
        {"a post scale past the joints", 4, 4, 4, 4, {{4, scale}}, false},
        {"a post scale named twice", 4, 4, 4, 4, {{1, scale}, {1, scale}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Ps2Mat4> channels = chain(c.channels), bind = identities(c.binds);
        std::vector<Ps2Mat4> out(c.joints), world(c.world);
        const size_t kept = simd_pose_hierarchy_prefix(channels, bind, c.post, out, world);
        EXPECT_EQ(kept, c.taken ? c.joints : 0u);
        if (c.channels == c.joints && c.binds == c.joints && c.world == c.joints && c.joints <= 112) {
            EXPECT_EQ(simd_pose_hierarchy(channels, bind, c.post, out), c.taken);
        }
        if (!c.taken) continue;
        std::vector<Ps2Mat4> console = channels, console_out(c.joints);
        console_pose_hierarchy(console, bind, c.post, console_out);
        EXPECT_EQ(out, console_out);
    }
}

// The quaternion kernel against the console road: the frame alone, the lane
// blend and the normalised blend, on payloads that may end before the last
// record (missing lanes read as zero) and up to 256 channels.
TEST(PoseSimd, QuaternionBlendsMatchTheConsoleRoad) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    KernelWords w{std::mt19937_64(0x9a7e)};
    int taken = 0;
    constexpr int kSets = 20000;
    for (int round = 0; round < kSets; ++round) {
        const size_t n = 1 + (w.below(8) == 0 ? w.below(256) : w.below(48));
        MobyFrame from, to;
        for (MobyFrame* f : {&from, &to}) {
            f->payload.resize(w.below(4) == 0 ? w.below(static_cast<uint32_t>(8 * n + 9)) : 8 * n + 8 * w.below(4));
            for (auto& byte : f->payload) byte = static_cast<uint8_t>(w.rng());
            // Zero lanes and opposite quaternions are common in real frames.
            for (size_t at = 0; at + 2 <= f->payload.size(); at += 2)
                if (w.below(6) == 0) f->payload[at] = f->payload[at + 1] = 0;
        }
        if (w.below(4) == 0) to.payload = from.payload;
        const int mode = static_cast<int>(w.below(3));
        w.wild = round % 16 == 0;
        // Tiny weights leave blends whose squares vanish: the largest factor.
        const uint32_t pick = w.below(8);
        const Ps2Float t{pick == 0 ? w.word(30, 70)
                         : pick == 1 ? w.word(100, 128)
                                     : Ps2Float::from_host(static_cast<float>(w.below(1025)) / 1024).bits};
        const Ps2Float w0 = ps2_sub(ps2::kOne, t);
        std::vector<Ps2Mat4> vector_road(n);
        for (auto& c : vector_road)
            for (auto& row : c)
                for (int i = 0; i < 4; ++i) row[i] = Ps2Float{static_cast<uint32_t>(w.rng())};
        std::vector<Ps2Mat4> console_road = vector_road;
        const bool took = simd_pose_quaternions(from, mode == 0 ? nullptr : &to, w0, t, mode == 1, vector_road);
        pose_simd_enable(false);
        blend_pose_quaternions(from, mode == 0 ? nullptr : &to, w0, t, mode == 1, console_road);
        pose_simd_enable(true);
        taken += took;
        if (took) {
            ASSERT_EQ(vector_road, console_road) << "round " << round << " mode " << mode << " joints " << n;
        }
    }
    EXPECT_GT(taken, kSets - kSets / 8);
}

}  // namespace
}  // namespace qz::formats
