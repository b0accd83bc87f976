/*
 * Rebuilds a moby's matrix rows and derives its bounding sphere from them. The rows come from the
 * record or from a memo of the Euler rotation, and the local sphere from the class's sequences.
 * The fourth matrix row is no translation here but the cache of the last settled sequence's
 * sphere, with applied_sequence naming its owner. Scale and position enter only at the end, when
 * the sphere is placed in the world.
 */
#include "qz-game/src/moby_update/services/bounds.hpp"

#include <cstring>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

std::optional<Ps2Vec> sequence_sphere(const formats::MobyBindPose& cls, uint8_t sequence) {
    const formats::MobySequence* s = cls.sequence(sequence);
    if (s == nullptr) return std::nullopt;
    std::array<uint32_t, 4> w{};
    // The first 16 bytes of the header are copied as raw words, which keeps the console bit
    // patterns exact.
    std::memcpy(w.data(), s->header.data(), sizeof(w));
    return Ps2Vec{Ps2Float{w[0]}, Ps2Float{w[1]}, Ps2Float{w[2]}, Ps2Float{w[3]}};
}

namespace {

Ps2Vec matrix_row(const MobyRecord& m, size_t row) {
    return {m.matrix[4 * row], m.matrix[4 * row + 1], m.matrix[4 * row + 2], m.matrix[4 * row + 3]};
}

void store_row(MobyRecord& m, size_t row, const Ps2Vec& v) {
    m.matrix[4 * row] = v.x;
    m.matrix[4 * row + 1] = v.y;
    m.matrix[4 * row + 2] = v.z;
    m.matrix[4 * row + 3] = v.w;
}

// The rows of the moby's Euler rotation, built again only when one of its
// words changed since the last build.
const Ps2Mat34& euler_rows(MobyRecord& m) {
    RotationRowsMemo& memo = m.rotation_rows;
    // The key holds bit patterns, so no float comparison is involved: 0.0 and -0.0 count as
    // different rotations.
    const std::array<uint32_t, 3> key = {m.rotation.x.bits, m.rotation.y.bits, m.rotation.z.bits};
    if (!memo.filled || memo.rotation != key) {
        memo.rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
        memo.rotation = key;
        memo.filled = true;
    }
    return memo.rows;
}

}  // namespace

// The console operations are inlined: the update runs for every moby of every frame.
[[gnu::flatten]] void moby_update_bounds(MobyRecord& m, const formats::MobyBindPose* cls) {
    if (m.state >= moby_state::kDormant) return;
    Ps2Mat34 rows;
    if (m.flags & moby_flag::kStoredMatrix) {
        rows = {matrix_row(m, 0), matrix_row(m, 1), matrix_row(m, 2)};
    } else {
        // This copies the memo's rows, so the mirroring below cannot change the memo.
        rows = euler_rows(m);
    }

    const uint8_t a = m.anim.current_sequence, b = m.anim.target_sequence;
    const Ps2Float t = m.anim.phase;
    std::optional<Ps2Vec> sphere;
    if (a == b) {
        if (a != m.applied_sequence) {
            // Marked even when no sphere is found; the fourth row then keeps its earlier sphere
            // and no new lookup is made until the sequence changes.
            m.applied_sequence = a;
            if (cls != nullptr) {
                if (const auto s = sequence_sphere(*cls, a)) store_row(m, 3, *s);
            }
        }
        sphere = matrix_row(m, 3);
    } else if (cls != nullptr) {
        if (const auto sb = sequence_sphere(*cls, b)) {
            std::optional<Ps2Vec> sa;
            // A snapshot has no sphere of its own, so the target's stands in for both ends.
            if (a != formats::kSnapshotSequence) sa = sequence_sphere(*cls, a);
            if (!sa) sa = sb;
            // A console blend from the current sphere toward the target's.
            Ps2Vec blended;
            // Spheres of 100 and 200 at phase 0.25 give 50 + 100 - 25 = 125. The order of
            // operations matters, because console arithmetic rounds at each one.
            for (int i = 0; i < 4; ++i) blended[i] = (t * (*sb)[i] + (*sa)[i]) - t * (*sa)[i];
            sphere = blended;
        }
    }

    // Mirroring comes before the rows are stored and used, so the matrix and the sphere centre
    // agree.
    if (m.flags & moby_flag::kMirrorMiddleRow) {
        rows[1].x = ps2::kZero - rows[1].x;
        rows[1].y = ps2::kZero - rows[1].y;
        rows[1].z = ps2::kZero - rows[1].z;
    }
    for (size_t r = 0; r < 3; ++r) store_row(m, r, rows[r]);

    if (sphere) {
        const Ps2Vec s = formats::vec4_scale_ps2(*sphere, m.scale);
        Ps2Vec centre{};
        for (int j = 0; j < 3; ++j) {
            const Ps2Float p = scale_to_query_units(m.position[j]);
            centre[j] = ((rows[0][j] * s.x + rows[1][j] * s.y) + rows[2][j] * s.z) + p;
        }
        m.bounds = {centre.x, centre.y, centre.z, s.w};
    }
    // The counter wraps from 65535 to 0, so a watcher has to test for a different value, not a
    // larger one.
    m.change_counter = wrapping_add(m.change_counter, uint16_t{1});
}

}  // namespace qz::game
