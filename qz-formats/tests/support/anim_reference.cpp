/*
 * Computes joint matrices and playback steps in a plain scalar form, as the expected values for
 * the pose and playback code. A pose goes through fixed stages: the two frames' records are laid
 * over the joint defaults and blended, layers and then manipulators change these local values,
 * parents are composed in index order, post scales are applied, and the bind matrices are
 * multiplied in last. The stages share one array of joint records whose rows change meaning on the
 * way, so their order can't be changed freely. Arithmetic goes through the ps2 operations, except
 * in the manipulators, which use host floats. Sums keep a fixed order because rounding depends on
 * it.
 */
#include "qz-formats/tests/support/anim_reference.hpp"

#include <bit>
#include <cmath>

namespace qz::formats::test {

namespace {

using F = Ps2Float;
F add(F a, F b) { return ps2_add(a, b); }
// Subtracts by flipping the sign bit of b and adding, so taking away +0 adds -0.
F sub(F a, F b) { return ps2_add(a, F{b.bits ^ 0x80000000u}); }
F mul(F a, F b) { return ps2_mul(a, b); }
const F kOne{0x3f800000};
const F kZero{0};

// A 4 x 4 block of words, as the console's scratch held each joint.
struct Rec {
    // Before composition the rows hold rotation, scale, translation and spare values, with the
    // scale marker in v[1][3] and the parent word in v[2][3]. After it they are the joint's
    // matrix, with the translation in row 3.
    F v[4][4];
};

Rec identity() {
    Rec r{};
    for (int i = 0; i < 4; ++i) r.v[i][i] = kOne;
    return r;
}

// Returns null for an index past the end, an empty slot or a missing frame; callers decide what
// that means. Neither index may be negative, as only the upper ends are checked.
const MobyFrame* frame_of(const MobyBindPose& c, int seq, int frame) {
    if (seq >= static_cast<int>(c.sequences.size()) || !c.sequences[seq]) return nullptr;
    const auto& frames = c.sequences[seq]->frames;
    if (frame >= static_cast<int>(frames.size())) return nullptr;
    return &frames[frame];
}

int16_t lane16(const std::vector<uint8_t>& payload, size_t at) {
    // Lanes past the payload read as 0, so a joint without a record gets a zero quaternion, not
    // the identity.
    if (at + 2 > payload.size()) return 0;
    return static_cast<int16_t>(payload[at] | payload[at + 1] << 8);
}

// Record j of the payload as four lanes x 2^-15.
void quat_of(const MobyFrame& f, size_t j, F out[4]) {
    for (int i = 0; i < 4; ++i) {
        const int16_t raw = lane16(f.payload, j * 8 + 2 * i);
        out[i] = F::from_host(static_cast<float>(raw) / 32768.0f);
    }
}

// Reads a little-endian unsigned value with 12 fraction bits: 6144 gives 1.5.
F u16_scaled(const std::array<uint8_t, 8>& r, int at) {
    return F::from_host(static_cast<float>(r[at] | r[at + 1] << 8) / 4096.0f);
}
F i16_plain(const std::array<uint8_t, 8>& r, int at) {
    return F::from_host(static_cast<float>(static_cast<int16_t>(r[at] | r[at + 1] << 8)));
}

void nlerp(const F q0[4], const F q1in[4], F w0, F w1, F out[4]) {
    F q1[4];
    // The order of lanes 1, 0, 2, 3 is part of the result, since a different order can round
    // differently and change the sign tested below.
    F d = add(add(add(mul(q0[1], q1in[1]), mul(q0[0], q1in[0])), mul(q0[2], q1in[2])), mul(q0[3], q1in[3]));
    for (int i = 0; i < 4; ++i) {
        q1[i] = q1in[i];
        // The sign bit alone decides, so a dot product of -0 also flips q1. The flip makes the
        // blend take the shorter way round.
        if (d.bits >> 31) {
            q1[i] = F{q1in[i].bits ^ 0x80000000u};
            // A flipped lane with a zero exponent loses its fraction and keeps only its sign; an
            // unflipped one is left as it was.
            if (((q1[i].bits >> 23) & 0xff) == 0) q1[i] = F{q1[i].bits & 0x80000000u};
        }
    }
    F r[4];
    for (int i = 0; i < 4; ++i) r[i] = add(mul(q0[i], w0), mul(q1[i], w1));
    F len = add(add(add(mul(r[0], r[0]), mul(r[1], r[1])), mul(r[2], r[2])), mul(r[3], r[3]));
    F k = ps2_div(kOne, ps2_sqrt(len));
    for (int i = 0; i < 4; ++i) out[i] = mul(r[i], k);
}

// Turns -0 and words with a zero exponent and a stray fraction into +0.
F plus_zero(F x) { return ((x.bits >> 23) & 0xff) == 0 ? kZero : x; }

void rotation(const F q[4], F m[3][4]) {
    F x = q[0], y = q[1], z = q[2], w = q[3];
    F x2 = add(x, x), y2 = add(y, y), z2 = add(z, z);
    F wx = mul(w, x2), wy = mul(w, y2), wz = mul(w, z2);
    F xx = mul(x, x2), xy = mul(x, y2), xz = mul(x, z2);
    F yy = mul(y, y2), yz = mul(y, z2), zz = mul(z, z2);
    m[0][0] = sub(sub(kOne, yy), zz);
    m[0][1] = sub(xy, wz);
    m[0][2] = add(xz, wy);
    // The first operand passes through plus_zero, so it can't bring a negative zero into the sum.
    // The same is done for m[2][0] and m[2][1], while the other lanes take their products as they
    // are.
    m[1][0] = add(plus_zero(wz), xy);
    m[1][1] = sub(sub(kOne, xx), zz);
    m[1][2] = sub(yz, wx);
    m[2][0] = add(plus_zero(F{wy.bits ^ 0x80000000u}), xz);
    m[2][1] = add(plus_zero(wx), yz);
    m[2][2] = sub(sub(kOne, xx), yy);
    for (int i = 0; i < 3; ++i) m[i][3] = kZero;
}

// Sum lane l of x * v.x + y * v.y, then + z * v.z.
F dot_rows(const F x[4], const F v[4], const F y[4], const F z[4], int l) {
    return add(add(mul(x[l], v[0]), mul(y[l], v[1])), mul(z[l], v[2]));
}
F point_lane(const Rec& m, const F p[4], int l) {
    // The translation is added directly, not multiplied by 1, and with a zero exponent it keeps
    // just its sign.
    F last = m.v[3][l];
    if (((last.bits >> 23) & 0xff) == 0) last = F{last.bits & 0x80000000u};
    return add(add(add(mul(m.v[0][l], p[0]), mul(m.v[1][l], p[1])), mul(m.v[2][l], p[2])), last);
}

int parent_of(uint32_t word) {
    if (word == 0) return -1;
    if (word < 0x70000000u) return -1;
    // Parent words count in steps of 64 from 0x70000000: 0x70000080 gives 128 / 64 = joint 2. The
    // largest accepted is 0x70001bc0, joint 111, which keeps the index inside the 112 records.
    uint32_t d = word - 0x70000000u;
    if (d % 64 != 0 || d > 0x1bff) return -1;
    return static_cast<int>(d / 64);
}

// ---- layers and manipulators, as written in the rules

struct LayerValues {
    F q[4];
    bool has_scale = false;
    F s[3];
    F t[3];
};

// Collects the values one frame gives joint c. The rotation's record index goes through the joint
// map when the frame is from the other class, but scale and translation records are matched on c
// itself.
LayerValues layer_values(const MobyFrame& f, bool other, const AnimLayer& L, int c, const MobyBindPose& cls) {
    LayerValues v{};
    int record = c;
    if (other) {
        record = -1;
        // Searches the map backwards: the first entry whose value is c gives the record. Without
        // one the quaternion is zero.
        for (size_t j = 0; j < L.joint_map.size(); ++j)
            if (L.joint_map[j] == c) {
                record = static_cast<int>(j);
                break;
            }
    }
    if (record < 0) {
        for (auto& q : v.q) q = kZero;
    } else {
        quat_of(f, record, v.q);
    }
    for (const auto& r : f.scale_records)
        if (r[6] == c && (r[7] & 0x80)) {
            v.has_scale = true;
            for (int i = 0; i < 3; ++i) v.s[i] = u16_scaled(r, 2 * i);
            // The first matching record wins here, whereas in reference_pose a later record
            // overwrites an earlier one.
            break;
        }
    // The default translation comes from the posed class even when the frame belongs to the other
    // one.
    for (int i = 0; i < 3; ++i) v.t[i] = cls.joint_records[c][i];
    for (const auto& r : f.translation_records)
        if (r[6] == c && r[6] < 128) {
            for (int i = 0; i < 3; ++i) v.t[i] = i16_plain(r, 2 * i);
            break;
        }
    return v;
}

// Blends each layer into the local values in list order, so a later layer works on the result of
// the earlier ones.
void layers_on(const MobyBindPose& cls, std::span<const AnimLayer> layers, std::vector<Rec>& ch, int limit) {
    for (const AnimLayer& L : layers) {
        // Written as a negated comparison so that NaN patterns are skipped along with zero and
        // negative weights.
        if (!(std::bit_cast<float>(L.k.bits) > 0.0f)) continue;
        if (L.joint_list.empty()) continue;
        F wK = sub(kOne, L.k);
        for (uint8_t c : L.joint_list) {
            if (c >= limit || c >= static_cast<int>(cls.joint_records.size())) continue;
            // Bit 0 of each source selects the other class, but for the first frame a source_b of
            // 2 overrides it.
            bool a_other = (L.source_a & 1) && L.source_b != 2;
            const MobyBindPose* ca = a_other ? L.other_class : &cls;
            const MobyFrame* fa = ca ? frame_of(*ca, L.sequence_a, L.frame_a) : nullptr;
            if (!fa) continue;
            LayerValues v = layer_values(*fa, a_other, L, c, cls);
            bool b_other = L.source_b & 1;
            const MobyBindPose* cb = b_other ? L.other_class : &cls;
            // A zero n, or a second frame that doesn't exist, leaves the first frame's values
            // unblended. The test is on the bits, so -0 still counts as a weight.
            const MobyFrame* fb = (L.n.bits != 0 && cb) ? frame_of(*cb, L.sequence_b, L.frame_b) : nullptr;
            if (fb) {
                F wN = sub(kOne, L.n);
                LayerValues b = layer_values(*fb, b_other, L, c, cls);
                F q[4];
                if (L.sequence_a == L.sequence_b && L.frame_a + 1 == L.frame_b) {
                    for (int i = 0; i < 4; ++i) q[i] = add(mul(v.q[i], wN), mul(b.q[i], L.n));
                } else {
                    nlerp(v.q, b.q, wN, L.n, q);
                }
                for (int i = 0; i < 4; ++i) v.q[i] = q[i];
                if (v.has_scale && b.has_scale) {
                    for (int i = 0; i < 3; ++i) v.s[i] = add(mul(v.s[i], wN), mul(b.s[i], L.n));
                } else if (b.has_scale) {
                    // If just the second frame has a scale, it's taken whole, without weighting by
                    // n.
                    v.has_scale = true;
                    for (int i = 0; i < 3; ++i) v.s[i] = b.s[i];
                }
                for (int i = 0; i < 3; ++i) v.t[i] = add(mul(v.t[i], wN), mul(b.t[i], L.n));
            }
            Rec& r = ch[c];
            F mixed[4];
            nlerp(r.v[0], v.q, wK, L.k, mixed);
            for (int i = 0; i < 4; ++i) r.v[0][i] = mixed[i];
            if (v.has_scale) {
                F base[3] = {kOne, kOne, kOne};
                // The marker tells whether the joint already has a scale; otherwise the layer
                // blends from 1.
                if (r.v[1][3].bits != 0)
                    for (int i = 0; i < 3; ++i) base[i] = r.v[1][i];
                for (int i = 0; i < 3; ++i) r.v[1][i] = add(mul(base[i], wK), mul(v.s[i], L.k));
                r.v[1][3] = kOne;
            }
            for (int i = 0; i < 3; ++i) r.v[2][i] = add(mul(r.v[2][i], wK), mul(v.t[i], L.k));
        }
    }
}

// These two move the bits between the types unchanged, without converting the value.
float h(F v) { return std::bit_cast<float>(v.bits); }
F w(float v) { return F{std::bit_cast<uint32_t>(v)}; }

// Applies the manipulators in order to joints below both limits; several on one joint build on
// each other.
void manipulators_on(std::span<const JointManipulator> ms, std::vector<Rec>& ch, int la, int lb) {
    for (const JointManipulator& m : ms) {
        int j = m.joint;
        if (j >= la || j >= lb) continue;
        Rec& r = ch[j];
        float d[4] = {h(r.v[0][0]), h(r.v[0][1]), h(r.v[0][2]), h(r.v[0][3])};
        const float* p = m.quaternion.data();
        if (m.mode == 0) {
            // The quaternion product d x p, with the manipulator on the right. It isn't
            // normalized, and the grouping of the sums is kept since it affects rounding.
            float x = (d[1] * p[2] - d[2] * p[1]) + (p[3] * d[0] + d[3] * p[0]);
            float y = (d[2] * p[0] - d[0] * p[2]) + (p[3] * d[1] + d[3] * p[1]);
            float z = (d[0] * p[1] - d[1] * p[0]) + (d[3] * p[2] + d[2] * p[3]);
            float ww = d[3] * p[3] - (d[2] * p[2] + (d[1] * p[1] + d[0] * p[0]));
            r.v[0][0] = w(x), r.v[0][1] = w(y), r.v[0][2] = w(z), r.v[0][3] = w(ww);
            for (int i = 0; i < 3; ++i) {
                r.v[1][i] = w(m.scale[i] * h(r.v[1][i]));
                r.v[2][i] = w(m.translation[i] + h(r.v[2][i]));
            }
        } else {
            float a[4], b[4], s[4];
            for (int i = 0; i < 4; ++i) {
                a[i] = d[i] * (1.0f - m.h);
                b[i] = p[i] * m.h;
            }
            float dot = ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
            // With a negative dot product b is subtracted, so both quaternions are blended on the
            // same side.
            for (int i = 0; i < 4; ++i) s[i] = dot < 0 ? a[i] - b[i] : a[i] + b[i];
            float len = std::sqrt(((s[0] * s[0] + s[1] * s[1]) + s[2] * s[2]) + s[3] * s[3]);
            for (int i = 0; i < 4; ++i) r.v[0][i] = w(s[i] / len);
            for (int i = 0; i < 3; ++i) {
                // A weighted mean: with m.h = 0.25, a scale of 2 over a present 1 gives 0.5 + 0.75
                // = 1.25.
                r.v[1][i] = w(m.scale[i] * m.h + h(r.v[1][i]) * (1.0f - m.h));
                r.v[2][i] = w(m.translation[i] * m.h + h(r.v[2][i]) * (1.0f - m.h));
            }
        }
    }
}

}  // namespace

// The result's size depends on the path: one identity for a class without joints, J identities
// when a needed frame is missing, and otherwise one matrix for each of the first 112 joints at
// most.
std::vector<Ps2Mat4> reference_pose(const MobyBindPose& cls, const MobyAnimState& st, const MobyFrame* snapshot,
                                    std::span<const AnimLayer> layers, std::span<const JointManipulator> manips) {
    const int J = static_cast<int>(cls.joint_count);
    auto as_out = [](const Rec& r) {
        Ps2Mat4 m;
        for (int i = 0; i < 4; ++i) m[i] = {r.v[i][0], r.v[i][1], r.v[i][2], r.v[i][3]};
        return m;
    };
    if (J == 0) return {as_out(identity())};
    const MobyFrame* from = st.current_sequence == 255 ? snapshot : frame_of(cls, st.current_sequence, st.current_frame);
    if (!from) return std::vector<Ps2Mat4>(J, as_out(identity()));
    const F t = st.phase;
    const MobyFrame* to = nullptr;
    // A phase of exactly +0 needs no target frame. A phase of -0 has a bit set, so it does need
    // one.
    if (t.bits != 0) {
        to = frame_of(cls, st.target_sequence, st.next_frame);
        if (!to) return std::vector<Ps2Mat4>(J, as_out(identity()));
    }
    const int n = J < 112 ? J : 112;
    std::vector<Rec> ch(112, Rec{});
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < 3; ++i) {
            ch[j].v[0][i] = kOne;
            ch[j].v[1][i] = kOne;
            // Rows 2 and 3 both start from the joint's own translation, so when just one frame
            // moves a joint the blend runs between that value and the default. The ones in rows 0
            // and 1 do the same for scales.
            ch[j].v[2][i] = cls.joint_records[j][i];
            ch[j].v[3][i] = cls.joint_records[j][i];
        }
        ch[j].v[2][3] = F{cls.joint_words[j]};
    }
    // Sized for any joint byte, because post scale records are stored before the joint is checked
    // against the class.
    F post[2][256][3];
    for (auto& table : post)
        for (auto& e : table)
            for (auto& v : e) v = kOne;
    std::vector<int> lists[2];
    std::vector<bool> scaled(112), moved(112);
    const F w0 = sub(kOne, t);

    const MobyFrame* fr[2] = {from, to};
    for (int side = 0; side < 2; ++side) {
        if (!fr[side]) continue;
        for (const auto& r : fr[side]->scale_records) {
            int k = r[6];
            F v[3] = {u16_scaled(r, 0), u16_scaled(r, 2), u16_scaled(r, 4)};
            if (r[7] & 0x80) {
                if (k < J && k < 112) {
                    // With two frames, row 0 holds the first scale and row 1 the second until they
                    // are blended. With one frame the value goes straight to row 1, where the
                    // later stages look for it.
                    int row = to ? side : 1;
                    for (int i = 0; i < 3; ++i) ch[k].v[row][i] = v[i];
                    // Without a target the marker is built from the joint and flag bytes: joint 3
                    // with flags 0x80 gives 0x8003 * 8 = 0x40018. Bit 0x80 is set here, so it's
                    // never zero. With a target it's set to 1 after the blend.
                    ch[k].v[row][3] = to ? kZero : F{static_cast<uint32_t>(r[6] | r[7] << 8) * 8};
                    scaled[k] = true;
                }
            } else {
                for (int i = 0; i < 3; ++i) post[side][k][i] = v[i];
                lists[side].push_back(k);
            }
        }
    }
    for (int side = 0; side < 2; ++side) {
        if (!fr[side]) continue;
        for (const auto& r : fr[side]->translation_records) {
            int k = r[6];
            if (k & 0x80) continue;
            if (k >= J || k >= 112) continue;
            for (int i = 0; i < 3; ++i) ch[k].v[2 + side][i] = i16_plain(r, 2 * i);
            moved[k] = true;
        }
    }
    // This must run before the rotations are written, since row 0 still holds the first frame's
    // scales.
    if (to) {
        for (int j = 0; j < n; ++j) {
            if (scaled[j]) {
                for (int i = 0; i < 3; ++i) ch[j].v[1][i] = add(mul(ch[j].v[0][i], w0), mul(ch[j].v[1][i], t));
                ch[j].v[1][3] = kOne;
            }
            if (moved[j])
                for (int i = 0; i < 3; ++i) ch[j].v[2][i] = add(mul(ch[j].v[2][i], w0), mul(ch[j].v[3][i], t));
        }
    }
    for (int j = 0; j < n; ++j) {
        F qa[4], qb[4], q[4];
        quat_of(*from, j, qa);
        if (!to) {
            for (int i = 0; i < 4; ++i) q[i] = qa[i];
        } else {
            quat_of(*to, j, qb);
            // Consecutive frames of one sequence blend lane by lane without normalizing. A wrap
            // from the last frame to 0 isn't consecutive and goes through nlerp.
            if (st.current_sequence == st.target_sequence && st.current_frame + 1 == st.next_frame) {
                for (int i = 0; i < 4; ++i) q[i] = add(mul(qa[i], w0), mul(qb[i], t));
            } else {
                nlerp(qa, qb, w0, t, q);
            }
        }
        for (int i = 0; i < 4; ++i) ch[j].v[0][i] = q[i];
    }
    // Both work on local values, so they have to come before the parents are composed; a change to
    // a joint then carries over to its children.
    layers_on(cls, layers, ch, n);
    manipulators_on(manips, ch, n, n);

    for (int j = 0; j < n; ++j) {
        F R[3][4];
        rotation(ch[j].v[0], R);
        F rows[3][4];
        for (int i = 0; i < 3; ++i) {
            for (int l = 0; l < 3; ++l) rows[i][l] = mul(R[i][l], ch[j].v[1][i]);
            rows[i][3] = R[i][3];
        }
        F T[4];
        for (int i = 0; i < 3; ++i) T[i] = plus_zero(ch[j].v[2][i]);
        T[3] = kOne;
        int p = parent_of(ch[j].v[2][3].bits);
        // An earlier parent already holds its finished matrix. A parent that is the joint itself
        // or a later one still holds local values, and one past the class is all zeros; these are
        // used as they stand.
        Rec P = p < 0 ? identity() : ch[p];
        Rec W;
        for (int i = 0; i < 3; ++i)
            for (int l = 0; l < 4; ++l) W.v[i][l] = dot_rows(P.v[0], rows[i], P.v[1], P.v[2], l);
        for (int l = 0; l < 4; ++l) W.v[3][l] = point_lane(P, T, l);
        // Overwrites the local values in place, so nothing after this point can read the joint's
        // rotation, scale or parent word.
        ch[j] = W;
    }

    // Post scales: each joint's successor is the joint linked right after
    // its last linking; the to list drops its own repeats.
    std::vector<int> seq = lists[0];
    std::vector<bool> seen(256);
    for (int k : lists[1]) {
        if (seen[k]) continue;
        seen[k] = true;
        seq.push_back(k);
    }
    if (!seq.empty()) {
        // Follows the links by jumping past the last occurrence of each joint: 3, 5, 3, 7 walks 3
        // and then 7, and 5 gets no scale. The position only moves forward, so no joint is scaled
        // twice.
        std::vector<int> walk;
        size_t pos = 0;
        while (walk.size() < 513) {
            int k = seq[pos];
            walk.push_back(k);
            size_t last = pos;
            for (size_t i = 0; i < seq.size(); ++i)
                if (seq[i] == k) last = i;
            if (last + 1 >= seq.size()) break;
            pos = last + 1;
        }
        // Runs after all joints are composed, so a post scale changes its own joint's matrix and
        // doesn't reach the children. It leaves the translation row alone.
        for (int k : walk) {
            if (k >= 112 || k >= J) continue;
            F v[3];
            for (int i = 0; i < 3; ++i)
                v[i] = to ? add(mul(post[0][k][i], w0), mul(post[1][k][i], t)) : post[0][k][i];
            for (int row = 0; row < 3; ++row)
                for (int l = 0; l < 3; ++l) ch[k].v[row][l] = mul(ch[k].v[row][l], v[row]);
        }
    }

    std::vector<Ps2Mat4> out;
    for (int a = 0; a < n; ++a) {
        const Ps2Mat4& S = cls.bind[a];
        const Rec& Wm = ch[a];
        Rec o;
        // The bind rows are copied out before the sums: with the copy made
        // inside the loop of the sums, g++ 12 at -O1 dropped the copies of
        // rows 1 and 2 and every row summed row 0.
        F srows[3][4];
        for (int i = 0; i < 3; ++i) {
            srows[i][0] = S[i].x;
            srows[i][1] = S[i].y;
            srows[i][2] = S[i].z;
            srows[i][3] = S[i].w;
        }
        // Bind rows 0 to 2 are turned as directions, without the joint's translation; row 3 goes
        // through point_lane as a position.
        for (int i = 0; i < 3; ++i)
            for (int l = 0; l < 4; ++l) o.v[i][l] = dot_rows(Wm.v[0], srows[i], Wm.v[1], Wm.v[2], l);
        F s3[4] = {S[3].x, S[3].y, S[3].z, S[3].w};
        for (int l = 0; l < 4; ++l) o.v[3][l] = point_lane(Wm, s3, l);
        out.push_back(as_out(o));
    }
    return out;
}

namespace {

F word_at(const std::array<uint8_t, 28>& h, int at) {
    return F{static_cast<uint32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | h[at + 3] << 24)};
}

// The step of frame n of the sequence, or the sequence step when it is set.
bool step_for(const MobySequence& seq, int n, F& out) {
    F m = word_at(seq.header, 24);
    // The sequence's step is returned before n is checked, so with it set even a frame that
    // doesn't exist gives a step.
    if (m.bits != 0) {
        out = m;
        return true;
    }
    if (n < 0 || n >= static_cast<int>(seq.frames.size())) return false;
    const auto& h = seq.frames[n].header;
    out = F{static_cast<uint32_t>(h[0] | h[1] << 8 | h[2] << 16 | h[3] << 24)};
    return true;
}

}  // namespace

// Moves the state on by one step and crosses as many frames as that takes. The flags are cleared
// first, so they describe this call even when it returns false; bit 0 marks a crossing and bit 1 a
// wrap at either end.
bool reference_advance(MobyAnimState& s, const MobyBindPose& cls) {
    s.advance_flags = 0;
    // The step is a divisor further down, so zero has to end the call here.
    if (s.step.bits == 0) return false;
    F p;
    if (s.current_sequence != s.target_sequence) {
        // While moving to another sequence the speed doesn't scale the step: phase 0.5, step 0.25
        // and speed 2 give 0.75 here but 1 within a sequence. A speed of zero still stops both.
        p = add(s.phase, s.step);
    } else {
        F ph = ((s.phase.bits >> 23) & 0xff) == 0 ? kZero : s.phase;
        p = add(ph, mul(s.speed, s.step));
    }
    if (s.speed.bits == 0) return false;
    const bool negative = (p.bits >> 31) != 0;
    // Positive floats sort like their bits, so this integer test accepts phases below 0.99609375,
    // which need no new frame.
    if (!negative && p.bits < 0x3f7f0000) {
        s.phase = p;
        return true;
    }
    if (s.target_sequence >= cls.sequences.size() || !cls.sequences[s.target_sequence]) return false;
    const MobySequence& seq = *cls.sequences[s.target_sequence];
    const int frames = seq.header[16];
    const F minus_one{0xbf800000};
    if (!negative) {
        // Phases from 0.99609375 to 1.00390625 (0x3f808000) count as exactly 1, so the remainder
        // carried over is 0.
        if (p.bits - 0x3f7f0000u < 98305) p = kOne;
        F r = add(p, minus_one);
        // The first crossing completes the move to the target sequence. These writes stay even if
        // step_for fails below.
        if (s.current_sequence != s.target_sequence) {
            s.trigger_count = seq.header[18];
            s.current_sequence = s.target_sequence;
        }
        for (int crossings = 0;; ++crossings) {
            // The remainder is carried as a fraction of the old step and rescaled to the new one:
            // phase 1.125 with step 0.25 leaves 0.125, so q = 0.5, and a new step of 0.5 gives
            // phase 0.25.
            F q = ps2_div(r, s.step);
            int n = s.next_frame;
            F ns;
            if (!step_for(seq, n, ns)) return false;
            s.phase = mul(ns, q);
            s.current_frame = static_cast<uint8_t>(n);
            s.next_frame = n + 1 >= frames ? 0 : static_cast<uint8_t>(n + 1);
            s.step = ns;
            s.advance_flags |= 1;
            if (n + 1 >= frames) s.advance_flags |= 2;
            // A phase of exactly 1 is left for the next call; more than that crosses another
            // frame. The limit on crossings ends a loop whose phase doesn't come down.
            if (static_cast<int32_t>(s.phase.bits) < 0x3f800001 || crossings + 1 >= 65536) return true;
            r = add(s.phase, minus_one);
        }
    }
    int c = s.current_frame;
    for (int crossings = 0;; ++crossings) {
        F q = ps2_div(p, s.step);
        // Going back from frame 0 leads to the last one by the header's count. With a count of 0
        // that gives -1, and the call fails below.
        int prev = (c == 0 ? frames : c) - 1;
        F ns;
        if (prev < 0 || !step_for(seq, prev, ns)) return false;
        s.current_frame = static_cast<uint8_t>(prev);
        s.next_frame = static_cast<uint8_t>(c);
        s.advance_flags |= 1;
        if (c == 0) s.advance_flags |= 2;
        s.step = ns;
        // The overshoot is negative, so adding 1 measures it from the end of the earlier frame:
        // phase -0.125 with step 0.25 gives q = -0.5, and a new step of 0.5 gives 0.75.
        s.phase = add(mul(ns, q), kOne);
        p = s.phase;
        if (!(p.bits >> 31) || crossings + 1 >= 65536) return true;
        c = prev;
    }
}

}  // namespace qz::formats::test
