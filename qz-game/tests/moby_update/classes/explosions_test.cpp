// Explosions: explode_at's draw lists against a plain model (with and without
// a particle system), the fire variants, the figures of the blast's edge
// cases and spawn_explosion_fx.
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/shock_rings.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using test::RecordingParticles;

// Slot of the blast's source in these tests. Links to it are stored one up, so the shells and
// chunks it owns are checked for the value 2.
constexpr uint64_t kBlastSource = 1;
// One sixtieth in single precision. The figures below are given per second and multiplied by this
// to get a step's worth, in the same order of operations as the routines, because the results are
// compared bit for bit.
constexpr float kSixtieth = 0.016666668f;

Ps2Float word_of(float x) { return Ps2Float::from_host(x); }
// Builds a vector from host floats. The fourth word defaults to 1, but several cases pass
// something else on purpose, since w is carried into positions and velocities and is checked
// there.
Ps2Vec at4(float x, float y, float z, float w = 1.0f) { return {word_of(x), word_of(y), word_of(z), word_of(w)}; }

// A level with the source at slot 1 and room for every piece.
struct BlastRig {
    test::MobyRunLevel level;
    // Slot 1 is the source and the rest of the table is free for what the blast spawns. With
    // particles false the level offers no particle providers; the tests then check that the table,
    // the counts and the draws still come out as predicted.
    explicit BlastRig(bool particles = true, uint64_t dynamic = 400) : level(test::MobyRunLevel::plain(1, dynamic)) {
        level.with_providers = particles;
        level.table.records[kBlastSource].class_id = 300;
        level.table.records[kBlastSource].position = at4(100, 100, 10);
        MobySpawnTemplate shell;
        shell.scale = ps2::kOne;
        level.classes->templates[kBlastShellClass] = shell;
    }
    // The hero's place: the context's (what the blasts measure from) and
    // the record's.
    void hero_at(const Ps2Vec& p) { level.hero.position = level.view_position = p; }
    RecordingParticles& particles() { return level.rig->particles; }
    // Live mobys of one class, in slot order. The callers match the result by index with a list in
    // spawn order, which relies on a fresh table handing out its slots in ascending order.
    std::vector<uint64_t> of_class(uint16_t id) const {
        std::vector<uint64_t> out;
        // Starting at 2 passes over slot 0 and the source, so the source can never be counted as a
        // piece of its own blast.
        for (uint64_t s = 2; s < level.table.size(); ++s)
            if (level.table.records[s].state < moby_state::kRemovedStatic && level.table.records[s].class_id == id)
                out.push_back(s);
        return out;
    }
};

// ---- A plain model ----------------------------------------------------------

// The permutation table as the record lists it: R', G', B' as source bytes.
constexpr std::array<std::array<int, 3>, 8> kModelPermutation{
    {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {0, 2, 1}}};

// Moves the three colour bytes and leaves the top byte alone. Variant 4 has the row {2, 1, 0}:
// 0x4f332211 has bytes 0x11, 0x22, 0x33 from the bottom, which are written back as 0x33, 0x22,
// 0x11 and give 0x4f112233. The variant is masked to three bits, so 12 acts as 4 and 8 as the
// identity row 0.
uint32_t model_permute(uint32_t c, uint8_t variant) {
    if (variant == 0) return c;
    const std::array<int, 3>& p = kModelPermutation[variant & 7];
    const uint32_t b[3] = {c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff};
    return (c & 0xff000000u) | b[p[0]] | (b[p[1]] << 8) | (b[p[2]] << 16);
}

// One expected piece of debris. The flag stands for bit 0 of the moby's scene_state, which marks a
// piece that keeps full size and so makes no size draw.
struct ModelPiece {
    Ps2Vec velocity;
    int32_t life;
    bool full;
};
// One expected shell. Size, life and alpha are looked up in the shell's pvars, the colour in the
// moby record itself.
struct ModelShell {
    float size;
    int32_t life;
    std::array<uint8_t, 3> colour;
    uint8_t alpha;
};
// All that one blast is expected to leave behind. The seed is advanced by each modelled draw, so
// its final value also tells whether the number of draws was right. An empty shake or glow means
// that none may appear, which is different from one of strength zero.
struct BlastModel {
    uint32_t seed;
    std::vector<ParticleWords> sparks;
    std::vector<RecordingParticles::Type11Spawn> fires;
    std::vector<RecordingParticles::Type08Spawn> embers;
    std::vector<ModelPiece> debris;
    std::vector<ModelShell> shells;
    std::optional<float> shake;
    std::optional<float> glow;
    int spark_requests = 0, ember_requests = 0;
};

// Uses the game's own generator, so the model is independent in which draws it makes and in what
// order, not in how a single number is produced.
float m_rf(uint32_t& seed, float a, float b) { return ps2_rand_float(seed, word_of(a), word_of(b)).to_host(); }

// Repeats just the draws that a fire sprite's spawn makes under load; the outcome is thrown away
// because the tests care about the seed. Each bar is passed if either load exceeds it, and a draw
// can end the chain early. With loads 0.94 and 0.9 the first two bars are passed and 1.0 is not,
// so the cost is one or two draws.
void model_fire_mirror(uint32_t& seed, float l1, float l2) {
    auto above = [&](float x) { return l1 > x || l2 > x; };
    if (!above(0.85f)) return;
    if (rand_field15(rand_next(seed)) % 3 == 0) return;
    if (!above(0.9f)) return;
    if (!rand_bit16(rand_next(seed))) return;
    if (!above(1.0f)) return;
    rand_next(seed);
}

// Predicts a blast with plain float arithmetic. The sections must stay in the order sparks,
// debris, fire, embers, shells, because they share one seed and a draw moved elsewhere changes
// each later number. The seed comes in by value, so the level's own is untouched and the model has
// to be run before the real call.
BlastModel blast_model(const ExplosionRecord& r, bool with_source, const Ps2Vec& p, const Ps2Vec& hero,
                       uint8_t variant, float f1, float f2, uint32_t seed) {
    BlastModel m{seed, {}, {}, {}, {}, {}, {}, {}};
    const float S = r.effect_scale, L = f1 + f2;
    // The sum of the two loads decides, with a strict bar. Loads of 0.94 and 0.9 give 1.84 and
    // count as heavy, while 1.0 and 0.3 give 1.3 and do not. A heavy frame shortens lives and
    // drops the glow.
    const bool heavy = L > 1.7f;
    const float px = p.x.to_host(), py = p.y.to_host(), pz = p.z.to_host();
    // Sparks.
    for (int i = 0; i < r.spark_count; ++i) {
        // An elevation of about 15 to 80 degrees in radians, followed by a heading and a speed.
        // Horizontal speed is scaled by the cosine of the elevation and vertical speed by its
        // sine, so a spark always leaves upwards.
        const float e = m_rf(m.seed, 0.2618f, 1.3963f);
        const float h = ps2_rand_angle(m.seed).to_host();
        const float v = m_rf(m.seed, 7.0f, 10.5f) * S * kSixtieth;
        const float vx = host::cos_f32(h) * v * host::cos_f32(e), vy = host::sin_f32(h) * v * host::cos_f32(e);
        // The lift is given by its bits because it lies one step above the float nearest to 0.05;
        // the decimal literal would make the last bit of the vertical speed differ.
        const float vz = host::sin_f32(e) * v + std::bit_cast<float>(0x3d4cccceu);
        const int32_t life = ps2_rand_range(m.seed, 60, 120) - (heavy ? 10 : 0);
        // The test follows the four draws for angles, speed and life, so a spark that is dropped
        // has already used them. It does not use the spawn's own draw below and is not counted.
        if (life == 0) continue;
        ++m.spark_requests;
        rand_next(m.seed);  // the spawn's own draw, or its stand-in
        // The sixteen words of a spark in the order the recorder keeps them: position, velocity,
        // size, two colours, and the life at index 11, where the life test further down reads it.
        m.sparks.push_back({p.x.bits, p.y.bits, p.z.bits, p.w.bits, word_of(vx).bits, word_of(vy).bits,
                            word_of(vz).bits, 0, std::bit_cast<uint32_t>(40000.0f * S),
                            model_permute(0x4f007fffu, variant), model_permute(0x1f00007fu, variant),
                            uint32_t(life), 0xffffffffu, 0xffffffffu, 1, 0});
    }
    const float hx = hero.x.to_host() - px, hy = hero.y.to_host() - py, hz = hero.z.to_host() - pz;
    // The straight-line distance from the blast to the hero in three axes. Debris, fire, far
    // shells and shake are all cut or scaled by this one number.
    const float d = host::sqrt_f32(hx * hx + hy * hy + hz * hz);
    // Debris.
    if (r.debris_count != 0) {
        // The three draws come before the distance check, so a hero out of range still moves the
        // seed by them even though no aimed piece is thrown.
        const float rx = m_rf(m.seed, -1, 1), ry = m_rf(m.seed, -1, 1), rz = m_rf(m.seed, -1, 1);
        // The bar is strict: a hero at 13.9 gets the aimed piece, one at exactly 14.0 does not.
        if (d < 14.0f) {
            const float rl = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
            // A random push of length d/5 per second is added to an aimed one of 2d per second. At
            // d = 5 these are 1 and 10 sixtieths. The zero checks matter for a hero standing on
            // the point, where the aim has no length and dividing by it would give NaN.
            const float qk = rl == 0.0f ? 0.0f : (d / 5.0f * kSixtieth) / rl;
            // The aim is raised by half the distance, so the piece is lobbed at the hero. At d =
            // 10 on level ground it points at a spot 5 units above.
            const float ax = hx, ay = hy, az = hz + 0.5f * d;
            const float al = host::sqrt_f32(ax * ax + ay * ay + az * az);
            const float ak = al == 0.0f ? 0.0f : (2.0f * d * kSixtieth) / al;
            float vx = rx * qk + ax * ak, vy = ry * qk + ay * ak, vz = rz * qk + az * ak;
            const float vl = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
            // Caps the speed at 10 units per second by shrinking the whole vector, which keeps the
            // direction. With 2d per second from the aim, the cap starts to matter at a distance
            // of about 5.
            if (vl > 1.0f / 6.0f) {
                const float k = (1.0f / 6.0f) / vl;
                vx *= k, vy *= k, vz *= k;
            }
            const int32_t life = ps2_rand_range(m.seed, 60, 90);
            // The fourth word is the difference of the two w values. The big comparison gives the
            // hero w = 3 and the point w = 1, so a 2 has to turn up here.
            m.debris.push_back({{word_of(vx), word_of(vy), word_of(vz), word_of(hero.w.to_host() - p.w.to_host())},
                                life, false});
            rand_next(m.seed), rand_next(m.seed), rand_next(m.seed);  // the piece's spins and size
        }
        // One piece of the count is set aside for the aimed throw, whether or not it was in range.
        // A count of 1 or below therefore scatters nothing, though any count other than 0 still
        // tries the aimed piece.
        for (int k = 0; k < r.debris_count - 1; ++k) {
            const float e = m_rf(m.seed, 0.2617994f, 1.3089969f);
            const float h = ps2_rand_angle(m.seed).to_host();
            const float v = m_rf(m.seed, 7.0f, 10.5f) * S * kSixtieth;
            const Ps2Vec vel{word_of(host::cos_f32(h) * v * host::cos_f32(e)),
                             word_of(host::sin_f32(h) * v * host::cos_f32(e)),
                             word_of(host::sin_f32(e) * v + 0.033333335f), ps2::kZero};
            const int32_t life = ps2_rand_range(m.seed, 60, 90);
            // Each third scattered piece, beginning with the first, keeps full size and skips the
            // size draw. A count of 4 scatters k = 0, 1, 2, of which just k = 0 is full, costing
            // two trailing draws against three for the others.
            const bool full = k % 3 == 0;
            m.debris.push_back({vel, life, full});
            rand_next(m.seed), rand_next(m.seed);
            if (!full) rand_next(m.seed);
        }
    }
    // Fire.
    int n = r.fire_count;
    // Thins the fire for a near hero, so that the pairs never exceed half the distance. With a
    // count of 4 and d = 5.5, 8 is more than 5.5 and n becomes 5 / 2 = 2; at d = 8.0 the
    // comparison fails and all four stay.
    if (float(2 * n) > d) n = int(d) / 2;
    // Within 7 units the growth of the sprites is cut by the shortfall. At d = 5.5 that takes 1.5
    // sixtieths off a draw of 8 to 10 sixtieths, so what is left is still positive.
    const float g0 = d < 7.0f ? (7.0f - d) * kSixtieth : 0.0f;
    for (int i = 0; i < n; ++i) {
        const float g = (m_rf(m.seed, 8, 10) * kSixtieth - g0) * S;
        const uint32_t c0 = model_permute(kFireColours[0][size_t(ps2_randi(m.seed, 6))], variant);
        const uint32_t c1 = model_permute(kFireColours[1][size_t(ps2_randi(m.seed, 6))], variant);
        const int32_t a = ps2_rand_range(m.seed, 15, 20) - (heavy ? 3 : 0);
        const int32_t b = ps2_rand_range(m.seed, 30, 45) - (heavy ? 5 : 0);
        // The extra draws belong to a spawn that really happens, and so depend on a life other
        // than 0. They sit between the lives of the first sprite and those of the second, and
        // moving them would shift the second sprite's lives.
        if (a != 0) model_fire_mirror(m.seed, f1, f2);
        const Ps2Vec rise{ps2::kZero, ps2::kZero, word_of(0.13333334f * S), ps2::kZero};
        // The first sprite of a pair carries the drawn and permuted colours. The second, pushed
        // below, sits at the same point with the same rise but half the growth, shorter lives and
        // two fixed colours that the variant does not touch.
        m.fires.push_back({word_of(400000.0f * S), word_of(g), p, rise, {int32_t(c0), int32_t(c1), a, b, 0, 0}});
        const int32_t c = ps2_rand_range(m.seed, 5, 10) - (heavy ? 2 : 0);
        const int32_t e = ps2_rand_range(m.seed, 15, 20) - (heavy ? 3 : 0);
        if (c != 0) model_fire_mirror(m.seed, f1, f2);
        m.fires.push_back({word_of(400000.0f * S), word_of(g * 0.5f), p, rise, {0x7fffffff, 0xffffff, c, e, 0, 0}});
    }
    // Embers.
    for (int i = 0; i < r.ember_count; ++i) {
        const float rx = m_rf(m.seed, -1, 1), ry = m_rf(m.seed, -1, 1), rz = m_rf(m.seed, -1, 1);
        const float s = m_rf(m.seed, 0, 3);
        const float rl = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
        // Turns the random direction into a vector of length s * S per second, with s between 0
        // and 3. A direction of length zero gives a resting ember instead of a division by zero.
        const float k = rl == 0.0f ? 0.0f : (s * S * kSixtieth) / rl;
        const uint32_t c0 = model_permute(kFireColours[0][size_t(ps2_randi(m.seed, 6))], variant);
        const uint32_t c1 = model_permute(kFireColours[1][size_t(ps2_randi(m.seed, 6))], variant);
        const int32_t life = ps2_rand_range(m.seed, 30, 45) - (heavy ? 5 : 0);
        // Direction, speed, colours and life have all been drawn by now, so a dropped ember costs
        // as many draws as a kept one. Unlike a spark, a kept ember needs no further draw.
        if (life == 0) continue;
        ++m.ember_requests;
        const Ps2Vec velocity{word_of(rx * k), word_of(ry * k), word_of(rz * k), Ps2Float::from_bits(0)};
        m.embers.push_back(RecordingParticles::Type08Spawn{word_of(200000.0f), p, velocity, c0, c1, life});
    }
    // Shells.
    if (with_source) {
        // Any variant other than 0 gets the same darker pair of values; the shells are not run
        // through the byte permutation that the fire uses.
        const uint8_t g = variant == 0 ? 127 : 60, v = variant == 0 ? 150 : 70;
        if (r.shell_size > 0) {
            // The two extra shells depend on the first load alone, not on the sum, and both bars
            // are strict. They come before the standing shell, and the checks by index rely on
            // that order.
            if (f1 < 0.95f && d > r.far_distance) {
                m.shells.push_back({r.shell_size, 16, {v, 150, v}, 32});
                m.shells.push_back({r.shell_size, 22, {g, 127, 80}, 32});
            }
            m.shells.push_back({r.shell_size, 30, {g, 127, 0}, 48});
        }
        if (r.flash_size > 0) m.shells.push_back({r.flash_size, 27, {255, 255, 255}, 32});
        // Each shell takes three draws. They can be taken together here because nothing else draws
        // between one shell and the next.
        for (size_t i = 0; i < m.shells.size(); ++i) rand_next(m.seed), rand_next(m.seed), rand_next(m.seed);
    }
    // Falls in a line from 0.4 at the point, for example to 0.225 at 10 units, and stays at a
    // floor from 20 on. The floor is written out because 0.4 - 0.0175 * 20 need not round to that
    // same float.
    if (r.shake != 0) m.shake = d < 20.0f ? 0.4f - 0.0175f * d : 0.050000012f;
    // A negative size asks for the default radius of 15 and zero asks for no glow. The shake above
    // has no such load condition.
    if (!heavy && r.glow_size != 0.0f) m.glow = r.glow_size > 0 ? r.glow_size : 15.0f;
    return m;
}

Ps2Vec pvar_vec_of(const MobyArray& t, uint64_t s, uint64_t o) { return pvar_read_vec4(t, s, o); }

// Compares a rig after explode_at with the model's prediction. Lengths are asserted before each
// loop, since the loops index both lists and a shorter one would be read past its end.
void expect_matches_model(BlastRig& rig, const BlastModel& m, bool particles, const ExplosionRecord& r,
                          bool with_source, const std::string& what) {
    SCOPED_TRACE(what);
    const MobyArray& t = rig.level.table;
    // Checked first because one draw too many or too few anywhere spoils the figures that come
    // after it. If this fails, the mismatches below are mostly its consequences.
    EXPECT_EQ(rig.level.seed, m.seed) << "the draws in order";
    if (particles) {
        EXPECT_EQ(rig.particles().type15, m.sparks);
        EXPECT_EQ(rig.particles().type11, m.fires);
        EXPECT_EQ(rig.particles().type08, m.embers);
    } else {
        EXPECT_TRUE(rig.particles().type15.empty());
    }
    const auto& counts = rig.level.game.particle_types.counts;
    // A type that was never requested has no entry in the map, so its absence has to read as zero;
    // at() alone would throw.
    const auto count_of = [&](uint8_t type) { return counts.contains(type) ? counts.at(type) : 0u; };
    // The counts are compared with and without particle providers: a spark or ember counts as
    // requested even when there is nobody to draw it.
    EXPECT_EQ(count_of(15), uint64_t(m.spark_requests));
    EXPECT_EQ(count_of(8), uint64_t(m.ember_requests));
    const std::vector<uint64_t> debris = rig.of_class(kExplosionDebrisClass);
    ASSERT_EQ(debris.size(), m.debris.size());
    for (size_t i = 0; i < debris.size(); ++i) {
        // In a piece of debris the velocity sits at pvar offset 0 and the life is a halfword at
        // 24. A shell keeps other things behind its velocity: owner at 16, life at 20, size at 24
        // and alpha at byte 30.
        EXPECT_EQ(pvar_vec_of(t, debris[i], 0), m.debris[i].velocity) << i;
        EXPECT_EQ(pvar_read_u16(t, debris[i], 24), uint16_t(m.debris[i].life)) << i;
        EXPECT_EQ(t.records[debris[i]].scene_state & 1, m.debris[i].full ? 1 : 0) << i;
    }
    const std::vector<uint64_t> shells = rig.of_class(kBlastShellClass);
    ASSERT_EQ(shells.size(), m.shells.size());
    for (size_t i = 0; i < shells.size(); ++i) {
        const MobyRecord& s = t.records[shells[i]];
        EXPECT_EQ(pvar_read_word(t, shells[i], 24), word_of(m.shells[i].size)) << i;
        EXPECT_EQ(pvar_read_u32(t, shells[i], 20), uint32_t(m.shells[i].life)) << i;
        EXPECT_EQ(pvar_read_u32(t, shells[i], 16), kBlastSource + 1) << i;
        EXPECT_EQ((std::array<uint8_t, 3>{s.colour[0], s.colour[1], s.colour[2]}), m.shells[i].colour) << i;
        EXPECT_EQ(t.records[shells[i]].pvars.at(30), m.shells[i].alpha) << i;
        // The shells drift upwards at 8 units per second times the effect scale, the same rise as
        // the fire sprites, so fire and shells climb together.
        EXPECT_EQ(pvar_vec_of(t, shells[i], 0).z, word_of(0.13333334f * r.effect_scale)) << i;
    }
    const auto& shakes = rig.level.game.shake_requests;
    ASSERT_EQ(shakes.size(), m.shake ? 1u : 0u);
    if (m.shake) {
        EXPECT_EQ(shakes[0].strength, word_of(*m.shake));
        EXPECT_EQ(shakes[0].duration, 25u);
    }
    const std::vector<uint64_t> glows = rig.of_class(639);
    ASSERT_EQ(glows.size(), m.glow ? 1u : 0u);
    if (m.glow) {
        // The glow stores its radius in three consecutive words, and a change to the default has
        // to reach all three.
        for (uint64_t o : {52u, 56u, 60u}) EXPECT_EQ(pvar_read_word(t, glows[0], o), word_of(*m.glow));
    }
    (void)with_source;
}

TEST(ExplodeAt, DrawListsAgreeWithAPlainModel) {
    using namespace explosion_records;
    struct Load {
        float f1, f2;
    };
    const ExplosionRecord negative_debris{0, 0, 2, 1, 0, 1.5f, -3, 7, 5, 9, -1, -1, 1};
    // Counts the combinations, 540 in all, and feeds the seed, so each case has its own random
    // sequence. The number is also printed in the trace, and from it the seed of a failing case
    // can be worked out.
    int runs = 0;
    for (const ExplosionRecord& r : {kCommon, kWreck, kDamaging, kLarge, kCutScene, negative_debris})
        for (const float distance : {0.0f, 1.0f, 5.5f, 13.9f, 30.0f})
            for (const uint8_t variant : {uint8_t(0), uint8_t(4), uint8_t(7)})
                for (const Load load : {Load{0.2f, 0.1f}, Load{0.94f, 0.9f}, Load{1.0f, 0.3f}})
                    for (const bool particles : {true, false}) {
                        BlastRig rig(particles);
                        rig.level.seed = 0x1234567u + uint32_t(runs) * 7919u;
                        rig.level.game.load_factor = word_of(load.f1);
                        rig.level.game.load_extra = word_of(load.f2);
                        const Ps2Vec point = at4(100, 100, 10, 1.0f);
                        // The offsets 0.6 and 0.8 form a 3-4-5 triangle, so the hero is the stated
                        // distance away without being on an axis. Swapped or negated axes in the
                        // aimed debris would show up.
                        const Ps2Vec hero = at4(100 + distance * 0.6f, 100 - distance * 0.8f, 10, 3.0f);
                        rig.hero_at(hero);
                        // Has to run before explode_at, which advances rig.level.seed. Called
                        // afterwards, the model would begin where the blast ended.
                        const BlastModel m =
                            blast_model(r, true, point, hero, variant, load.f1, load.f2, rig.level.seed);
                        ServicesContext ctx = rig.level.context(1);
                        explode_at(ctx, r, kBlastSource, point, variant);
                        expect_matches_model(rig, m, particles, r, true,
                                             fmt::format("record {} at {} variant {} load {}+{} particles {}", runs,
                                                         distance, variant, load.f1, load.f2, particles));
                        ++runs;
                    }
}

// The variant table: the permutations as the record lists them, and the two
// pairs that agree.
TEST(ExplodeAt, FireVariantsPermuteRedGreenAndBlue) {
    struct Case {
        uint8_t variant;
        uint32_t out;
    };
    const uint32_t c = 0x4f332211u;  // R 0x11, G 0x22, B 0x33
    // The three colour bytes differ from one another, so any wrong swap shows. Variants 3 and 6
    // share one result and 2 and 7 another, while 8 and 12 show that bits above the lowest three
    // are ignored.
    for (const Case k : {Case{0, 0x4f332211u}, Case{1, 0x4f331122u}, Case{2, 0x4f223311u}, Case{3, 0x4f113322u},
                         Case{4, 0x4f112233u}, Case{5, 0x4f221133u}, Case{6, 0x4f113322u}, Case{7, 0x4f223311u},
                         Case{8, 0x4f332211u}, Case{12, 0x4f112233u}})
        EXPECT_EQ(fire_variant_colour(c, k.variant), k.out) << int(k.variant);
    for (const uint32_t w : kFireColours[0]) EXPECT_EQ(fire_variant_colour(w, 2), fire_variant_colour(w, 7));
    EXPECT_EQ(fire_variant_colour(0x4f007fffu, 4), 0x4fff7f00u) << "(255, 127, 0) becomes (0, 127, 255)";
}

// The figures of the blast's edge cases, each by itself.
TEST(ExplodeAt, TheEdgeCasesFigures) {
    using namespace explosion_records;
    // Fire pairs by distance: 5.5 gives two of four, 1.0 none.
    for (const auto& [distance, pairs] : {std::pair{5.5f, 2u}, {1.0f, 0u}, {8.0f, 4u}, {7.9f, 3u}}) {
        BlastRig rig;
        rig.hero_at(at4(100 + distance, 100, 10));
        ExplosionRecord r = kCommon;
        r.fire_count = 4;
        ServicesContext ctx = rig.level.context(1);
        explode_at(ctx, r, kBlastSource, at4(100, 100, 10), 0);
        // Each pair is two sprites. A hero at 7.9 gets three pairs and not four because 8 is more
        // than 7.9 and int(7.9) / 2 is 3.
        EXPECT_EQ(rig.particles().type11.size(), 2 * pairs) << distance;
    }
    // Debris: 1 and -1 throw the aimed piece within 14, none beyond; 4 adds three.
    for (const auto& [count, distance, pieces] :
         {std::tuple{1, 13.9f, 1u}, {-1, 13.9f, 1u}, {1, 14.0f, 0u}, {4, 3.0f, 4u}, {4, 20.0f, 3u}, {0, 3.0f, 0u}}) {
        BlastRig rig;
        rig.hero_at(at4(100 + distance, 100, 10));
        ExplosionRecord r = kCommon;
        r.debris_count = count;
        ServicesContext ctx = rig.level.context(1);
        explode_at(ctx, r, kBlastSource, at4(100, 100, 10), 0);
        const std::vector<uint64_t> debris = rig.of_class(kExplosionDebrisClass);
        ASSERT_EQ(debris.size(), pieces) << count << " at " << distance;
        // With a count of 4 the three scattered pieces are the last three in the list, with or
        // without the aimed one in front. Counting back from the end therefore finds the first
        // scattered piece at 3 units as well as at 20.
        if (count == 4) {
            EXPECT_EQ(rig.level.table.records[debris[debris.size() - 3]].scene_state & 1, 1)
                << "the first scattered piece at full size";
        }
    }
    // The shake: 0.4 at the point, 0.050000012 from 20 on.
    for (const auto& [distance, strength] :
         {std::pair{0.0f, 0.4f}, {20.0f, std::bit_cast<float>(0x3d4cccd0u)}, {10.0f, 0.4f - 0.175f}}) {
        BlastRig rig;
        rig.hero_at(at4(100 + distance, 100, 10));
        ServicesContext ctx = rig.level.context(1);
        explode_at(ctx, kCommon, std::nullopt, at4(100, 100, 10), 0);
        ASSERT_EQ(rig.level.game.shake_requests.size(), 1u);
        EXPECT_EQ(rig.level.game.shake_requests[0].strength, word_of(strength)) << distance;
    }
    // Shell colours by variant; far distance 100000 never adds the two, 0 always.
    for (const auto& [variant, far, colours] :
         {std::tuple{uint8_t(0), 0.0f, std::vector<std::array<uint8_t, 3>>{{150, 150, 150}, {127, 127, 80},
                                                                           {127, 127, 0}, {255, 255, 255}}},
          {uint8_t(3), 0.0f, {{70, 150, 70}, {60, 127, 80}, {60, 127, 0}, {255, 255, 255}}},
          {uint8_t(0), 100000.0f, {{127, 127, 0}, {255, 255, 255}}}}) {
        BlastRig rig;
        // At 50 units the hero is beyond a far distance of 0 and well inside one of 100000, so the
        // record alone decides whether the two extra shells appear.
        rig.hero_at(at4(150, 100, 10));
        ExplosionRecord r = kCommon;
        r.far_distance = far;
        ServicesContext ctx = rig.level.context(1);
        explode_at(ctx, r, kBlastSource, at4(100, 100, 10), variant);
        std::vector<std::array<uint8_t, 3>> seen;
        for (uint64_t s : rig.of_class(kBlastShellClass)) {
            const auto& c = rig.level.table.records[s].colour;
            seen.push_back({c[0], c[1], c[2]});
        }
        EXPECT_EQ(seen, colours) << int(variant) << " " << far;
    }
    // Glow: negative is 15, 0 none; the sound with a source only.
    for (const auto& [glow, expected] : {std::pair{-1.0f, 15.0f}, {0.0f, 0.0f}, {7.0f, 7.0f}}) {
        BlastRig rig;
        ExplosionRecord r = kCommon;
        r.glow_size = glow;
        // One sound event is expected for each of the three glow sizes, including 0, so the sound
        // must not come to depend on the glow.
        r.blast_sound = 3;
        ServicesContext ctx = rig.level.context(1);
        explode_at(ctx, r, kBlastSource, at4(100, 100, 10), 0);
        const std::vector<uint64_t> glows = rig.of_class(639);
        ASSERT_EQ(glows.size(), expected == 0.0f ? 0u : 1u) << glow;
        if (expected != 0.0f) {
            EXPECT_EQ(pvar_read_word(rig.level.table, glows[0], 52), word_of(expected));
        }
        ASSERT_EQ(rig.level.game.moby_events.size(), 1u);
        EXPECT_EQ(rig.level.game.moby_events[0].sound, 3);
        EXPECT_EQ(rig.level.game.moby_events[0].slot, kBlastSource);
    }
}

// The glow's light: its template as each routine fills it.
TEST(ExplosionGlow, TheThreeTemplates) {
    // One expected light. The block is the run of sixteen bytes at pvar offset 36, compared byte
    // by byte so that a failure names the one that differs.
    struct Case {
        const char* what;
        bool fx;
        uint8_t variant;
        float jitter;
        std::array<uint8_t, 16> block;
        float radius;
        uint32_t lifetime;
    };
    const Case cases[] = {
        {"explode_at, variant 0", false, 0, 0.3f, {0, 0, 255, 0, 17, 11, 0, 255, 0, 17, 13, 0, 100, 0, 16, 13}, 15.0f, 60},
        {"explode_at, variant 5", false, 5, 0.3f, {0, 0, 128, 0, 17, 13, 0, 255, 0, 17, 11, 0, 100, 0, 16, 13}, 15.0f, 60},
        {"spawn_explosion_fx", true, 0, 1.3f, {0, 0, 255, 0, 19, 15, 0, 255, 0, 19, 17, 0, 100, 0, 19, 19}, 2.5f, 45},
    };
    for (const Case& c : cases) {
        BlastRig rig;
        ServicesContext ctx = rig.level.context(1);
        if (c.fx) {
            spawn_explosion_fx(ctx, explosion_records::kFxStandard, 1.0f, 2.5f, kBlastSource, at4(100, 100, 10), -1);
        } else {
            explode_at(ctx, explosion_records::kCommon, kBlastSource, at4(100, 100, 10), c.variant);
        }
        const std::vector<uint64_t> glows = rig.of_class(639);
        ASSERT_EQ(glows.size(), 1u) << c.what;
        const MobyArray& t = rig.level.table;
        const MobyRecord& g = t.records[glows[0]];
        EXPECT_EQ(g.position, at4(100, 100, 10)) << c.what;
        EXPECT_EQ(g.spawn_mark, 255) << c.what;
        // The jitter is alone in the z word of the first vector; the other three words must be
        // zero.
        EXPECT_EQ(pvar_read_vec4(t, glows[0], 0), (Ps2Vec{ps2::kZero, ps2::kZero, word_of(c.jitter), ps2::kZero}))
            << c.what;
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(g.pvars.at(36 + i), c.block[i]) << c.what << " byte " << i;
        for (uint64_t o : {52u, 56u, 60u}) EXPECT_EQ(pvar_read_word(t, glows[0], o), word_of(c.radius)) << c.what;
        EXPECT_EQ(pvar_read_word(t, glows[0], 64), word_of(0.01f)) << c.what;
        EXPECT_EQ(pvar_read_word(t, glows[0], 68), word_of(0.01f)) << c.what;
        EXPECT_EQ(pvar_read_u32(t, glows[0], 72), c.lifetime) << c.what;
        EXPECT_EQ(pvar_read_u32(t, glows[0], 76), 0x80000u) << c.what;
        // The bytes from 104 to 115 have to be zero too. Checking them catches a template that is
        // only partly filled in.
        for (uint64_t o = 104; o < 116; ++o) EXPECT_EQ(g.pvars.at(o), 0) << c.what << " byte " << o;
    }
}

// The two far shells: only below the load of 0.95 and beyond the far distance.
TEST(ExplodeAt, TheFarShellsBars) {
    struct Case {
        float load, distance;
        size_t shells;
    };
    // Probes both bars from each side. 0.95 itself adds nothing and the next float below it does;
    // a hero at 9.0 is not yet far and one at 9.001 is. Using >= or <= in either test would break
    // a row.
    for (const Case c : {Case{0.95f, 30.0f, 2}, Case{std::nextafter(0.95f, 0.0f), 30.0f, 4}, Case{0.3f, 9.0f, 2},
                         Case{0.3f, 9.001f, 4}}) {
        BlastRig rig;
        rig.level.game.load_factor = word_of(c.load);
        rig.hero_at(at4(100 + c.distance, 100, 10));
        ServicesContext ctx = rig.level.context(1);
        explode_at(ctx, explosion_records::kCommon, kBlastSource, at4(100, 100, 10), 0);
        // Two shells is the count without the far pair, the yellow one and the white flash, and
        // the far pair makes it four.
        EXPECT_EQ(rig.of_class(kBlastShellClass).size(), c.shells) << c.load << " " << c.distance;
    }
}

// One ember, one spark: each count of 1 throws its one.
TEST(ExplodeAt, CountsOfOne) {
    ExplosionRecord r{};
    r.spark_count = 1;
    r.ember_count = 1;
    // The scale multiplies sprite sizes and speeds, so it is set even though this test looks at
    // nothing but counts.
    r.effect_scale = 1.0f;
    BlastRig rig;
    ServicesContext ctx = rig.level.context(1);
    explode_at(ctx, r, kBlastSource, at4(100, 100, 10), 0);
    EXPECT_EQ(rig.particles().type15.size(), 1u);
    EXPECT_EQ(rig.particles().type08.size(), 1u);
}

// Every distance of the blast and of the chunk blast is measured from the
// hero's place as the services context holds it, not from the hero record:
// with the record at the point and the context's place 5.5 away, the fire
// pairs, the aimed debris and the shake follow the 5.5; the other way round
// they follow the point itself.
TEST(ExplodeAt, TheDistancesAreFromTheContextsHeroPlace) {
    struct Case {
        float context, record;  // distances from the point along x
        uint64_t fire_particles, aimed_debris, chunk_fire;
        float shake;
    };
    // In the first row a hero at 5.5 allows two pairs, so 4 sprites, int(5.5) + 2 = 7 chunk
    // sprites, and a shake of 0.30375. In the second the context's place is the point itself,
    // which leaves no fire pairs, 2 chunk sprites and the full 0.4. The aimed piece comes in both,
    // since both distances are under 14.
    const Case cases[] = {{5.5f, 0.0f, 4, 1, 7, 0.4f - 0.0175f * 5.5f}, {0.0f, 5.5f, 0, 1, 2, 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "context " << c.context << ", record " << c.record);
        BlastRig rig;
        // The two places are set separately here. The rig's hero_at writes the same value to both
        // and would hide which of them is read.
        rig.level.view_position = at4(100 + c.context, 100, 10);
        rig.level.hero.position = at4(100 + c.record, 100, 10);
        ExplosionRecord r = explosion_records::kCommon;
        r.fire_count = 4;
        r.debris_count = 1;
        {
            ServicesContext ctx = rig.level.context(1);
            explode_at(ctx, r, kBlastSource, at4(100, 100, 10), 0);
        }
        EXPECT_EQ(rig.particles().type11.size(), c.fire_particles);
        EXPECT_EQ(rig.of_class(kExplosionDebrisClass).size(), c.aimed_debris);
        ASSERT_EQ(rig.level.game.shake_requests.size(), 1u);
        EXPECT_EQ(rig.level.game.shake_requests[0].strength, word_of(c.shake));
        // Both blasts record into the same list, so it is emptied to let the second count show the
        // chunk blast alone.
        rig.particles().type11.clear();
        {
            ServicesContext ctx = rig.level.context(1);
            blast_with_chunks(ctx, kBlastSource, at4(100, 100, 10), true);
        }
        EXPECT_EQ(rig.particles().type11.size(), c.chunk_fire) << "int(d) + 2 fire sprites";
    }
}

// A spark or an ember whose life comes out as 0 is not spawned nor counted,
// one of life 1 is: at a frame time of 0.001 every scaled range is [0, 0],
// at 0.01 the sparks' is [1, 1] (the embers' still [0, 0]), at 0.025 the
// embers' is [1, 1]; a heavy frame shifts the lives (-10 and -5) off 0.
TEST(ExplodeAt, OnlyALifeOfZeroSpawnsNoSparkNorEmber) {
    // Marks a row where the life can take more than one value. At a frame time of 0.025 the
    // sparks' range of 60 to 120 scales to 1.5 to 3, so there is no single life to compare.
    constexpr int32_t kUnchecked = -1000;
    struct Case {
        float frame_time, load;
        int32_t spark_life, ember_life;  // 0: none spawned
    };
    // The ranges are multiplied by the frame time and rounded. At 0.01 a spark's 60 to 120 becomes
    // 0.6 to 1.2, so 1, while an ember's 30 to 45 becomes 0.3 to 0.45, so 0. In the last row the
    // heavy load turns 0 into -10 and -5, and those spawn: the rule is a life of exactly 0, not
    // one of 0 or less.
    const Case cases[] = {
        {0.001f, 0.0f, 0, 0}, {0.01f, 0.0f, 1, 0}, {0.025f, 0.0f, kUnchecked, 1}, {0.001f, 2.0f, -10, -5}};
    ExplosionRecord r{};
    r.spark_count = 3;
    r.ember_count = 3;
    r.effect_scale = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_time << " " << c.load);
        BlastRig rig;
        rig.level.game.frame_time_factor = word_of(c.frame_time);
        rig.level.game.load_factor = word_of(c.load);
        ServicesContext ctx = rig.level.context(1);
        explode_at(ctx, r, kBlastSource, at4(100, 100, 10), 0);
        const auto& counts = rig.level.game.particle_types.counts;
        const auto count_of = [&](uint8_t type) { return counts.contains(type) ? counts.at(type) : 0u; };
        const uint64_t sparks = c.spark_life == 0 ? 0 : 3, embers = c.ember_life == 0 ? 0 : 3;
        if (c.spark_life != kUnchecked) {
            ASSERT_EQ(rig.particles().type15.size(), sparks);
            // The life is stored as a raw word, so it is read back as signed to compare with the
            // -10 of the heavy row.
            for (const ParticleWords& w : rig.particles().type15) EXPECT_EQ(int32_t(w[11]), c.spark_life);
            EXPECT_EQ(count_of(15), sparks);
        }
        ASSERT_EQ(rig.particles().type08.size(), embers);
        for (const auto& e : rig.particles().type08) EXPECT_EQ(e.frames, c.ember_life);
        EXPECT_EQ(count_of(8), embers);
    }
}

// Without a source nobody is hit, no shell rises and nothing sounds, but the
// particles, debris, shake and glow come all the same.
TEST(ExplodeAt, WithoutASourceOnlyTheEffects) {
    BlastRig rig;
    ExplosionRecord r = explosion_records::kDamaging;
    r.blast_sound = 2;
    rig.level.table.records[2].state = 1;
    rig.level.table.records[2].class_id = 77;
    rig.level.table.records[2].position = at4(100.5f, 100, 10);
    ServicesContext ctx = rig.level.context(1);
    explode_at(ctx, r, std::nullopt, at4(100, 100, 10), 0);
    // 255 in damage_slot stands for no hit recorded. The next test relies on the same value to
    // tell that a hit did arrive.
    EXPECT_EQ(rig.level.table.records[2].damage_slot, 255) << "not hit";
    EXPECT_TRUE(rig.of_class(kBlastShellClass).empty());
    EXPECT_TRUE(rig.level.game.moby_events.empty());
    EXPECT_EQ(rig.particles().type15.size(), 12u);
    EXPECT_EQ(rig.level.game.shake_requests.size(), 1u);
    EXPECT_EQ(rig.of_class(639).size(), 1u);
}

// The blast hits through the object query: the hit message of the record.
TEST(ExplodeAt, TheBlastHitsWithTheRecordsDamage) {
    BlastRig rig;
    MobyRecord& target = rig.level.table.records[2];
    target.state = 1;
    target.class_id = 77;
    target.flags |= moby_flag::kTakesHits;
    target.position = at4(100.5f, 100, 10);
    // The bounds use 1024 to the unit while the position uses whole units, so 100.5 becomes 102912
    // here. The two must describe the same place.
    target.bounds = at4(100.5f * 1024, 100 * 1024, 10 * 1024, 512);
    // The neighbour query is a fake that returns a prepared answer. The target has to be listed
    // here as well as placed near the point.
    rig.level.rig->neighbours.sphere_answer = {2};
    ServicesContext ctx = rig.level.context(1);
    explode_at(ctx, explosion_records::kDamaging, kBlastSource, at4(100, 100, 10), 0);
    // Asserted rather than expected, because the slot is used as an index on the next line and 255
    // would not be a hit record.
    ASSERT_NE(target.damage_slot, 255);
    const DamageRecord& hit = rig.level.game.damage_table.records[target.damage_slot];
    EXPECT_EQ(hit.strength, word_of(1.0f));
    EXPECT_EQ(hit.hit_kind, 0x00810001);
    EXPECT_EQ(hit.byte_a, 2);
    EXPECT_EQ(hit.byte_b, 1);
    EXPECT_EQ(hit.hit_value, 300);
    EXPECT_EQ(hit.source, kBlastSource);
}

// A view record that leaves the point out of view skips the shake and the glow.
TEST(ExplodeAt, AViewThatMissesThePointSkipsTheShakeAndTheGlow) {
    BlastRig rig;
    // Looking up the z axis from 50 above the point (world units x 1024):
    // the point lies behind the camera.
    ViewRecord view;
    // A tangent of 1 is a half-angle of 45 degrees, and its secant is the square root of 2. The
    // two have to agree, as they describe the same edge of the view.
    view.tan_x = 1.0f, view.tan_y = 1.0f, view.sec_x = 1.4142135f, view.sec_y = 1.4142135f;
    view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view.position = {word_of(100 * 1024), word_of(100 * 1024), word_of(60 * 1024)};
    ServicesContext ctx = rig.level.context(1);
    // The context keeps a pointer to the local record, so the view must outlive the call. Without
    // it the same blast does shake and glow, as the earlier tests show.
    ctx.view = &view;
    explode_at(ctx, explosion_records::kCommon, kBlastSource, at4(100, 100, 10), 0);
    EXPECT_TRUE(rig.level.game.shake_requests.empty());
    EXPECT_TRUE(rig.of_class(639).empty());
    EXPECT_EQ(rig.of_class(kBlastShellClass).size(), 4u) << "the shells are not tested against the view";
}

// An index past the table stops the program where the source is read.
TEST(ExplodeAtDeathTest, ASourcePastTheTableStops) {
    BlastRig rig;
    ServicesContext ctx = rig.level.context(1);
    // The table's size is the first index past the end, the smallest one that has to stop.
    // EXPECT_DEATH runs the call in a child process, and the pattern accepts either wording of the
    // message.
    EXPECT_DEATH(explode_at(ctx, explosion_records::kDamaging, rig.level.table.size(), at4(100, 100, 10), 0),
                 "out of range|index");
}

// The lighter form: three fires, two shells, a shake of scale / 10, the sound
// unless the source is gone, a glow of 13 for a negative size.
TEST(SpawnExplosionFx, TheStandardAndPurpleRecords) {
    using namespace explosion_records;
    // The two states differ in the sound alone: with 1 one event is raised, with 253 none. Fires,
    // shells, shake and glow are expected in both.
    for (const uint8_t state : {uint8_t(1), uint8_t(253)}) {
        BlastRig rig;
        rig.level.table.records[kBlastSource].state = state;
        ServicesContext ctx = rig.level.context(1);
        // A copy of the seed taken before the call. Drawing from it predicts the first fire's
        // growth without moving the level's own sequence.
        uint32_t first_draw = rig.level.seed;
        const float growth = m_rf(first_draw, 8.0f, 10.0f) * kSixtieth * 2.0f;
        spawn_explosion_fx(ctx, kFxStandard, 2.0f, -1.0f, kBlastSource, at4(100, 100, 10), 9);
        ASSERT_EQ(rig.particles().type11.size(), 3u);
        EXPECT_EQ(rig.particles().type11[0].a, word_of(800000.0f));
        EXPECT_EQ(rig.particles().type11[0].b, word_of(growth)) << "the first draw over [8, 10], / 60, x scale";
        for (const auto& fire : rig.particles().type11) {
            EXPECT_GE(fire.b.to_host(), 8.0f * kSixtieth * 2.0f);
            EXPECT_LE(fire.b.to_host(), 10.0f * kSixtieth * 2.0f);
        }
        const std::vector<uint64_t> shells = rig.of_class(kBlastShellClass);
        ASSERT_EQ(shells.size(), 2u);
        EXPECT_EQ(pvar_read_word(rig.level.table, shells[0], 24), word_of(8.0f));
        EXPECT_EQ(pvar_read_u32(rig.level.table, shells[1], 20), 29u);
        EXPECT_EQ(rig.level.table.records[shells[1]].colour[0], 96);
        ASSERT_EQ(rig.level.game.shake_requests.size(), 1u);
        // Written as the product of scale and 0.1f in floats so that it rounds as the routine's
        // result does. Unlike explode_at's shake it does not depend on the hero's distance.
        EXPECT_EQ(rig.level.game.shake_requests[0].strength, word_of(2.0f * 0.1f));
        EXPECT_EQ(rig.level.game.shake_requests[0].duration, 20u);
        EXPECT_EQ(rig.level.game.shake_requests[0].flag, 0u);
        EXPECT_EQ(rig.level.game.moby_events.size(), state == 1 ? 1u : 0u);
        const std::vector<uint64_t> glows = rig.of_class(639);
        ASSERT_EQ(glows.size(), 1u);
        // A negative size stands for a default here too, but the default is 13 where explode_at
        // uses 15.
        EXPECT_EQ(pvar_read_word(rig.level.table, glows[0], 52), word_of(13.0f));
        EXPECT_EQ(pvar_read_u32(rig.level.table, glows[0], 72), 45u);
    }
    BlastRig rig;
    ServicesContext ctx = rig.level.context(1);
    // This record makes no shake and no sound, although a sound argument of 9 is passed as before,
    // and a glow size of 0 gives no light. What remains to check is the colour of the shells.
    spawn_explosion_fx(ctx, kFxQuietGreen, 1.0f, 0.0f, kBlastSource, at4(100, 100, 10), 9);
    EXPECT_TRUE(rig.level.game.shake_requests.empty());
    EXPECT_TRUE(rig.level.game.moby_events.empty());
    EXPECT_TRUE(rig.of_class(639).empty());
    const std::vector<uint64_t> shells = rig.of_class(kBlastShellClass);
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(rig.level.table.records[shells[0]].colour[0], 64) << "variant 1 swaps red and green";
    EXPECT_EQ(rig.level.table.records[shells[0]].colour[1], 127);
}

// The path enemy's shell set: the two grey shells only from a count of 10
// and below the load of 0.95.
TEST(SpawnShellSet, TheGreyShellsByCountAndLoad) {
    struct Case {
        int32_t n;
        float load;
        std::vector<std::pair<int32_t, uint8_t>> shells;  // life and red byte
    };
    // The count bar includes 10 and the load bar excludes 0.95, so the second and third rows each
    // fail just one condition. Where the grey shells appear they come first.
    const Case cases[] = {
        {10, 0.94f, {{15, 127}, {24, 127}, {20, 127}, {19, 255}}},
        {9, 0.94f, {{20, 127}, {19, 255}}},
        {10, 0.95f, {{20, 127}, {19, 255}}},
    };
    for (const Case& c : cases) {
        BlastRig rig;
        rig.level.game.load_factor = word_of(c.load);
        ServicesContext ctx = rig.level.context(1);
        const Ps2Vec v = at4(0, 0, 0.5f, 0);
        spawn_shell_set(ctx, 3.0f, 1.5f, c.n, kBlastSource, at4(100, 100, 10), v);
        std::vector<std::pair<int32_t, uint8_t>> seen;
        const MobyArray& t = rig.level.table;
        for (uint64_t s : rig.of_class(kBlastShellClass)) {
            seen.push_back({int32_t(pvar_read_u32(t, s, 20)), t.records[s].colour[0]});
            EXPECT_EQ(pvar_read_vec4(t, s, 0), v);
            // The set is told apart by its contents: red 255 is the white flash with the smaller
            // size, life 20 is the yellow shell with no blue and alpha 48, and the others are grey
            // with alpha 32.
            const bool flash = t.records[s].colour[0] == 255;
            EXPECT_EQ(pvar_read_word(t, s, 24), word_of(flash ? 1.5f : 3.0f));
            EXPECT_EQ(t.records[s].colour[2], flash ? 255 : (pvar_read_u32(t, s, 20) == 20 ? 0 : 127));
            EXPECT_EQ(t.records[s].pvars.at(30), pvar_read_u32(t, s, 20) == 20 ? 48 : 32);
        }
        EXPECT_EQ(seen, c.shells) << c.n << " " << c.load;
    }
}

// A missile's shock rings: the yellow ring of size a and the white one of
// size b, and first the two grey rings of size a only while the load is
// below 0.95 and the blast is more than 9.0 from the camera; owned by the
// record's moby, drifting with its velocity.
TEST(ShockRings, TheGreyRingsByLoadAndDistance) {
    struct Case {
        float load, distance;
        std::vector<int32_t> lives;
    };
    // The nearest floats on the passing side of each bar. Together with the rows at exactly 0.95
    // and 9.0 they pin both comparisons as strict.
    const float below = std::nextafter(0.95f, 0.0f), past = std::nextafter(9.0f, 10.0f);
    // NaN for the load or the distance must leave the grey rings out. Comparing with < and > does
    // this by itself, since both are false for NaN; a rewrite as a negated >= or <= would let them
    // in.
    const Case cases[] = {
        {below, past, {15, 24, 20, 19}}, {0.95f, past, {20, 19}},  {below, 9.0f, {20, 19}},
        {0.0f, 100.5f, {15, 24, 20, 19}}, {std::nanf(""), 50.0f, {20, 19}}, {0.5f, std::nanf(""), {20, 19}},
    };
    for (const Case& c : cases) {
        BlastRig rig;
        rig.level.game.load_factor = word_of(0.0f);  // the record's load decides, not the game's
        ServicesContext ctx = rig.level.context(1);
        const Ps2Vec v = at4(-0.55f, 0, 0.25f, 0);
        GameShockRings rings;
        rings.shock_rings(ctx, {c.load, c.distance, kBlastSource, at4(100, 100, 10), v}, 32.0f, 16.0f);
        std::vector<int32_t> lives;
        const MobyArray& t = rig.level.table;
        for (uint64_t s : rig.of_class(kBlastShellClass)) {
            const int32_t life = int32_t(pvar_read_u32(t, s, 20));
            lives.push_back(life);
            EXPECT_EQ(pvar_read_vec4(t, s, 0), v);
            EXPECT_EQ(pvar_read_word(t, s, 24), word_of(life == 19 ? 16.0f : 32.0f)) << life;
            EXPECT_EQ(t.records[s].colour[0], life == 19 ? 255 : 127);
            EXPECT_EQ(t.records[s].colour[2], life == 19 ? 255 : (life == 20 ? 0 : 127));
            EXPECT_EQ(t.records[s].position, at4(100, 100, 10));
        }
        EXPECT_EQ(lives, c.lives) << c.load << " " << c.distance;
    }
}

// ---- The blast with chunks --------------------------------------------------

struct ChunkModel {
    // One expected chunk: where it starts, how it flies and its drawn scale.
    uint16_t class_id;
    Ps2Vec at, velocity;
    Ps2Float scale;
};
struct ChunkBlastModel {
    uint32_t seed;
    std::vector<ChunkModel> chunks;
    std::vector<RecordingParticles::Type11Spawn> fires;
    std::vector<ModelShell> shells;
    int smoke = 0;
    std::vector<Ps2Float> smoke_sizes;  // each puff's size draw
};

// Plainly: the six puffs (jitter on three axes, a spin bit, a size), eight
// chunks, the fire pairs by distance and the five (or three) shells.
ChunkBlastModel chunk_blast_model(const Ps2Vec& p, const Ps2Vec& hero, bool with_fire, bool particles, float f1,
                                  float f2, uint32_t seed, uint64_t free_slots) {
    // The order of sections is smoke, chunks, fire, shells, again on one shared seed. free_slots
    // is the room left in the table; chunks and shells compete for it in that order, and smoke and
    // fire take none.
    ChunkBlastModel m{seed, {}, {}, {}, 0};
    // Without a particle provider the puffs make no draws at all. That is unlike the sparks of
    // explode_at, whose draws are made either way, so here the two settings lead to different
    // chunks from the same seed.
    if (particles)
        for (int i = 0; i < 6; ++i) {
            for (int k = 0; k < 3; ++k) ps2_rand_signed(m.seed, ps2::kZero, word_of(0.3f));
            rand_next(m.seed);
            m.smoke_sizes.push_back(ps2_rand_float(m.seed, word_of(1.01f), word_of(i == 0 ? 1.205f : 1.18f)));
            ++m.smoke;
        }
    const float px = p.x.to_host(), py = p.y.to_host(), pz = p.z.to_host();
    for (int i = 0; i < 8; ++i) {
        const float lo = i < 4 ? 0.90000004f : 1.2f, hi = i < 4 ? 2.1f : 2.4f;
        const float ox = m_rf(m.seed, -1.875f, 1.875f), oy = m_rf(m.seed, -1.875f, 1.875f);
        const float oz = m_rf(m.seed, 0.0f, 3.75f);
        const float s = m_rf(m.seed, 0.1f, 0.23f);
        // The offset is added to the position and then subtracted again instead of being used
        // directly. The sum rounds, so going by ox alone could differ in the last bits from a
        // velocity worked out from the rounded position.
        const float dx = (px + ox) - px, dy = (py + oy) - py, dz = (pz + 0.3f + oz) - pz;
        const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        const float k = len == 0.0f ? 0.0f : s / len;
        uint16_t cls = 354;
        // Just the last four chunks spend a draw on their class; the first four are fixed at 354.
        // Drawing for all eight would shift everything that follows.
        if (i >= 4) cls = (rand_next(m.seed) >> 16) & 1 ? 356 : 355;
        // With no slot left the chunk is dropped here. Its offset, speed and class draws are
        // already made, while the angle, spin and size draws below are skipped.
        if (m.chunks.size() >= free_slots) continue;
        for (int a = 0; a < 3; ++a) ps2_rand_angle(m.seed);
        ps2_rand_signed(m.seed, ps2::kZero, word_of(360.0f));
        ps2_rand_signed(m.seed, ps2::kZero, word_of(360.0f));
        const float size = m_rf(m.seed, lo, hi);
        m.chunks.push_back({cls, at4(px + ox, py + oy, pz + 0.3f + oz, p.w.to_host()),
                            {word_of(dx * k), word_of(dy * k), word_of(dz * k), ps2::kZero}, word_of(size)});
    }
    if (with_fire) {
        const float hx = hero.x.to_host() - px, hy = hero.y.to_host() - py, hz = hero.z.to_host() - pz;
        const float d = host::sqrt_f32(hx * hx + hy * hy + hz * hz);
        // The count is int(d) + 2 below 8 units and 10 from there on, so 7.99 gives 9 and 8.0
        // gives 10. Two sprites remain even when the hero stands on the point, where explode_at
        // would leave none.
        const int n = d < 8.0f ? int(d) + 2 : 10;
        const float g0 = d < 7.0f ? (7.0f - d) * kSixtieth : 0.0f;
        for (int i = 0; i < n; ++i) {
            const float h = m_rf(m.seed, 8, 10);
            const uint32_t c0 = kFireColours[0][size_t(ps2_randi(m.seed, 6))];
            const uint32_t c1 = kFireColours[1][size_t(ps2_randi(m.seed, 6))];
            const int32_t a = ps2_rand_range(m.seed, 15, 20), b = ps2_rand_range(m.seed, 25, 30);
            if (a != 0) model_fire_mirror(m.seed, f1, f2);
            float g = h * kSixtieth - g0;
            if (std::fpclassify(g) == FP_SUBNORMAL) g = std::copysign(0.0f, g);
            // One sprite per turn, with a fixed size, no movement and no white partner. It is
            // taken without regard to the table, so a full table does not thin the fire.
            m.fires.push_back({word_of(1200000.0f), word_of(g), p, Ps2Vec{}, {int32_t(c0), int32_t(c1), a, b, 0, 0}});
        }
    }
    // The two extra shells depend on the load alone; no distance is tested, unlike the far shells
    // of explode_at.
    if (f1 < 0.95f) {
        m.shells.push_back({9.0f, 15, {127, 127, 127}, 32});
        m.shells.push_back({6.0f, 24, {127, 32, 0}, 32});
    }
    m.shells.push_back({9.0f, 20, {127, 64, 0}, 48});
    m.shells.push_back({6.0f, 27, {96, 16, 0}, 64});
    m.shells.push_back({3.0f, 29, {32, 0, 0}, 32});
    // Shells get what the chunks left over. With 9 free slots and 8 chunks a single shell fits,
    // the first in the list; with 3 slots the chunks take all of them. A shell that finds no slot
    // makes no draws, so the list is cut before the draws are counted.
    const size_t room = free_slots > m.chunks.size() ? size_t(free_slots - m.chunks.size()) : 0;
    if (m.shells.size() > room) m.shells.resize(room);
    for (size_t i = 0; i < m.shells.size(); ++i) rand_next(m.seed), rand_next(m.seed), rand_next(m.seed);
    return m;
}

// A BlastRig that also has spawn templates for the three chunk classes, which the chunk tests
// need.
struct ChunkRig : BlastRig {
    explicit ChunkRig(bool particles, uint64_t dynamic = 400) : BlastRig(particles, dynamic) {
        MobySpawnTemplate chunk;
        chunk.scale = ps2::kOne;
        for (uint16_t c : {kBlastChunkClass, kBlastChunkClassLow, kBlastChunkClassHigh})
            level.classes->templates[c] = chunk;
    }
    // Selects by class range rather than by one class, and keeps slot order so that the result can
    // be matched by index with the model's list.
    std::vector<uint64_t> chunks() const {
        std::vector<uint64_t> out;
        for (uint64_t s = 2; s < level.table.size(); ++s) {
            const MobyRecord& m = level.table.records[s];
            if (m.state < moby_state::kRemovedStatic && m.class_id >= kBlastChunkClass &&
                m.class_id <= kBlastChunkClassHigh)
                out.push_back(s);
        }
        return out;
    }
};

// The counterpart of expect_matches_model for the chunk blast. The point is passed in as well,
// because the puffs are checked against it and not against a modelled position.
void expect_chunk_blast(ChunkRig& rig, const ChunkBlastModel& m, const Ps2Vec& point, bool particles) {
    const MobyArray& t = rig.level.table;
    EXPECT_EQ(rig.level.seed, m.seed) << "the draws in order";
    ASSERT_EQ(rig.particles().fills13.size(), size_t(m.smoke));
    for (size_t i = 0; i < rig.particles().fills13.size(); ++i) {
        const Type13Fill& f = rig.particles().fills13[i];
        EXPECT_EQ(f.colour, 0x40808080u) << i;
        EXPECT_EQ(f.p, std::bit_cast<uint32_t>(0.05f)) << i;
        EXPECT_EQ(f.q, std::bit_cast<uint32_t>(150000.0f)) << i;
        EXPECT_EQ(f.size, m.smoke_sizes.at(i)) << i << ": the first puff grows to 1.205 at most, the others to 1.18";
        // The puffs start 0.3 above the point with a jitter of up to 0.3 either way. The model
        // makes those draws without keeping them, so the height is checked as a range with a
        // little slack for rounding.
        EXPECT_NEAR(f.position.z.to_host(), point.z.to_host() + 0.3f, 0.3001f) << i;
        EXPECT_EQ(f.position.w, point.w) << i;
    }
    if (particles) {
        EXPECT_EQ(rig.particles().type11, m.fires);
    }
    const std::vector<uint64_t> chunks = rig.chunks();
    ASSERT_EQ(chunks.size(), m.chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        const MobyRecord& c = t.records[chunks[i]];
        EXPECT_EQ(c.class_id, m.chunks[i].class_id) << i;
        EXPECT_EQ(c.position, m.chunks[i].at) << i;
        // A chunk keeps its velocity at pvar offset 16, not at 0 like debris and shells; its first
        // word is the link to the source.
        EXPECT_EQ(pvar_read_vec4(t, chunks[i], 16), m.chunks[i].velocity) << i;
        EXPECT_EQ(c.scale, m.chunks[i].scale) << i;
        EXPECT_EQ(c.rotation, Ps2Vec{}) << i;
        EXPECT_EQ(pvar_read_u32(t, chunks[i], 0), kBlastSource + 1) << "linked to the source " << i;
        EXPECT_EQ(pvar_read_u16(t, chunks[i], 12), 0u) << i;
    }
    const std::vector<uint64_t> shells = rig.of_class(kBlastShellClass);
    ASSERT_EQ(shells.size(), m.shells.size());
    for (size_t i = 0; i < shells.size(); ++i) {
        const MobyRecord& s = t.records[shells[i]];
        EXPECT_EQ(pvar_read_word(t, shells[i], 24), word_of(m.shells[i].size)) << i;
        EXPECT_EQ(pvar_read_u32(t, shells[i], 20), uint32_t(m.shells[i].life)) << i;
        EXPECT_EQ((std::array<uint8_t, 3>{s.colour[0], s.colour[1], s.colour[2]}), m.shells[i].colour) << i;
        EXPECT_EQ(s.pvars.at(30), m.shells[i].alpha) << i;
        EXPECT_EQ(pvar_read_vec4(t, shells[i], 0), Ps2Vec{}) << i;
    }
}

TEST(BlastWithChunks, DrawListsAgreeWithAPlainModel) {
    struct Load {
        float f1, f2;
    };
    int runs = 0;
    // The distances sit around the places where the fire changes: on the point, just under 7 where
    // the growth cut ends, either side of 8 where the count stops growing, and far off.
    for (const float distance : {0.0f, 1.0f, 6.9f, 7.99f, 8.0f, 30.0f})
        for (const bool with_fire : {true, false})
            for (const Load load : {Load{0.2f, 0.1f}, Load{0.95f, 0.9f}})
                for (const bool particles : {true, false}) {
                    ChunkRig rig(particles);
                    rig.level.seed = 0x9e3779b9u + uint32_t(runs) * 104729u;
                    rig.level.game.load_factor = word_of(load.f1);
                    rig.level.game.load_extra = word_of(load.f2);
                    const Ps2Vec point = at4(100, 100, 10, 2.0f);
                    const Ps2Vec hero = at4(100 + distance * 0.6f, 100, 10 - distance * 0.8f, 3.0f);
                    rig.hero_at(hero);
                    // The 1000 stands for ample room. A blast leaves at most 8 chunks and 5
                    // shells, which also fits easily in the rig's 400 slots.
                    const ChunkBlastModel m = chunk_blast_model(point, hero, with_fire, particles, load.f1, load.f2,
                                                                rig.level.seed, 1000);
                    ServicesContext ctx = rig.level.context(1);
                    blast_with_chunks(ctx, kBlastSource, point, with_fire);
                    SCOPED_TRACE(fmt::format("distance {} fire {} load {} particles {}", distance, with_fire,
                                             load.f1, particles));
                    expect_chunk_blast(rig, m, point, particles);
                    ++runs;
                }
}

// The figures: fire pairs by the hero's distance (int(d) + 2 below 8, ten
// from 8 on), the random chunks' two classes, the grey shells below a load
// of 0.95.
TEST(BlastWithChunks, TheFiguresByDistanceClassAndLoad) {
    for (const auto& [distance, pairs] :
         {std::pair{0.0f, 2u}, {0.99f, 2u}, {1.0f, 3u}, {5.5f, 7u}, {7.99f, 9u}, {8.0f, 10u}, {500.0f, 10u}}) {
        ChunkRig rig(true);
        rig.hero_at(at4(100 + distance, 100, 10));
        ServicesContext ctx = rig.level.context(1);
        blast_with_chunks(ctx, kBlastSource, at4(100, 100, 10), true);
        // The figures are numbers of single sprites here, so unlike the explode_at test there is
        // no factor of two.
        EXPECT_EQ(rig.particles().type11.size(), pairs) << distance;
        for (const auto& f : rig.particles().type11) {
            EXPECT_EQ(f.a, word_of(1200000.0f));
            EXPECT_EQ(f.vector, Ps2Vec{});
        }
    }
    // A hero at the point: the growth is (h - 7) / 60, inside [1/60, 3/60].
    {
        ChunkRig rig(true);
        rig.hero_at(at4(100, 100, 10));
        ServicesContext ctx = rig.level.context(1);
        blast_with_chunks(ctx, kBlastSource, at4(100, 100, 10), true);
        for (const auto& f : rig.particles().type11) {
            // At distance 0 the cut is 7 sixtieths, which leaves a draw of 8 to 10 with 1 to 3
            // sixtieths, or 0.0167 to 0.05. The bounds are a little wider to allow for rounding.
            EXPECT_GE(f.b.to_host(), 0.0166f);
            EXPECT_LE(f.b.to_host(), 0.0501f);
        }
    }
    // Without fire nothing of type 11, whatever the distance.
    {
        ChunkRig rig(true);
        rig.hero_at(at4(101, 100, 10));
        ServicesContext ctx = rig.level.context(1);
        blast_with_chunks(ctx, kBlastSource, at4(100, 100, 10), false);
        EXPECT_TRUE(rig.particles().type11.empty());
        EXPECT_EQ(rig.particles().fills13.size(), 6u);
    }
    // Over many seeds the first four chunks are 354 and the random ones take
    // both 355 and 356.
    std::map<uint16_t, int> first, random;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        ChunkRig rig(true);
        // The odd multiplier spreads the small counter over all 32 bits, so that neighbouring runs
        // do not start from nearly equal seeds.
        rig.level.seed = seed * 2654435761u;
        ServicesContext ctx = rig.level.context(1);
        blast_with_chunks(ctx, kBlastSource, at4(100, 100, 10), false);
        const std::vector<uint64_t> c = rig.chunks();
        ASSERT_EQ(c.size(), 8u);
        for (size_t i = 0; i < 8; ++i) ++(i < 4 ? first : random)[rig.level.table.records[c[i]].class_id];
    }
    // 39 seeds with four fixed chunks each make 156. Any other class among the first four would
    // add a second entry and fail the comparison.
    EXPECT_EQ(first, (std::map<uint16_t, int>{{354, 156}}));
    // The size has to be checked before the two lines below, because operator[] inserts an entry
    // for a class that never came up.
    EXPECT_EQ(random.size(), 2u);
    EXPECT_GT(random[355], 0);
    EXPECT_GT(random[356], 0);
    for (const auto& [load, shells] : {std::pair{0.94f, 5u}, {0.95f, 3u}, {2.0f, 3u}}) {
        ChunkRig rig(true);
        rig.level.game.load_factor = word_of(load);
        ServicesContext ctx = rig.level.context(1);
        blast_with_chunks(ctx, kBlastSource, at4(100, 100, 10), false);
        EXPECT_EQ(rig.of_class(kBlastShellClass).size(), shells) << load;
    }
}

// A table with room for only three mobys: the chunks that find no slot are
// left out with their spawn draws, the rest of the blast goes on.
TEST(BlastWithChunks, AFullTableLeavesChunksOut) {
    for (const uint64_t room : {uint64_t{0}, uint64_t{3}, uint64_t{9}}) {
        ChunkRig rig(true, room);
        const Ps2Vec point = at4(100, 100, 10, 2.0f);
        rig.hero_at(at4(104, 100, 10));
        // The model is given loads of 0 because this rig leaves the level's loads alone, so all
        // five shells are asked for. Of those, none fits with room for 0 or 3, and one does with
        // room for 9.
        const ChunkBlastModel m = chunk_blast_model(point, rig.level.hero.position, true, true, 0.0f, 0.0f,
                                                    rig.level.seed, room);
        ServicesContext ctx = rig.level.context(1);
        blast_with_chunks(ctx, kBlastSource, point, true);
        SCOPED_TRACE(room);
        expect_chunk_blast(rig, m, point, true);
    }
}

TEST(BlastWithChunksDeathTest, ASourcePastTheTableStops) {
    ChunkRig rig(true);
    ServicesContext ctx = rig.level.context(1);
    EXPECT_DEATH(blast_with_chunks(ctx, rig.level.table.size(), at4(100, 100, 10), false), "out of range|index");
}

// ---- The headless run -----------------------------------------------------------

constexpr uint64_t kBlastRunTicks = 1200;

// The level the pinned run starts from, built anew for each run so that nothing carries over
// between the two being compared. The source's place and state are part of what the digests depend
// on.
test::BoltLevel blast_run_level() {
    test::BoltLevel b(2, 300, 0.0f, 4.0f);
    MobyRecord& source = b.level.table.records[1];
    source.class_id = 300;
    source.state = 1;
    source.position = at4(20.0f, 20.0f, test::kBoltFloor + 0.5f, 0.0f);
    return b;
}

// The hero walks past the point while it blows up every 60 ticks with each
// shared record in turn and a variant, the last two under a heavy load.
void blast_run_tick(test::BoltLevel& b, uint64_t t) {
    using namespace explosion_records;
    // The hero moves 0.03 along x per tick and passes the source at x = 20 near tick 667. On the
    // other axis the hero climbs from 4 to almost 20 and drops back every 400 ticks, so the blasts
    // are met at many distances.
    const float x = float(t) * 0.03f;
    b.hero_at(x, 4.0f + float(t % 400) * 0.04f, 0.0f);
    // From tick 960 the loads add up to 1.76, above the heavy bar of 1.7, and the first alone is
    // above 0.95. The later blasts therefore have shorter lives, no glow and no far shells.
    const bool heavy = t >= 960;
    b.level.game.load_factor = word_of(heavy ? 0.96f : 0.3f);
    b.level.game.load_extra = word_of(heavy ? 0.8f : 0.2f);
    ServicesContext ctx = b.context(t + 1);
    // Tick 0 does just the initial pass over the table. It returns early so that no blast and no
    // frame run happens before that pass is done.
    if (t == 0) {
        moby_initial_pass(b.level.holder, ctx);
        return;
    }
    // Blasts fall on ticks 30, 90, 150 and so on, twenty in the whole run. Record, variant and
    // source cycle with periods 5, 8 and 4, so the same combination does not come back within the
    // run. Every fourth blast has no source.
    if (t % 60 == 30) {
        const std::array<ExplosionRecord, 5> records{kCommon, kDamaging, kLarge, kWreck, kCutScene};
        const uint64_t k = t / 60;
        const std::optional<uint64_t> source = k % 4 == 3 ? std::nullopt : std::optional<uint64_t>{1};
        explode_at(ctx, records[k % 5], source, ctx.table[1].position, uint8_t(k % 8));
    }
    // The frame run comes after the blast, so new pieces are already in the table for that tick.
    // Swapping the two would change the digests.
    moby_frame_run(b.level.holder, ctx);
    b.level.rig->log.clear();
}

void blast_run_digest(Digest& d, const test::BoltLevel& b) { test::digest_fields(d, b.level); }

// The run, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the row).
const test::GoldenDigests kBlastGoldens[] = {
    {"BlastRun.Walk", 1200, 0x0c82a93b14c54330,
     {0xab930e27cc120194, 0xf0864c11dea306a2, 0xc927998c6588488f, 0x686cb0fdf1e1abff, 0x5a2c53783b234272,
      0x5a6099c31c1ff7cf, 0xbe4f4ac6e8c0ca57, 0xef622db0ae486df2, 0x247f2342311d98ff, 0x4c2bb9415d17206a,
      0xc30ee7b5f1a79069, 0x45dc24e13678ef13, 0x2f7e1329d46a4d26, 0xc32e4d79756d0308, 0xd45251654e0fa511,
      0x78b5df7979d1e6d9, 0x823df8d61473581d, 0xe92ccec6a8dbc452, 0xbbf7586e7a91e630, 0x3442f70ea493687f,
      0xcce846b6ab082fbd}},
};

TEST(BlastRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(blast_run_level, blast_run_tick, blast_run_digest, kBlastRunTicks);
    // Comparing two fresh runs first separates the causes of a failure: if they differ, the run is
    // not deterministic; if they agree and the pinned row does not match, the behaviour has
    // changed.
    EXPECT_TRUE(test::same_digests(
        first, test::run_headless(blast_run_level, blast_run_tick, blast_run_digest, kBlastRunTicks)));
    EXPECT_TRUE(test::matches_golden(kBlastGoldens, "BlastRun.Walk", first));
}

// What the run leaves: shells, debris and glows in the table (their own
// updates are not built: they stay), the shakes queued.
TEST(BlastRun, TheBlastsLeaveTheirPieces) {
    test::BoltLevel b = blast_run_level();
    // 400 ticks hold seven blasts, at ticks 30 to 390, all under the light load. Each can queue
    // one shake at most, and six are expected in total.
    for (uint64_t t = 0; t < 400; ++t) blast_run_tick(b, t);
    std::map<uint16_t, int> classes;
    for (const MobyRecord& m : b.level.table.records)
        if (m.state < moby_state::kRemovedStatic) ++classes[m.class_id];
    EXPECT_GT(classes[kBlastShellClass], 4);
    EXPECT_GT(classes[kExplosionDebrisClass], 60);
    EXPECT_GT(classes[639], 2);
    EXPECT_EQ(b.level.game.shake_requests.size(), 6u);
}

}  // namespace
}  // namespace qz::game
