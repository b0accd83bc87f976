/*
 * Checks the reverb in two ways: the filters that reverb_configure builds are measured against a
 * table of expected lengths and gains, and the frames from reverb_process are compared for exact
 * equality with a second, simpler implementation. PresetRow feeds both, so its lengths and gains
 * drive the size checks and the model alike. The remaining cases cover what a repeated configure
 * keeps or discards, how a depth fade advances, and what comes out when the unit is off, disabled
 * or driven past the integer range.
 */
#include "qz-game/src/audio/reverb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {
namespace {

// Lengths are in samples and given for the first half of each filter set; the second half reuses
// them with a fixed offset. The decay is also in samples: a comb's feedback is chosen so that its
// signal falls to a thousandth after that many.
struct PresetRow {
    uint8_t type;
    std::array<uint64_t, 4> combs;
    float damping;
    std::array<uint64_t, 2> allpasses;
    std::array<float, 2> gains;
    float decay;
};
// The presets with the comb and allpass lengths that follow from their times.
const PresetRow kPresetRows[] = {
    {1, {3326, 3072, 2598, 2620}, 0.3807886f, {998, 730}, {0.69f, 0.65f}, 37440},
    {2, {1598, 3384, 1248, 2887}, 0.3435112f, {408, 298}, {0.64f, 0.62f}, 44640},
    {3, {3264, 7224, 2549, 6162}, 0.3435112f, {1416, 1018}, {0.64f, 0.62f}, 42240},
    {4, {5390, 11746, 4210, 10019}, 0.3605551f, {1814, 1354}, {0.68f, 0.65f}, 104160},
    {5, {8146, 16378, 6362, 13970}, 0.5f, {3370, 2506}, {0.75f, 0.72f}, 81120},
    {6, {9504, 22632, 7423, 19305}, 0.1264910f, {6634, 4488}, {0.75f, 0.66f}, 139680},
    {9, {202, 1944, 157, 1658}, 0.3435112f, {182, 154}, {0.75f, 0.66f}, 34560},
};

TEST(ReverbConfigure, EachCombTypeBuildsThePresetsFilters) {
    for (const PresetRow& row : kPresetRows) {
        ReverbUnit u;
        reverb_configure(u, row.type, 20000, 0, 0);
        const auto* n = std::get_if<ReverbCombNetwork>(&u.form);
        ASSERT_NE(n, nullptr) << int(row.type);
        for (size_t k = 0; k < 8; ++k) {
            const CombFilter& c = n->combs[k];
            // Combs 4 to 7 repeat the four lengths 23 samples longer, so for type 1 comb 0 has
            // 3326 samples and comb 4 has 3349.
            const uint64_t length = row.combs[k % 4] + (k >= 4 ? 23 : 0);
            EXPECT_EQ(c.buffer.size(), length) << int(row.type) << " comb " << k;
            EXPECT_EQ(c.damping, row.damping);
            // For type 1, comb 0 this is 10^(-3 * 3326 / 37440), about 0.541. It is worked out in
            // double while the unit stores a float, hence the small tolerance.
            const double want = std::pow(10.0, -3.0 * double(length) / double(row.decay));
            EXPECT_NEAR(c.feedback, want, 2e-7) << int(row.type) << " comb " << k;
        }
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(n->allpasses[k].buffer.size(), row.allpasses[k % 2] + (k >= 2 ? 11 : 0)) << int(row.type);
            EXPECT_EQ(n->allpasses[k].gain, row.gains[k % 2]);
        }
        EXPECT_EQ(u.depth, 20000.0f);
        EXPECT_EQ(u.type, row.type);
    }
    // Even a time of zero gives one sample, so a filter's buffer is not empty and its position has
    // a cell to point at.
    EXPECT_EQ(reverb_comb_length(0.0f), 1u);
    EXPECT_EQ(reverb_comb_length(0.0104f), 1u);   // 0.4992 samples: at least 1
    EXPECT_EQ(reverb_comb_length(0.03125f), 2u);  // 1.5 exactly: away from zero
    EXPECT_EQ(reverb_comb_length(69.3f), 3326u);
}

TEST(ReverbConfigure, EchoLinesOffTypesAndDepthLimits) {
    struct Case {
        uint8_t type, delay, feedback;
        uint64_t left, right;
        float line_feedback;
    };
    // The left line is (delay + 1) * 256 with the delay capped at 127, so 3 gives 1024 and 200
    // gives 32768; the right line is 23 longer. Feedback is the byte over 128, capped at 127, and
    // type 8 has none whatever byte is passed.
    for (const Case& c : {Case{7, 0, 64, 256, 279, 0.5f}, Case{7, 3, 200, 1024, 1047, 127.0f / 128}, Case{8, 200, 90, 32768, 32791, 0.0f},
                          Case{8, 127, 90, 32768, 32791, 0.0f}}) {
        ReverbUnit u;
        reverb_configure(u, c.type, 100, c.delay, c.feedback);
        const auto* e = std::get_if<ReverbEcho>(&u.form);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->left_line.size(), c.left) << int(c.delay);
        EXPECT_EQ(e->right_line.size(), c.right) << int(c.delay);
        EXPECT_EQ(e->feedback, c.line_feedback) << int(c.feedback);
        // The unit keeps the bytes as they were passed: a delay of 200 is still 200 here although
        // the line was sized for 127.
        EXPECT_EQ(u.delay, c.delay);
        EXPECT_EQ(u.feedback_byte, c.feedback);
    }
    for (uint8_t type : {0, 10, 255}) {
        ReverbUnit u;
        // A working type goes first, so that the off type has filters to drop.
        reverb_configure(u, 1, 500, 0, 0);
        reverb_configure(u, type, 500, 0, 0);
        EXPECT_TRUE(u.off()) << int(type);
        u.depth_frames = 3;
        EXPECT_EQ(reverb_process(u, 1000, 1000), (std::pair<int32_t, int32_t>{0, 0}));
        EXPECT_EQ(u.depth_frames, 3) << "a fade stands still while off";
    }
    ReverbUnit u;
    // The depth is clamped to 0..32767, so -5 ends at 0 and 40000 at 32767.
    reverb_configure(u, 2, -5, 0, 0);
    EXPECT_EQ(u.depth, 0.0f);
    reverb_configure(u, 2, 40000, 0, 0);
    EXPECT_EQ(u.depth, 32767.0f);
    u.depth_frames = 9;
    reverb_configure(u, 2, 100, 0, 0);
    EXPECT_EQ(u.depth_frames, 0) << "a configure cancels a fade";
    EXPECT_EQ(u.depth_target, 100.0f);
    EXPECT_EQ(reverb_type_name(0), "off");
    EXPECT_EQ(reverb_type_name(3), "studio B");
    EXPECT_EQ(reverb_type_name(9), "pipe");
    EXPECT_EQ(reverb_type_name(10), "off");
}

// The unit written out plainly: index arithmetic with modulo, the preset
// lengths from the table above, the roundings of the standard library.
struct PlainReverb {
    // One frame counter taken modulo each buffer's length replaces a position per filter. A cell
    // is read before it is overwritten, so a value comes back exactly one buffer length later.
    std::vector<std::vector<float>> comb, ap;
    std::vector<float> store, fb, gain;
    float damping = 0;
    std::vector<float> left, right;
    float echo_fb = 0;
    bool echo = false;
    uint64_t n = 0;
    // Memory of the smoothing applied to each send before it enters the combs or the echo lines.
    float state_l = 0, state_r = 0;

    static int32_t out(float x) {
        const float r = std::round(x);
        if (r != r) return 0;
        // INT32_MAX has no exact float, so the limit tested is 2^31 itself. Both limits and NaN
        // must be handled before the cast, which is undefined for values outside the range.
        if (r >= 2147483648.0f) return INT32_MAX;
        if (r <= -2147483648.0f) return INT32_MIN;
        return int32_t(r);
    }
    explicit PlainReverb(const PresetRow& row) {
        damping = row.damping;
        for (int k = 0; k < 8; ++k) {
            const uint64_t len = row.combs[k % 4] + (k >= 4 ? 23 : 0);
            comb.emplace_back(len, 0.0f);
            // Computed in float through the host power function, because the frames are compared
            // exactly and a result differing in the last bit would grow into a mismatch.
            fb.push_back(host::pow_f32(10.0f, -3.0f * float(len) / row.decay));
            store.push_back(0.0f);
        }
        for (int k = 0; k < 4; ++k) {
            ap.emplace_back(row.allpasses[k % 2] + (k >= 2 ? 11 : 0), 0.0f);
            gain.push_back(row.gains[k % 2]);
        }
    }
    PlainReverb(uint64_t l, uint64_t r, float f) : left(l, 0.0f), right(r, 0.0f), echo_fb(f), echo(true) {}

    std::pair<int32_t, int32_t> frame(int32_t sl, int32_t sr, float depth) {
        // A one-pole low-pass: from a state of 0, a send of 1000 moves it to 763. Keep the form of
        // the expression, since rearranging it can change the float rounding.
        state_l = (state_l - float(sl)) * 0.237f + float(sl);
        state_r = (state_r - float(sr)) * 0.237f + float(sr);
        float wl, wr;
        if (echo) {
            float& a = left[n % left.size()];
            wl = a;
            a = wl * echo_fb + state_l;
            float& b = right[n % right.size()];
            wr = b;
            b = wr * echo_fb + state_r;
        } else {
            float o[8];
            for (int k = 0; k < 8; ++k) {
                float& cell = comb[k][n % comb[k].size()];
                o[k] = cell;
                // The comb's output is smoothed before it is fed back, so high frequencies die
                // away sooner than low ones.
                store[k] = (store[k] - o[k]) * damping + o[k];
                // The left output sums combs 0 to 3 and the right one combs 4 to 7, while each
                // group takes two combs from either send. A sound on one side is therefore heard
                // on both.
                const bool takes_left = k == 0 || k == 2 || k == 5 || k == 7;
                cell = store[k] * fb[k] + (takes_left ? state_l : state_r);
            }
            // An allpass step: with an empty cell, a gain of 0.69 and an input of 1, it stores 1
            // and returns -0.69; the stored 1 returns a buffer length later.
            auto pass = [&](int k, float in) {
                float& cell = ap[k][n % ap[k].size()];
                const float old = cell;
                const float v = old * gain[k] + in;
                cell = v;
                return old - gain[k] * v;
            };
            wl = pass(1, pass(0, (o[0] + o[1] + o[2] + o[3]) * 0.5f));
            wr = pass(3, pass(2, (o[4] + o[5] + o[6] + o[7]) * 0.5f));
        }
        ++n;
        const float s = depth / 32768.0f;
        return {out(wl * s), out(wr * s)};
    }
};

TEST(ReverbProcess, CombAndEchoTypesAgainstAPlainModel) {
    std::mt19937 rng(110);
    std::uniform_int_distribution<int32_t> send(-40000, 40000);
    for (const PresetRow* row : {&kPresetRows[0], &kPresetRows[6], &kPresetRows[1]}) {
        ReverbUnit u;
        reverb_configure(u, row->type, 30000, 0, 0);
        PlainReverb model(*row);
        for (int f = 0; f < 9000; ++f) {
            // The 6000 noisy frames exceed the longest comb here, 3384 + 23 samples, so each
            // buffer wraps at least once before the silence.
            const int32_t l = f < 6000 ? send(rng) : 0, r = f < 6000 ? send(rng) : 0;  // then the tail alone
            ASSERT_EQ(reverb_process(u, l, r), model.frame(l, r, 30000.0f)) << int(row->type) << " frame " << f;
        }
    }
    for (uint8_t type : {7, 8}) {
        ReverbUnit u;
        reverb_configure(u, type, 25000, 1, 100);
        // A delay of 1 gives lines of 512 and 535 samples. Type 8 gets the same feedback byte of
        // 100 but must behave as if it were 0.
        PlainReverb model(512, 535, type == 7 ? 100.0f / 128 : 0.0f);
        for (int f = 0; f < 3000; ++f) {
            const int32_t l = send(rng), r = send(rng);
            ASSERT_EQ(reverb_process(u, l, r), model.frame(l, r, 25000.0f)) << int(type) << " frame " << f;
        }
    }
}

TEST(ReverbProcess, SameTypeKeepsTheTailANewTypeStartsSilent) {
    ReverbUnit u;
    reverb_configure(u, 9, 0, 0, 0);
    PlainReverb model(kPresetRows[6]);
    // Depth 0: silence while the filters run.
    for (int f = 0; f < 300; ++f) {
        EXPECT_EQ(reverb_process(u, 20000, -20000), (std::pair<int32_t, int32_t>{0, 0}));
        model.frame(20000, -20000, 0.0f);
    }
    // The same type at a new depth: the level changes at once, the tail stays.
    reverb_configure(u, 9, 32767, 5, 5);
    const auto next = reverb_process(u, 0, 0);
    EXPECT_EQ(next, model.frame(0, 0, 32767.0f));
    // Rules out a match of two silent outputs: the 300 frames at depth 0 outlast the shortest comb
    // of 157 samples, so there must be a tail.
    EXPECT_NE(next, (std::pair<int32_t, int32_t>{0, 0}));
    // Another type rebuilds from silence.
    reverb_configure(u, 1, 32767, 0, 0);
    EXPECT_EQ(reverb_process(u, 0, 0), (std::pair<int32_t, int32_t>{0, 0}));
    // The echo keeps its lines for the same delay (only the feedback changes)
    // and rebuilds them for another.
    reverb_configure(u, 7, 32767, 0, 127);
    for (int f = 0; f < 10; ++f) reverb_process(u, 30000, 30000);
    reverb_configure(u, 7, 32767, 0, 0);
    EXPECT_EQ(std::get<ReverbEcho>(u.form).feedback, 0.0f);
    // A position of 10 after ten frames shows that the line was not rebuilt.
    EXPECT_EQ(std::get<ReverbEcho>(u.form).left_pos, 10u);
    reverb_configure(u, 7, 32767, 1, 0);
    EXPECT_EQ(std::get<ReverbEcho>(u.form).left_pos, 0u);
    EXPECT_EQ(std::get<ReverbEcho>(u.form).left_line.size(), 512u);
}

TEST(ReverbProcess, FadesTheSwitchAndSaturation) {
    ReverbUnit u;
    reverb_configure(u, 8, 1000, 0, 0);
    // A fade of one frame lands on its target; of three, steps twice first.
    u.depth_target = 3000.0f;
    u.depth_step = 700.0f;
    // The last frame of a fade takes the target itself instead of adding the step, so 1000 becomes
    // 3000 and not 1700.
    u.depth_frames = 1;
    reverb_process(u, 0, 0);
    EXPECT_EQ(u.depth, 3000.0f);
    EXPECT_EQ(u.depth_frames, 0);
    u.depth_target = 100.0f;
    // The step of 700 still points away from the target of 100: the depth goes 3700, 4400 and then
    // straight to 100.
    u.depth_frames = 3;
    reverb_process(u, 0, 0);
    EXPECT_EQ(u.depth, 3700.0f);
    reverb_process(u, 0, 0);
    EXPECT_EQ(u.depth, 4400.0f);
    reverb_process(u, 0, 0);
    EXPECT_EQ(u.depth, 100.0f);
    reverb_process(u, 0, 0);
    EXPECT_EQ(u.depth, 100.0f) << "no fade left";
    // QZ_REVERB=0: nothing, and nothing moves.
    u.enabled = 0;
    u.depth_frames = 2;
    EXPECT_EQ(reverb_process(u, 30000, 30000), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_EQ(u.depth_frames, 2);
    // Sends at the ends of the range through a feedback echo saturate.
    ReverbUnit e;
    reverb_configure(e, 7, 32767, 0, 127);
    PlainReverb model(256, 279, 127.0f / 128);
    std::pair<int32_t, int32_t> last{};
    for (int f = 0; f < 4000; ++f) {
        last = reverb_process(e, INT32_MAX, INT32_MIN);
        ASSERT_EQ(last, model.frame(INT32_MAX, INT32_MIN, 32767.0f)) << f;
    }
    // One pass of the echo comes just under the limit, and the next nearly doubles it, so the
    // output stays pinned at both ends.
    EXPECT_EQ(last, (std::pair<int32_t, int32_t>{INT32_MAX, INT32_MIN}));
}

}  // namespace
}  // namespace qz::game
