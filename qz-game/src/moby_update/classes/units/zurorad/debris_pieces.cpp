// The loose pieces of level 8 (see debris_pieces.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/debris_pieces.hpp"

#include <array>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dpp = debris_piece_pvar;
using host_words::f;
using host_words::h;

// The signed reading matters for the joint and the life: a stored negative number has to compare
// as 0 or less, not as a huge count.
int32_t debris_piece_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

float debris_piece_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }

HostVec4 debris_piece_velocity(const MobyArray& t, uint64_t slot) {
    const Ps2Vec v = pvar_read_vec4(t, slot, dpp::kVelocity);
    return {h(v.x), h(v.y), h(v.z), h(v.w)};
}

// The fourth lane is written back too, since the move in zurorad_debris_piece_update adds all four
// lanes to the position.
void debris_piece_store_velocity(MobyArray& t, uint64_t slot, const HostVec4& v) {
    pvar_write_vec4(t, slot, dpp::kVelocity, {f(v[0]), f(v[1]), f(v[2]), f(v[3])});
}

// The rows of the matrix from the rotation angles.
void debris_piece_rows(MobyRecord& m, bool mirrored) {
    const float x = h(m.rotation.x), y = h(m.rotation.y), z = h(m.rotation.z);
    const float sx = host::sin_f32(x), cx = host::cos_f32(x);
    const float sy = host::sin_f32(y), cy = host::cos_f32(y);
    const float sz = host::sin_f32(z), cz = host::cos_f32(z);
    const float sxsy = sx * sy, cxsy = cx * sy;
    // Row vectors for a turn about x, then y, then z. Turned by z alone the rows are (cos z, sin
    // z, 0), (-sin z, cos z, 0) and (0, 0, 1). Only elements 0 to 11 are stored; the fourth row of
    // the matrix keeps what it had.
    const std::array<float, 12> rows = {
        cy * cz,          cy * sz,          -sy,     0.0f,  //
        sxsy * cz - cx * sz, cx * cz + sxsy * sz, sx * cy, 0.0f,  //
        sx * sz + cxsy * cz, cxsy * sz - sx * cz, cx * cy, 0.0f,
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // Elements 4 to 7 are the second row, the piece's own y axis, so mirroring flips the piece
        // across that axis.
        const bool negate = mirrored && i >= 4 && i < 8;
        m.matrix.at(i) = f(negate ? -rows.at(i) : rows.at(i));
    }
}

// The hit's bounce: a normal against the velocity reflects it when the unit
// normal still faces it; every hit halves the whole velocity.
HostVec4 debris_piece_bounce(HostVec4 v, const Ps2Vec& normal) {
    float mx = h(normal.x), my = h(normal.y), mz = h(normal.z);
    // A velocity of (0, 0, -0.2) against a normal of (0, 0, 2) gives -0.4 here. The unit normal is
    // (0, 0, 1), w is -0.2, k is -0.4, and z becomes 0.2, then 0.1 after the halving.
    if (mx * v[0] + my * v[1] + mz * v[2] < 0.0f) {
        const float len = host::sqrt_f32(mx * mx + my * my + mz * mz);
        // The squares of a tiny normal can underflow to 0. A zero normal then makes w 0 and the
        // reflection takes nothing away, where a division would give infinities.
        if (len == 0.0f) {
            mx = my = mz = 0.0f;
        } else {
            mx = mx / len, my = my / len, mz = mz / len;
        }
        const float w = v[0] * mx + v[1] * my + v[2] * mz;
        if (w <= 0.0f) {
            const float k = 2.0f * w;
            v[0] = v[0] - k * mx, v[1] = v[1] - k * my, v[2] = v[2] - k * mz;
        }
    }
    // A piece already moving away from the surface skips the reflection but is slowed here all the
    // same.
    for (float& lane : v) lane = lane * 0.5f;
    return v;
}

}  // namespace

// One turn at most is taken off or added, which is enough while an angle in range grows by less
// than a turn a tick: 3.2 becomes about -3.083, but 10 would still be out of range.
float zurorad_debris_piece_wrap(float a) {
    if (a >= host::kPi || a != a) return a - host::kPi - host::kPi;
    if (a < -host::kPi) return a + host::kPi + host::kPi;
    return a;
}

HostVec4 zurorad_debris_piece_pivot(const ServicesContext& ctx, uint64_t slot, int32_t joint) {
    if (joint > 0) return moby_joint_world(ctx, slot, static_cast<uint32_t>(joint));
    const MobyRecord& m = ctx.table[slot];
    const float ox = debris_piece_f32(ctx.table, slot, dpp::kOffset);
    const float oy = debris_piece_f32(ctx.table, slot, dpp::kOffset + 4);
    const float oz = debris_piece_f32(ctx.table, slot, dpp::kOffset + 8);
    const std::array<float, 4> p = {h(m.position.x), h(m.position.y), h(m.position.z), h(m.position.w)};
    HostVec4 out{};
    // Elements 0-3, 4-7 and 8-11 are the three axes of the piece. The result follows the matrix as
    // it stands at the call, so calls before and after a rotation give different points.
    for (size_t i = 0; i < 4; ++i)
        out.at(i) = p.at(i) + ox * h(m.matrix.at(i)) + oy * h(m.matrix.at(4 + i)) + oz * h(m.matrix.at(8 + i));
    return out;
}

// A released piece goes through a fixed order each tick: turn, probe for a hit, count down or
// fade, then gravity and the move. The bounce therefore already shapes the move of the same tick.
void zurorad_debris_piece_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < dpp::kBlock) return;
    // The first tick only settles the mirroring and parks the piece in state 2, where this routine
    // leaves it alone until its state is set to 1.
    if (t[slot].state == 0) {
        if ((t[slot].spawn_mark & 1u) != 0) t[slot].flags |= kDebrisPieceMirrored;
        t[slot].state = 2;
        return;
    }
    if (t[slot].state != 1) return;

    const int32_t joint = debris_piece_i32(t, slot, dpp::kJoint);
    // Taken before the rotation changes, with the matrix of the previous tick; b below is the same
    // point after the turn.
    const HostVec4 a = zurorad_debris_piece_pivot(ctx, slot, joint);

    {
        MobyRecord& m = t[slot];
        m.rotation.x = f(zurorad_debris_piece_wrap(h(m.rotation.x) + debris_piece_f32(t, slot, dpp::kSpin)));
        m.rotation.y = f(zurorad_debris_piece_wrap(h(m.rotation.y) + debris_piece_f32(t, slot, dpp::kSpin + 4)));
        m.rotation.z = f(zurorad_debris_piece_wrap(h(m.rotation.z) + debris_piece_f32(t, slot, dpp::kSpin + 8)));
        // The mirroring is applied only to a piece that turns about its private offset, not to one
        // with a pivot joint.
        debris_piece_rows(m, joint <= 0 && (m.flags & kDebrisPieceMirrored) != 0);
    }

    // The turn about the origin has carried the pivot from a to b, and adding a - b to the
    // position at the end puts it back. An offset of (1, 0, 0) turned a quarter about z moves to
    // (0, 1, 0), so the correction is (1, -1, 0).
    const HostVec4 b = zurorad_debris_piece_pivot(ctx, slot, joint);

    // The stored whole number is in steps of 1/1024, so 512 is a radius of 0.5.
    const float radius = static_cast<float>(debris_piece_i32(t, slot, dpp::kRadius)) * 0.0009765625f;
    const CollisionResult hit = collision_probe_ctx(ctx, {f(b[0]), f(b[1]), f(b[2]), f(b[3])}, f(radius), 0, 1, slot);
    if (hit.kind != kHitNone) {
        // Indexes start at 0, so a stored 0 matches no moby.
        const int64_t spared = debris_piece_i32(t, slot, dpp::kSpared);
        const bool is_spared = hit.kind == kHitMoby && static_cast<int64_t>(hit.moby_index) + 1 == spared;
        if (!is_spared) {
            // A hit ends the remaining life, so the fade starts in this same tick. A hit on a
            // later tick reflects and halves the velocity again.
            pvar_write_u32(t, slot, dpp::kLife, 0);
            debris_piece_store_velocity(t, slot, debris_piece_bounce(debris_piece_velocity(t, slot), hit.normal));
        }
    }

    const int32_t life = debris_piece_i32(t, slot, dpp::kLife);
    // A life of 2 is stored as 1 and the next tick begins to fade.
    if (life >= 2) {
        pvar_write_u32(t, slot, dpp::kLife, static_cast<uint32_t>(life - 1));
    } else {
        pvar_write_u32(t, slot, dpp::kLife, 0);
        const int32_t frames = formats::ps2_scale_frames(ctx.game.frame_time_factor, 20);
        // With 20 frames the step is 6.4, of which the whole 6 is taken off the alpha each tick.
        // Should the frames come out as 0, the step is infinite and the piece is removed at once.
        const float q = 128.0f / h(formats::ps2_int_to_float(frames));
        MobyRecord& m = t[slot];
        // Testing against the step before subtracting keeps the unsigned alpha from wrapping below
        // 0.
        if (static_cast<float>(m.alpha) >= q) {
            m.alpha = wrapping_cast<uint8_t>(int64_t{m.alpha} - int64_t{saturating_cast<int32_t>(q)});
        } else {
            // The faded piece is gone: nothing more this tick, so it is
            // never moved or removed a second time.
            despawn_moby(ctx, slot);
            return;
        }
    }

    HostVec4 v = debris_piece_velocity(t, slot);
    v[2] = v[2] - kDebrisPieceGravity;
    debris_piece_store_velocity(t, slot, v);

    MobyRecord& m = t[slot];
    const std::array<float, 4> p = {h(m.position.x), h(m.position.y), h(m.position.z), h(m.position.w)};
    HostVec4 np{};
    for (size_t i = 0; i < 4; ++i) np.at(i) = p.at(i) + (v.at(i) + (a.at(i) - b.at(i)));
    m.position = {f(np[0]), f(np[1]), f(np[2]), f(np[3])};
    // A piece that falls below height 5 is removed whatever its life or alpha.
    if (np[2] < 5.0f) despawn_moby(ctx, slot);
}

}  // namespace qz::game
