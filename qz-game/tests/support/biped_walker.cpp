/*
 * Makes a two-legged class by encoding it to bytes and parsing it back, then stands one moby of it
 * on a plain level over ground given by a height function. The constructor installs the class
 * before it fills the moby and its walker record, and resets the walker last. From then on a tick
 * solves the walker, rebuilds the matrix from the heading and advances the animation. The digest
 * condenses the resulting state so that two runs can be compared.
 */
#include "qz-game/tests/support/biped_walker.hpp"

#include <bit>
#include <cmath>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game::test {

namespace {

using formats::test::f;

constexpr int kFrames = 9;     // frames 0..8, one per 16 sixteenths: a span of 8 frames
// The class is modelled in units of 1/32 (the moby's scale is 32 / 1024).
constexpr int16_t kReach = 4;  // how far a foot slides from the middle, in class units
constexpr int16_t kFootY = 8;

// Foot joint j's x translation at frame k: legs 0 (joints 1, 2) and 1
// (joints 3, 4) half a cycle apart; a foot slides back over the first half of
// its cycle and swings forward over the second.
int16_t foot_x(int joint, int k) {
    // The cycle is 8 frames, so frame 8 falls back to phase 0 and the loop closes. Joint 1 runs 4,
    // 0, -4, 0, 4 at frames 0, 2, 4, 6, 8; joint 3 is 4 frames ahead and starts at -4.
    const int phase = (k + (joint >= 3 ? kFrames / 2 : 0)) % (kFrames - 1);
    const int half = (kFrames - 1) / 2;
    return static_cast<int16_t>(phase <= half ? kReach - 2 * kReach * phase / half
                                              : -kReach + 2 * kReach * (phase - half) / half);
}

formats::MobyBindPose biped_class_data() {
    formats::test::ClassSpec spec;
    spec.joint_count = 7;
    for (int j = 0; j < 7; ++j) spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    spec.common.push_back({});
    // Rest places of joints 1 to 6: each foot's second joint lies 3 units ahead of its first, and
    // the body joints sit 32 units up, one world unit.
    const std::array<std::array<float, 3>, 6> rest = {{{0, kFootY, 0}, {3, kFootY, 0}, {0, -kFootY, 0},
                                                        {3, -kFootY, 0}, {0, 0, 32}, {6, 0, 32}}};
    for (const auto& r : rest) spec.common.push_back({r[0], r[1], r[2], formats::test::parent_word(0)});
    const auto frame = [](int k, bool moving) {
        formats::test::FrameSpec fr;
        fr.word4 = static_cast<uint16_t>(16 * k);
        fr.quats.assign(7, {0, 0, 0, 0x7fff});
        // The 3 added for joints 2 and 4 keeps the rest distance within a foot, so both its joints
        // slide together. The standing sequence carries no translations.
        if (moving)
            for (int j = 1; j <= 4; ++j)
                fr.translations.push_back({static_cast<int16_t>(foot_x(j, k) + (j % 2 == 0 ? 3 : 0)),
                                           static_cast<int16_t>(j <= 2 ? kFootY : -kFootY), 0,
                                           static_cast<int16_t>(j)});
        return fr;
    };
    // Sequence 0 stands; 1..13 are the gait sequences of slots 0..12.
    for (int s = 0; s < 14; ++s) {
        formats::test::SequenceSpec sequence;
        for (int k = 0; k < kFrames; ++k) sequence.frames.push_back(frame(k, s != 0));
        spec.sequences.push_back(sequence);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    if (!cls.ok()) return {};
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!parsed.ok()) return {};
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

CollisionResult hit_at(float x, float y, float z, const std::array<float, 3>& n) {
    CollisionResult r;
    r.kind = kHitLevel;
    r.point = {f(x), f(y), f(z), {}};
    r.normal = {f(n[0]), f(n[1]), f(n[2]), {}};
    return r;
}

}  // namespace

// The height is read at the start's x and the hit keeps the start's x and y, so the answer fits a
// vertical probe: at x = 6, from z 2 down to 0, it hits at 1.3. A segment that starts below the
// ground misses, even going up.
CollisionResult GroundCollision::segment(ServicesContext&, const Ps2Vec& from, const Ps2Vec& to, uint64_t) {
    calls.push_back({'s', {from.x.to_host(), from.y.to_host(), from.z.to_host(), to.z.to_host()}, 0.0f});
    const float x = from.x.to_host(), y = from.y.to_host();
    const float g = ground(x);
    if (from.z.to_host() >= g && to.z.to_host() <= g) return hit_at(x, y, g, normal);
    return {};
}

// `a` and `b` are logged but play no part in the test; only the base height counts. The push-out
// is the corrected place, not a distance: a base at x = 6, z = 1 gets z 1.3. A base exactly on the
// ground touches nothing.
CollisionResult GroundCollision::capsule(ServicesContext&, const Ps2Vec& base, float a, float b, uint64_t) {
    calls.push_back({'c', {base.x.to_host(), base.y.to_host(), base.z.to_host(), a}, b});
    const float x = base.x.to_host(), y = base.y.to_host(), z = base.z.to_host();
    const float g = ground(x);
    if (z >= g) return {};
    CollisionResult r = hit_at(x, y, g, normal);
    r.has_push_out = 1;
    r.push_out = {f(x), f(y), f(g), {}};
    return r;
}

GaitFields biped_gait(uint32_t s) {
    GaitFields g;
    g.sequence = static_cast<uint8_t>(kBipedGaitBase + s);
    g.stride = s == 7 ? 2.0f : 0.9f;
    g.natural_speed = 0.05f;  // replaced by the span rule: the sequences have keys
    g.entry_frame = 1;
    g.body_starts = {2.0f, 6.0f};
    g.durations01 = {4.0f, 4.0f};
    g.durations23 = {4.0f, 4.0f};
    g.foot_a = {0.0f, 4.0f, 4.0f, 0.0f};  // leg 1's window wraps past the cycle's end
    g.foot_b = {0.5f, 4.5f, 4.5f, 0.5f};
    return g;
}

// Without records, no gait entries or debris entry are added, but the class, the moby and the
// walker record are set up the same.
BipedLevel::BipedLevel(bool with_records) {
    level.classes->data[kBipedClass] = biped_class_data();
    level.game.class_joints[kBipedClass] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}};
    // Joint ids 0..3 name the twist joints 1..4.
    level.game.class_map_c[kBipedClass] = {1, 2, 3, 4};
    if (with_records) {
        for (uint32_t s : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 12u})
            level.game.gait_table[{static_cast<int16_t>(kBipedClass), static_cast<uint8_t>(kBipedGaitBase + s)}] =
                gait_record_make(biped_gait(s));
        DebrisRecord debris;
        DebrisPrimitive capsule;
        capsule.kind = 3;
        capsule.index = std::bit_cast<uint32_t>(38.0f);  // 1.1875 world units long
        capsule.offset = {0.0f, 0.0f, 0.0f, 11.0f};       // at the body's feet, radius 0.34
        debris.primitives.push_back(capsule);
        debris.joint_count = 7;
        level.game.debris_table = std::make_shared<const std::map<uint16_t, DebrisRecord>>(
            std::map<uint16_t, DebrisRecord>{{kBipedClass, debris}});
    }

    MobyRecord& m = moby();
    m.class_id = kBipedClass;
    m.state = 1;
    m.scale = f(32.0f);
    m.position = {f(0.0f), f(0.0f), f(1.0f), f(1.0f)};
    m.rotation = {};
    face_rows();
    m.anim = {};
    m.anim.speed = formats::ps2::kOne;
    // The block ends with the walker record's last byte; the digest relies on this when it takes
    // everything from the offset to the end.
    m.pvars.assign(kLegWalkerOffset + kLegWalkerSize, 0);

    ServicesContext ctx = context();
    const uint64_t w = kLegWalkerOffset;
    for (uint32_t s = 0; s < kGaitSlots; ++s)
        pvar_write_u8(ctx.table, kBipedSlot, w + walker::kGaitSequences + 4 * s,
                      static_cast<uint8_t>(kBipedGaitBase + s));
    pvar_write_u8(ctx.table, kBipedSlot, w + walker::kStandSequence, 0);
    pvar_write_u8(ctx.table, kBipedSlot, w + walker::kBodyJoint0, 4);
    pvar_write_u8(ctx.table, kBipedSlot, w + walker::kBodyJoint1, 5);
    for (uint32_t leg = 0; leg < 2; ++leg) {
        const uint64_t l = w + leg_offset(leg);
        pvar_write_u8(ctx.table, kBipedSlot, l + walker::kJointA, static_cast<uint8_t>(2 * leg));
        pvar_write_u8(ctx.table, kBipedSlot, l + walker::kJointB, static_cast<uint8_t>(2 * leg + 1));
        // These are joint ids, not joints: through the class map above, leg 0's ids 0 and 1 stand
        // for joints 1 and 2, leg 1's ids 2 and 3 for joints 3 and 4.
        pvar_write_u8(ctx.table, kBipedSlot, l + walker::kLowerJoint, static_cast<uint8_t>(2 * leg));
        pvar_write_u8(ctx.table, kBipedSlot, l + walker::kUpperJoint, static_cast<uint8_t>(2 * leg + 1));
        pvar_write_f32(ctx.table, kBipedSlot, l + walker::kTwistMin, f(-0.6f));
        pvar_write_f32(ctx.table, kBipedSlot, l + walker::kTwistMax, f(0.6f));
    }
    pvar_write_f32(ctx.table, kBipedSlot, w + walker::kSpeedStep, f(0.004f));
    pvar_write_f32(ctx.table, kBipedSlot, w + walker::kTurnGain, f(0.01f));
    pvar_write_f32(ctx.table, kBipedSlot, w + walker::kTurnDamping, f(0.2f));
    pvar_write_f32(ctx.table, kBipedSlot, w + walker::kTurnLimit, f(0.05f));
    pvar_write_f32(ctx.table, kBipedSlot, w + walker::kGravity, f(0.01f));
    pvar_write_f32(ctx.table, kBipedSlot, w + walker::kStepHeight, f(0.36f));
    leg_walker_reset(ctx, kBipedSlot, w);
}

// Only the heading goes in: at a quarter turn the first row is (0, 1, 0) and the second (-1, 0,
// 0), up to rounding. Call it after each change of `rotation.z`, or the rows keep the old heading.
void BipedLevel::face_rows() {
    MobyRecord& m = moby();
    const float h = m.rotation.z.to_host();
    const float c = host::cos_f32(h), s = host::sin_f32(h);
    m.matrix = {f(c), f(s), f(0), f(0), f(-s), f(c), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(0)};
}

uint32_t BipedLevel::tick_toward(float x, float y) {
    ServicesContext ctx = context();
    const MobyRecord& m = moby();
    const float dx = x - m.position.x.to_host(), dy = y - m.position.y.to_host();
    const float heading = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    // Compared squared, so 0.25 means half a unit. Within that range the present heading is passed
    // in place of the target's direction, so the biped is asked to stop without turning toward it.
    const bool near = dx * dx + dy * dy < 0.25f;
    const float speed = near ? 0.0f : 0.06666667f;
    const uint32_t status = leg_walker_solve(ctx, kBipedSlot, kLegWalkerOffset, speed,
                                             near ? m.rotation.z.to_host() : heading, 0.0055555557f, ground);
    face_rows();
    moby_anim_advance(ctx, kBipedSlot);
    ++frame;
    return status;
}

// State outside the walker's record and the fields listed is not covered: runs that differ only in
// the matrix, for instance, give the same digest.
uint64_t BipedLevel::digest() {
    const MobyRecord& m = moby();
    Digest d;
    const std::vector<uint8_t> record(m.pvars.begin() + kLegWalkerOffset, m.pvars.end());
    d.add(record, m.position, m.rotation, m.anim.current_sequence, m.anim.target_sequence, m.anim.current_frame,
          m.anim.next_frame, m.anim.phase, m.anim.speed, m.manipulator_keys);
    for (const JointManipulator& j : m.manipulators) d.add(j.rotation, j.joint);
    return d.finish();
}

}  // namespace qz::game::test
