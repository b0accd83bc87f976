/*
 * Decodes gait records, combines them with the key times of an animation sequence into views, and
 * reads from those which feet are in contact at a given frame. The same views give the start frame
 * and blend when a gait begins. The walker's state, such as mode, contacts, speed and joint
 * positions, lives in the moby's private variables at base `w` and is shared by all the walker
 * functions. leg_walker_init or leg_walker_reset fills it, and both first capture the joints and
 * install the leg manipulators, whose rotations are set back to zero whenever a gait starts.
 */
#include "qz-game/src/moby_update/creature/legs/leg_walker.hpp"

#include <cmath>
#include <cstring>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/legs/walker_access.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"

namespace qz::game {

using namespace walker_access;

// ---- Gait records ------------------------------------------------------------

namespace {

// Writes the low byte first, whatever the byte order of the host; word() reads it back the same
// way.
void put(std::vector<uint8_t>& b, uint32_t word) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(word >> (8 * i)));
}
void put(std::vector<uint8_t>& b, float v) { put(b, std::bit_cast<uint32_t>(v)); }

// Word i of a record whose length was checked.
uint32_t word(const std::vector<uint8_t>& b, uint64_t i) {
    const uint8_t* p = b.data() + 4 * i;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
float real(const std::vector<uint8_t>& b, uint64_t i) { return std::bit_cast<float>(word(b, i)); }

}  // namespace

// The order of these calls is the record format: 20 words, at the indices that gait_record_fields
// reads. Moving one call shifts each field after it.
GaitRecord gait_record_make(const GaitFields& g) {
    GaitRecord r;
    put(r.bytes, uint32_t{g.sequence});
    put(r.bytes, g.stride);
    put(r.bytes, g.natural_speed);
    for (uint32_t u : g.unused) put(r.bytes, u);
    put(r.bytes, static_cast<uint32_t>(g.entry_frame));
    for (float v : g.body_starts) put(r.bytes, v);
    for (float v : g.durations01) put(r.bytes, v);
    for (float v : g.foot_b) put(r.bytes, v);
    for (float v : g.durations23) put(r.bytes, v);
    for (float v : g.foot_a) put(r.bytes, v);
    return r;
}

// The inverse of gait_record_make. Only the low byte of word 0 is kept as the sequence, and bytes
// after the last field are ignored.
GaitFields gait_record_fields(const GaitRecord& r) {
    // The fields are read in order: a short record stops at its first
    // missing byte.
    if (r.bytes.size() < kGaitRecordSize) (void)at(r.bytes, r.bytes.size());
    GaitFields g;
    g.sequence = static_cast<uint8_t>(word(r.bytes, 0));
    g.stride = real(r.bytes, 1);
    g.natural_speed = real(r.bytes, 2);
    g.unused = {word(r.bytes, 3), word(r.bytes, 4)};
    g.entry_frame = static_cast<int32_t>(word(r.bytes, 5));
    g.body_starts = {real(r.bytes, 6), real(r.bytes, 7)};
    g.durations01 = {real(r.bytes, 8), real(r.bytes, 9)};
    for (uint64_t i = 0; i < 4; ++i) g.foot_b[i] = real(r.bytes, 10 + i);
    g.durations23 = {real(r.bytes, 14), real(r.bytes, 15)};
    for (uint64_t i = 0; i < 4; ++i) g.foot_a[i] = real(r.bytes, 16 + i);
    return g;
}

// ---- Host helpers ------------------------------------------------------------

namespace {
using host::kPi;
using host::kTwoPi;
}  // namespace

// Brings an angle into [-pi, pi) by at most one turn, so the input must lie within [-3 pi, 3 pi):
// 4 becomes about -2.28, but 10 becomes 3.72 and is still outside. NaN stays NaN. Subtracting pi
// twice rounds differently from subtracting two pi once.
float walker_wrap(float x) {
    if (x >= kPi || std::isnan(x)) return (x - kPi) - kPi;
    if (x < -kPi) return (x + kPi) + kPi;
    return x;
}

// The shorter way round between two headings: 3 and -3 differ by 6, which folds to about 0.28. The
// headings must be no more than one turn apart, or the result turns negative and passes any "small
// error" test.
float walker_folded_error(float a, float b) {
    const float e = std::fabs(a - b);
    return e >= kPi ? kTwoPi - e : e;
}

// Cuts toward zero and clamps values that an int32_t can't hold, such as a blend length divided by
// a speed of zero, where a plain cast would be undefined.
int32_t walker_trunc(float x) { return saturating_cast<int32_t>(x); }

// The remainder takes the sign of `a`, so callers that may pass a negative frame add a whole cycle
// first. `n` must not be 0; the callers here use frame 0 for an empty cycle.
int32_t walker_mod(int32_t a, int32_t n) {
    if (n == -1) return 0;  // the remainder of i32::MIN by -1 is 0, without the overflow of the division
    return a % n;
}

// ---- Collision ------------------------------------------------------------------

namespace {

// Passes the walker's two queries to the collision services and holds no state. The segment query
// drops the slot it is given, while the capsule query hands it on.
class ServicesWalkerCollision final : public LegWalkerCollision {
public:
    CollisionResult segment(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to, uint64_t) override {
        return collision_segment_query(ctx, from, to, 2, 0, 0);
    }
    CollisionResult capsule(ServicesContext& ctx, const Ps2Vec& base, float a, float b, uint64_t slot) override {
        const CollisionWorld& world = ctx.collision_world != nullptr ? *ctx.collision_world : default_collision_world();
        // This must stay a named local: the query works on what get() returns, so the context has
        // to live until the call ends.
        const MobyTableQueryContext mobys(ctx.table, ctx.classes, ctx.game);
        return collision_query_capsule(world.level, mobys.get(), base, Ps2Float::from_host(a),
                                       Ps2Float::from_host(b), 4, 1, slot);
    }
};

}  // namespace

// One shared instance for all walkers, which works because the class has no fields. The reference
// stays valid until the program ends.
LegWalkerCollision& leg_walker_collision_services() {
    static ServicesWalkerCollision services;
    return services;
}

// ---- Views and contacts -----------------------------------------------------

namespace {

// Key times are stored in sixteenths of a frame: 40 is frame 2.5.
float key_time(const formats::MobyFrame& f) { return static_cast<float>(anim_frame_time(f)) / 16.0f; }

uint8_t view_sequence(const GaitView& g) { return saturating_cast<uint8_t>(g[19]); }

// Each slot takes four bytes, of which only the first is read as the sequence number.
uint8_t gait_sequence(const MobyArray& t, uint64_t slot, uint64_t w, uint32_t s) {
    return rb(t, slot, w + walker::kGaitSequences + 4 * uint64_t{s});
}

}  // namespace

namespace {

// The view of one gait sequence of the moby's class; `cls` is its class data
// (none without).
GaitView gait_view(const ServicesContext& ctx, const MobyRecord& m, uint8_t sequence,
                   const formats::MobyBindPose* cls) {
    GaitView v{};
    // Without a record the view is all zeros apart from its sequence. Its cycle and natural speed
    // are then 0, which is why users of a view test the cycle before taking a remainder by it.
    const auto hit = ctx.game.gait_table.find({static_cast<int16_t>(m.class_id), sequence});
    if (hit == ctx.game.gait_table.end()) {
        v[19] = static_cast<float>(sequence);
        return v;
    }
    const GaitFields g = gait_record_fields(hit->second);
    float first = 0.0f, last = 0.0f;
    if (cls != nullptr) {
        const formats::MobySequence* q = cls->sequence(g.sequence);
        if (q != nullptr && !q->frames.empty()) {
            first = key_time(q->frames.front());
            last = key_time(q->frames.back());
        }
    }
    // Zero when there is no class data, no such sequence or just one key. The durations and
    // natural speed from the record then stand; otherwise they are recomputed below from the real
    // key times.
    const float span = last - first;
    v[0] = g.body_starts[0];
    v[1] = g.body_starts[1];
    for (size_t i = 0; i < 4; ++i) v[2 + i] = g.foot_b[i];
    for (size_t i = 0; i < 4; ++i) v[6 + i] = g.foot_a[i];
    v[10] = g.durations01[0];
    v[11] = g.durations01[1];
    v[12] = g.durations23[0];
    v[13] = g.durations23[1];
    v[14] = g.stride;
    v[15] = g.natural_speed;
    v[16] = first;
    v[17] = span;
    v[18] = static_cast<float>(g.entry_frame);
    v[19] = static_cast<float>(g.sequence);
    if (span != 0.0f) {
        // A window may run over the end of the cycle, in which case its end is smaller than its
        // start. From 28 to 4 in a cycle of 30 this gives 4 - 28 + 30 = 6 frames.
        const auto duration = [&](size_t start, size_t end) {
            float d = v[end] - v[start];
            if (v[end] < v[start]) d = d + span;
            return d;
        };
        v[10] = duration(2, 4);
        v[11] = duration(3, 5);
        v[12] = duration(6, 8);
        v[13] = duration(7, 9);
        // Natural speed is the stride divided by twice the span in scaled time: a stride of 2, a
        // span of 20 and a factor of 0.5 give 2 / 20 = 0.1. The product uses the console
        // multiplication, so replacing it with a host one may change the last bits.
        const Ps2Float cycle = ps2_mul(Ps2Float::from_host(2.0f * span), ctx.game.frame_time_factor);
        v[15] = g.stride / cycle.to_host();
    }
    return v;
}

}  // namespace

GaitView leg_walker_gait(const ServicesContext& ctx, uint64_t slot, uint64_t w, uint32_t s) {
    const MobyRecord& m = ctx.table[slot];
    return gait_view(ctx, m, gait_sequence(ctx.table, slot, w, s), ctx.classes.class_data(m.class_id));
}

// Both ends belong to the window. A window from 28 to 4 wraps and holds 29 and 2 but not 10.
bool walker_window_holds(float start, float end, float f) {
    if (end < start) return f >= start || f <= end;
    return start <= f && f <= end;
}

// Bits 1 and 2 stand for the two windows of leg 0, bits 4 and 8 for those of leg 1. Only when none
// holds are 16 and 32 considered, one per body start, each set when the frame lies outside the
// one-frame span from that start: with g[0] = 12, frame 12.5 leaves bit 16 clear and frame 14 sets
// it.
uint8_t gait_view_contacts(const GaitView& g, float f) {
    uint8_t c = 0;
    if (walker_window_holds(g[6], g[8], f)) c |= 1;
    if (walker_window_holds(g[2], g[4], f)) c |= 2;
    if (walker_window_holds(g[7], g[9], f)) c |= 4;
    if (walker_window_holds(g[3], g[5], f)) c |= 8;
    if (c == 0) {
        if (f < g[0] || f > g[0] + 1.0f) c |= 16;
        if (f < g[1] || f > g[1] + 1.0f) c |= 32;
    }
    return c;
}

GaitViews leg_walker_gaits(const ServicesContext& ctx, uint64_t slot, uint64_t w) {
    // One look-up of the moby, its class data and its slots' sequences for all 13 views.
    // A record too short for the last slot takes the slots one by one, to stop
    // at the first missing one.
    GaitViews views{};
    const MobyRecord& m = ctx.table[slot];
    const uint64_t first = w + walker::kGaitSequences, last = first + 4 * uint64_t{kGaitSlots - 1};
    // The first two tests catch a wrapped sum for a huge `w`. Once all three pass, every slot
    // offset is below the size, which the direct indexing further down relies on.
    if (first < w || last < first || last >= m.pvars.size()) {
        for (uint32_t s = 0; s < kGaitSlots; ++s) views[s] = leg_walker_gait(ctx, slot, w, s);
        return views;
    }
    const formats::MobyBindPose* const cls = ctx.classes.class_data(m.class_id);
    for (uint32_t s = 0; s < kGaitSlots; ++s) views[s] = gait_view(ctx, m, m.pvars[first + 4 * uint64_t{s}], cls);
    return views;
}

uint8_t gait_views_contacts(const ServicesContext& ctx, uint64_t slot, uint64_t w, const GaitViews& views, float f) {
    const uint8_t current = ctx.table[slot].anim.current_sequence;
    const GaitView* found = nullptr;
    // The loop has no early exit, so if several slots play the current sequence the last one
    // counts. If none does, as with a sequence outside the gait slots, the stored contacts are
    // kept.
    for (const GaitView& g : views)
        if (view_sequence(g) == current) found = &g;
    if (found == nullptr) return rb(ctx.table, slot, w + walker::kContacts);
    return gait_view_contacts(*found, f);
}

uint8_t leg_walker_contacts(const ServicesContext& ctx, uint64_t slot, uint64_t w, float f) {
    return gait_views_contacts(ctx, slot, w, leg_walker_gaits(ctx, slot, w), f);
}

// Finds the first key later than the frame and returns it or the one before, whichever is nearer;
// a tie goes to the later key. With keys at frames 0, 2 and 4, frame 0.5 gives key 0 and frame 1
// gives key 1. A frame at or past the last key gives kNone, not the last key. The keys must be in
// rising time order.
uint32_t anim_key_nearest(const ServicesContext& ctx, uint64_t slot, uint8_t sequence, float frame) {
    constexpr uint32_t kNone = 0xffffffffu;
    const formats::MobyBindPose* cls = ctx.classes.class_data(ctx.table[slot].class_id);
    if (cls == nullptr) return kNone;
    const formats::MobySequence* q = cls->sequence(sequence);
    if (q == nullptr || q->frames.empty()) return kNone;
    const int32_t t = wrapping_cast<int16_t>(saturating_cast<int32_t>(frame * 16.0f));
    for (uint32_t k = 0; k < q->frames.size(); ++k) {
        const int32_t tk = anim_frame_time(q->frames[k]);
        if (tk <= t) continue;
        if (k == 0) return 0;
        const int32_t before = anim_frame_time(at(q->frames, k - 1));
        return t - before < tk - t ? k - 1 : k;
    }
    return kNone;
}

float leg_walker_frame(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const formats::MobyBindPose* cls = ctx.classes.class_data(m.class_id);
    // In the snapshot state the sequence being entered is `target_sequence`, so its first key time
    // is added to `next_frame` to get a frame on the same scale as the contact windows.
    if (m.anim.current_sequence == formats::kSnapshotSequence) {
        float f = static_cast<float>(m.anim.next_frame);
        if (cls != nullptr) {
            const formats::MobySequence* q = cls->sequence(m.anim.target_sequence);
            if (q != nullptr && !q->frames.empty()) f = f + key_time(q->frames.front());
        }
        return f;
    }
    return cls != nullptr ? anim_frame_of(*cls, m.anim) : 0.0f;
}

// ---- Manipulators --------------------------------------------------------------

void moby_set_joint_axis_rotation(ServicesContext& ctx, uint64_t slot, uint64_t offset, float theta, uint32_t axis) {
    // The manipulator takes 64 bytes, so the private variables are grown to hold it before the
    // quaternion is written at +16.
    pvar_extend(ctx.table, slot, strict_add(offset, uint64_t{64}));
    const float k = 2.0f * host::cos_f32(theta);
    const float h = host::sqrt_f32(std::fabs(k) + 2.0f);
    float component, w;
    if (k >= 0.0f) {
        component = -host::sin_f32(theta) / h;
        w = h / 2.0f;
    } else {
        component = h / 2.0f;
        w = -host::sin_f32(theta) / h;
    }
    std::array<float, 4> q{0.0f, 0.0f, 0.0f, w};
    at(q, axis) = component;
    for (uint64_t i = 0; i < 4; ++i) wf(ctx.table, slot, offset + 16 + 4 * i, q[i]);
    joint_manip_find(ctx, slot, slot, offset);
}

// Stores a ready quaternion, fourth word w, at the same place and in the same order of steps as
// moby_set_joint_axis_rotation.
void joint_manip_store(ServicesContext& ctx, uint64_t slot, uint64_t offset, const std::array<float, 4>& q) {
    pvar_extend(ctx.table, slot, strict_add(offset, uint64_t{64}));
    for (uint64_t i = 0; i < 4; ++i) wf(ctx.table, slot, offset + 16 + 4 * i, q[i]);
    joint_manip_find(ctx, slot, slot, offset);
}

namespace {

// A nonzero byte at +1 marks a manipulator as installed; leg_walker_capture_rig and
// creature_release_joints both depend on it.
bool installed(const MobyArray& t, uint64_t slot, uint64_t manip) { return rb(t, slot, manip + 1) != 0; }

// The heading of the pose's second vector in the horizontal plane, or 0 if it has no horizontal
// part.
float pose_heading(const Ps2Mat4& pose) {
    const float y = pose[1].y.to_host(), x = pose[1].x.to_host();
    if (y == 0.0f && x == 0.0f) return 0.0f;
    return host::atan2_f32(y, x);
}

}  // namespace

// Sets the leg joints back to no rotation but leaves the manipulators installed. The stored angles
// are cleared together with them, even where nothing is installed, so that angles and joints agree
// when the new gait takes over.
void creature_release_joints(ServicesContext& ctx, uint64_t slot, uint64_t w) {
    for (uint32_t leg = 0; leg < 2; ++leg) {
        const uint64_t l = w + leg_offset(leg);
        if (installed(ctx.table, slot, l + walker::kUpperManip))
            moby_set_joint_axis_rotation(ctx, slot, l + walker::kUpperManip, 0.0f, 2);
        if (installed(ctx.table, slot, l + walker::kLowerManip))
            moby_set_joint_axis_rotation(ctx, slot, l + walker::kLowerManip, 0.0f, 2);
        wf(ctx.table, slot, l + walker::kUpper, 0.0f);
        wf(ctx.table, slot, l + walker::kLower, 0.0f);
    }
}

// `phase` places the start within the contact window of `leg`, and `blend` is a share of that
// window, shortened at higher speed. For a window of 12 from frame 6, a phase of 0.125 and a blend
// of 0.25, the start is trunc(7.5) = 7 and the blend 3 frames at natural speed, 1 at twice that.
// The contact bits are left to the caller.
void leg_walker_start_gait(ServicesContext& ctx, uint64_t slot, uint64_t w, uint32_t s, uint32_t leg, float phase,
                           float blend, float speed, uint8_t mode) {
    const GaitView g = leg_walker_gait(ctx, slot, w, s);
    const float d = at(g, 12 + leg);
    const int32_t blend_frames = walker_trunc(blend * d / (speed / g[15]));
    const int32_t n = walker_trunc(g[17]);
    float start = 0.0f;
    if (n != 0) start = static_cast<float>(walker_mod(walker_trunc(phase * d + at(g, 6 + leg) - g[16]), n));
    const uint8_t sequence = view_sequence(g);
    moby_play_anim(ctx, slot, sequence, wrapping_cast<int32_t>(anim_key_nearest(ctx, slot, sequence, start)),
                   blend_frames);
    creature_release_joints(ctx, slot, w);
    wb(ctx.table, slot, w + walker::kMode, mode);
}

void leg_walker_set_mode(uint64_t slot, uint64_t w, MobyArray& table, uint8_t mode) {
    wb(table, slot, w + walker::kMode, mode);
}

uint16_t pvar_read_u16_e(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return pvar_read_u16(table, slot, offset);
}

namespace {

// The position in this list is the reference number under which the joint's world position is
// stored. The gait step probes from references 1 and 3, joint B of leg 0 and leg 1, so the order
// must not change.
constexpr std::array<uint64_t, 6> kTrackedJointBytes = {walker::kLeg0 + walker::kJointA, walker::kLeg0 + walker::kJointB,
                                                        walker::kLeg1 + walker::kJointA, walker::kLeg1 + walker::kJointB,
                                                        walker::kBodyJoint0,            walker::kBodyJoint1};

}  // namespace

// Stores the six joint positions as consecutive 16-byte vectors from `w` on, then prepares both
// legs. Manipulators are installed only where the mark is missing, so calling this again on a
// running walker does not install them twice.
void leg_walker_capture_rig(ServicesContext& ctx, uint64_t slot, uint64_t w) {
    for (uint64_t k = 0; k < 6; ++k) {
        const HostVec4 p = moby_joint_world(ctx, slot, rb(ctx.table, slot, w + kTrackedJointBytes[k]));
        wv(ctx.table, slot, w + 16 * k, p);
    }
    for (uint32_t leg = 0; leg < 2; ++leg) {
        const uint64_t l = w + leg_offset(leg);
        const Ps2Mat4 pose = moby_class_joint_pose(ctx, slot, rb(ctx.table, slot, l + walker::kJointA), nullptr);
        wf(ctx.table, slot, l + walker::kUpper, 0.0f);
        wf(ctx.table, slot, l + walker::kLower, 0.0f);
        wf(ctx.table, slot, l + walker::kLegHeading, pose_heading(pose));
        if (!installed(ctx.table, slot, l + walker::kUpperManip))
            joint_manip_install(ctx, slot, rb(ctx.table, slot, l + walker::kUpperJoint), slot, l + walker::kUpperManip);
        if (!installed(ctx.table, slot, l + walker::kLowerManip))
            joint_manip_install(ctx, slot, rb(ctx.table, slot, l + walker::kLowerJoint), slot, l + walker::kLowerManip);
    }
}

// Takes over from whatever animation is playing: if its target is one of the gait slots, speed and
// mode follow from it, otherwise the walker stands still. Unlike leg_walker_reset it leaves the
// flags alone.
void leg_walker_init(ServicesContext& ctx, uint64_t slot, uint64_t w) {
    leg_walker_capture_rig(ctx, slot, w);
    const float frame = leg_walker_frame(ctx, slot);
    MobyArray& t = ctx.table;
    // Both feet down is the fallback. It has to be written before leg_walker_contacts runs below,
    // since that returns the stored byte when no slot plays the current sequence.
    wb(t, slot, w + walker::kContacts, 5);
    wf(t, slot, w + walker::kSpeed, 0.0f);
    wb(t, slot, w + walker::kMode, 0);
    for (uint32_t s = 0; s < kGaitSlots; ++s) {
        const GaitView g = leg_walker_gait(ctx, slot, w, s);
        const formats::MobyAnimState& a = t[slot].anim;
        if (view_sequence(g) != a.target_sequence) continue;
        // The playing rate times the natural speed: a rate of 0.5 on a gait of 0.2 gives 0.1. The
        // absolute value covers animations played backwards. With several matching slots the last
        // one sets both speed and mode.
        wf(t, slot, w + walker::kSpeed, std::fabs(a.speed.to_host() * g[15]));
        wb(t, slot, w + walker::kMode, kGaitSlotMode[s]);
    }
    wb(t, slot, w + walker::kContacts, leg_walker_contacts(ctx, slot, w, frame));
    pvar_write_u16(t, slot, w + walker::kMoveRequests, 0);
    for (uint64_t f : {walker::kTargetPitch, walker::kPitchRate, walker::kTurnRate, walker::kBodyLift,
                       walker::kFallVelocity, walker::kAheadHeight})
        wf(t, slot, w + f, 0.0f);
}

// Starts afresh whatever animation is playing: standing, both feet down, no speed and all flags
// cleared.
void leg_walker_reset(ServicesContext& ctx, uint64_t slot, uint64_t w) {
    leg_walker_capture_rig(ctx, slot, w);
    MobyArray& t = ctx.table;
    pvar_write_u16(t, slot, w + walker::kFlags, 0);
    wb(t, slot, w + walker::kMode, 0);
    for (uint64_t f : {walker::kTargetPitch, walker::kPitchRate, walker::kSpeed, walker::kTurnRate,
                       walker::kBodyLift, walker::kFallVelocity, walker::kAheadHeight})
        wf(t, slot, w + f, 0.0f);
    pvar_write_u16(t, slot, w + walker::kMoveRequests, 0);
    wb(t, slot, w + walker::kContacts, 5);
}

}  // namespace qz::game
