/*
 * Turns a moby's published motion into a frame and moves poses through it: local to world, world
 * to local, or along with the shift and turn. Rotations are built as matrices from Euler angles,
 * multiplied, and read back as angles; vectors are rows, so the left factor of a product acts
 * first. moby_place_attached uses the same maths but works straight on the table and needs no
 * trigger record. There the order of the entries matters, because one entry can move the carrier
 * that later ones are placed against.
 */
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"

#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {
namespace {

// Two rows are enough for the angle extraction: in a rotation matrix the third row is the cross
// product of the first two.
std::array<double, 6> trigger_rows01(const Mat3d& r) {
    return {r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2]};
}

Mat3d trigger_axes_f64(const std::array<Vec3f, 3>& a) {
    Mat3d m{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) at(at(m, i), j) = at(at(a, i), j);
    return m;
}

// Makes no bounds check; the caller must already know that the block holds 4 bytes from `at`.
float trigger_word_f32(const std::vector<uint8_t>& block, uint64_t at) {
    return Ps2Float::from_bits(formats::load_le32(block.data() + at)).to_host();
}

}  // namespace

Mat3d mat3_product_f64(const Mat3d& a, const Mat3d& b) {
    Mat3d out{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            const std::array<double, 3>& ai = at(a, i);
            at(at(out, i), j) = (ai[0] * at(b[0], j) + ai[1] * at(b[1], j)) + ai[2] * at(b[2], j);
        }
    return out;
}

// With row vectors the turn about x acts first and the one about z last. For angles (0, 0, pi/2)
// row 0 comes out as about (0, 1, 0): the local x axis points along world y.
Mat3d euler_rotation_f64(const Vec3f& angles) {
    const double x = angles[0], y = angles[1], z = angles[2];
    const double cx = host::cos_f64(x), sx = host::sin_f64(x);
    const double cy = host::cos_f64(y), sy = host::sin_f64(y);
    const double cz = host::cos_f64(z), sz = host::sin_f64(z);
    const Mat3d rx{{{1.0, 0.0, 0.0}, {0.0, cx, sx}, {0.0, -sx, cx}}};
    const Mat3d ry{{{cy, 0.0, -sy}, {0.0, 1.0, 0.0}, {sy, 0.0, cy}}};
    const Mat3d rz{{{cz, sz, 0.0}, {-sz, cz, 0.0}, {0.0, 0.0, 1.0}}};
    return mat3_product_f64(mat3_product_f64(rx, ry), rz);
}

std::pair<bool, int32_t> moby_has_target_record(const MobyRecord& moby) {
    const std::vector<uint8_t>& b = moby.pvars;
    if ((moby.flags & moby_flag::kTarget) == 0 || b.size() < 4) return {false, 0};
    const int32_t offset = wrapping_cast<int32_t>(formats::load_le32(b.data()));
    // The sign has to be tested before the cast: -1 would become 2^64 - 1, and adding 32 would
    // wrap to 31 and pass the size test. With a block of 64 bytes, offset 32 is accepted and 33 is
    // not.
    if (offset < 0 || b.size() < uint64_t(offset) + 32) return {false, offset};
    return {true, offset};
}

bool moby_has_trigger_record(const MobyRecord& moby) { return moby_trigger_record(moby).has_value(); }

std::optional<TriggerFrame> moby_trigger_frame(const MobyRecord& moby) {
    const std::optional<MobyTriggerRecord> r = moby_trigger_record(moby);
    if (!r) return std::nullopt;
    TriggerFrame f;
    for (size_t i = 0; i < 3; ++i) {
        at(f.shift, i) = at(r->displacement, i).to_host();
        at(f.turn, i) = at(r->rotation_delta, i).to_host();
        at(f.origin, i) = moby.position[int(i)].to_host();
        // The matrix is stored with four words to a row, so index 4 * i + j skips the fourth word
        // of each.
        for (size_t j = 0; j < 3; ++j) at(at(f.axes, i), j) = at(moby.matrix, 4 * i + j).to_host();
    }
    f.extra = r->displacement[3].to_host();
    f.trigger_flags = r->word;
    f.limit = moby.priority;
    return f;
}

Pose trigger_frame_to_world(const TriggerFrame& frame, uint8_t selector, Pose& local) {
    const Vec3f& p = local.position;
    const auto& a = frame.axes;
    Pose world;
    for (size_t j = 0; j < 3; ++j)
        at(world.position, j) = ((p[0] * at(a[0], j) + p[1] * at(a[1], j)) + p[2] * at(a[2], j)) + at(frame.origin, j);
    const Mat3d r = mat3_product_f64(euler_rotation_f64(local.angles), trigger_axes_f64(a));
    world.angles = matrix_to_euler_f64(trigger_rows01(r));
    // The whole shift is added and `local` is rebuilt from the shifted result against the same
    // frame, so the next call starts from the moved pose. This returns early: the selector has no
    // effect when the flag is set.
    if ((frame.trigger_flags & 0x4) != 0) {
        for (size_t j = 0; j < 3; ++j) at(world.position, j) = at(world.position, j) + at(frame.shift, j);
        local = trigger_frame_to_local(frame, world);
        return world;
    }
    // A limit of 0 or 1 leaves no selector that qualifies. A shift of (0, 3, 4) has length 5 and
    // is added as (0, 0.6, 0.8); one of length 1 or less is added as it is.
    if (selector != 0 && selector < frame.limit) {
        Vec3f s = frame.shift;
        const float length = host::sqrt_f32((s[0] * s[0] + s[1] * s[1]) + s[2] * s[2]);
        if (length > 1.0f) {
            const float inverse = 1.0f / length;
            for (float& v : s) v = v * inverse;
        }
        for (size_t j = 0; j < 3; ++j) at(world.position, j) = at(world.position, j) + at(s, j);
    }
    return world;
}

// Undoes trigger_frame_to_world's axes and origin by taking dot products with the axes, which is
// multiplying by the transpose. That is the inverse only while the axes are of unit length and at
// right angles; a scaled matrix would not come back to the same pose.
Pose trigger_frame_to_local(const TriggerFrame& frame, const Pose& world) {
    const auto& a = frame.axes;
    Vec3f d{};
    for (size_t j = 0; j < 3; ++j) at(d, j) = at(world.position, j) - at(frame.origin, j);
    Pose local;
    for (size_t k = 0; k < 3; ++k) {
        const Vec3f& ak = at(a, k);
        at(local.position, k) = (d[0] * ak[0] + d[1] * ak[1]) + d[2] * ak[2];
    }
    const Mat3d e = euler_rotation_f64(world.angles);
    Mat3d r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            const std::array<double, 3>& ei = at(e, i);
            const Vec3f& aj = at(a, j);
            at(at(r, i), j) = (ei[0] * double{aj[0]} + ei[1] * double{aj[1]}) + ei[2] * double{aj[2]};
        }
    local.angles = matrix_to_euler_f64(trigger_rows01(r));
    return local;
}

Pose trigger_frame_carry(const TriggerFrame& frame, const Pose& pose) {
    Pose out;
    for (size_t j = 0; j < 3; ++j) at(out.position, j) = at(pose.position, j) + at(frame.shift, j);
    // Skipping the matrix round trip keeps the angles bit for bit; extraction could round them or
    // give another triple for the same rotation.
    if (frame.turn[0] == 0.0f && frame.turn[1] == 0.0f && frame.turn[2] == 0.0f) {
        out.angles = pose.angles;
        return out;
    }
    const Mat3d t = euler_rotation_f64(frame.turn);
    Vec3f d{};
    // The pivot is the moby's position, and the shift is already in. With origin (10, 0, 0), shift
    // (1, 0, 0) and a turn of pi/2 about z, a pose at (11, 0, 0) goes to (12, 0, 0), is 2 from the
    // pivot along x, and ends at about (10, 2, 0).
    for (size_t j = 0; j < 3; ++j) at(d, j) = at(out.position, j) - at(frame.origin, j);
    for (size_t j = 0; j < 3; ++j) {
        const double turned = (double{d[0]} * at(t[0], j) + double{d[1]} * at(t[1], j)) + double{d[2]} * at(t[2], j);
        at(out.position, j) = at(frame.origin, j) + static_cast<float>(turned);
    }
    out.angles = matrix_to_euler_f64(trigger_rows01(mat3_product_f64(euler_rotation_f64(pose.angles), t)));
    return out;
}

// Tests nothing about the volume: the point is carried as given. The zero angles only fill the
// pose, since the position alone is read back.
Vec3f volume_contains_point(const TriggerFrame& frame, const Vec3f& point) {
    return trigger_frame_carry(frame, Pose{point, {}}).position;
}

void moby_place_attached(ServicesContext& ctx, uint64_t carrier, uint64_t offset, uint32_t count) {
    const MobyRecord& c = ctx.table[carrier];
    // Taken once before the loop, so an entry that names the carrier itself changes the position
    // used for later entries but not the rotation.
    const Mat3d p = euler_rotation_f64({c.rotation.x.to_host(), c.rotation.y.to_host(), c.rotation.z.to_host()});
    for (uint64_t i = 0; i < count; ++i) {
        // This local hides the element accessor of the same name, which is why the accessor is
        // written qz::at in this loop.
        const uint64_t at = strict_add(offset, strict_mul(i, uint64_t{48}));
        const std::vector<uint8_t>& block = ctx.table[carrier].pvars;
        // The first comparison keeps the unsigned subtraction from wrapping. A block of 100 bytes
        // with offset 0 gives entries at 0 and 48; at 96 only 4 bytes are left and the whole call
        // ends.
        if (block.size() < at || block.size() - at < 48) return;
        const Vec3f e{trigger_word_f32(block, at), trigger_word_f32(block, at + 4), trigger_word_f32(block, at + 8)};
        const float w = trigger_word_f32(block, at + 12);
        const Vec3f angles{trigger_word_f32(block, at + 16), trigger_word_f32(block, at + 20),
                           trigger_word_f32(block, at + 24)};
        const int32_t slot = wrapping_cast<int32_t>(formats::load_le32(block.data() + at + 32));
        // A slot that is negative or past the table skips just this entry; the ones after it are
        // still placed.
        if (slot < 0 || uint64_t(slot) >= ctx.table.size()) continue;
        // The carrier's position as it stands now (an entry may name the
        // carrier itself).
        const Ps2Vec& cp = ctx.table[carrier].position;
        const Vec3f origin{cp.x.to_host(), cp.y.to_host(), cp.z.to_host()};
        const float origin_w = cp.w.to_host();
        MobyRecord& m = ctx.table[uint64_t(slot)];
        for (size_t j = 0; j < 3; ++j) {
            // The offset is turned in double precision, but narrowed to float before the origin is
            // added, so the sum itself is rounded in single precision. Changing the order can
            // change the last bits.
            const double placed = (double{e[0]} * qz::at(p[0], j) + double{e[1]} * qz::at(p[1], j)) + double{e[2]} * qz::at(p[2], j);
            m.position[int(j)] = Ps2Float::from_host(static_cast<float>(placed) + qz::at(origin, j));
        }
        m.position.w = Ps2Float::from_host(w + origin_w);
        // The entry's own rotation comes first and the carrier's second, which makes the entry's
        // angles relative to the carrier.
        const Vec3f r = matrix_to_euler_f64(trigger_rows01(mat3_product_f64(euler_rotation_f64(angles), p)));
        m.rotation.x = Ps2Float::from_host(r[0]);
        m.rotation.y = Ps2Float::from_host(r[1]);
        m.rotation.z = Ps2Float::from_host(r[2]);
        // Follows the writes, because the call is given only the slot and the table to work from.
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, uint64_t(slot));
    }
}

}  // namespace qz::game
