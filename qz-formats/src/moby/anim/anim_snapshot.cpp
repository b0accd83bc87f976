/*
 * Evaluates a moby's animation pose in two ways that share the row layout of JointChannel. During
 * blending, row 0 holds the earlier keyframe's scale and then the quaternion, row 1 the final
 * scale, row 2 the final translation and row 3 the later keyframe's translation. Both paths find
 * their keyframes, fill rest channels, lay the keyframe records over them and blend, then apply
 * layers and after those the manipulators. snapshot_pose quantises the result back into a
 * MobyFrame, while pose_lists multiplies chosen joints up their parent chains into matrices. The
 * remaining pose functions are thin entry points to these two.
 */
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "qz-formats/src/moby/anim/anim_math.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::formats {

namespace {

constexpr Ps2Float k32768{0x47000000};

// Indexes joint_records without a check, so j must be below its size; the cap on n in
// snapshot_pose guarantees that.
Ps2Vec rest_of(const MobyBindPose& cls, uint32_t j) {
    const auto& r = cls.joint_records[j];
    return {r[0], r[1], r[2], ps2::kZero};
}

// The blends of one list of joints, rows `a` and `b` into row `out` (lanes
// 0-2; lane 3 of `out` is kept). A joint's rows are read before the previous
// listed joint's result is written, so a joint listed twice in a row blends
// from its unblended rows both times.
void blend_listed(std::span<JointChannel> ch, std::span<const uint8_t> list, int a, int b, int out, Ps2Float w0,
                  Ps2Float t) {
    bool pending = false;
    uint8_t pending_joint = 0;
    Ps2Vec pending_xyz;
    for (uint8_t k : list) {
        // Only neighbours in the list get unblended rows. For the list 5, 5 both blends read the
        // original rows, but for 5, 6, 5 the first result is written while 6 is handled, so the
        // last entry blends from an already blended row.
        const Ps2Vec from = ch[k][a], to = ch[k][b];
        if (pending)
            for (int i = 0; i < 3; ++i) ch[pending_joint][out][i] = pending_xyz[i];
        for (int i = 0; i < 3; ++i) pending_xyz[i] = blend_keyframe_channel(from, w0, to, t, i);
        pending = true;
        pending_joint = k;
    }
    // The loop writes a result only when the next entry arrives, so the last joint's result is
    // still held here.
    if (pending)
        for (int i = 0; i < 3; ++i) ch[pending_joint][out][i] = pending_xyz[i];
}

// Truncated toward zero and saturated, as the console stores a float into an integer.
int32_t to_int(Ps2Float v) { return ps2_float_to_int(v); }

// Converts to 12 fraction bits by way of 15: 1.0 becomes 32768 and, shifted right by 3, 0x1000. A
// negative product turns into a huge unsigned value, so it takes the same 0xffff as a scale too
// large for 16 bits.
uint16_t encode_scale(Ps2Float s) {
    const uint32_t v = static_cast<uint32_t>(to_int(ps2_mul(s, k32768)));
    return v > 0x7fff7 ? 0xffff : static_cast<uint16_t>(v >> 3);
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::optional<MobyFrame> snapshot_pose(const MobyBindPose& cls, const MobyAnimState& state,
                                       const MobyFrame* previous_snapshot, std::span<const AnimLayer> layers,
                                       std::span<const JointManipulator> manipulators) {
    const PoseFrames frames = find_pose_frames(cls, state, previous_snapshot);
    if (!frames.found) return std::nullopt;
    const MobyFrame& from = *frames.from;
    const MobyFrame* to = frames.to;
    const Ps2Float t = state.phase;
    const Ps2Float w0 = ps2_sub(ps2::kOne, t);
    // Capped at 256 because a record stores its joint in one byte, and at the size of
    // joint_records because the rest pose is read from there for each encoded joint.
    const uint32_t n = std::min<uint32_t>(std::min<uint32_t>(cls.joint_count, 256),
                                          static_cast<uint32_t>(cls.joint_records.size()));

    // Records name any joint byte: all 256 channels exist, only n are encoded.
    std::vector<JointChannel> ch(256);
    for (uint32_t j = 0; j < n; ++j) {
        set_rest_channel(ch[j], cls, j);
        for (int i = 0; i < 3; ++i) ch[j][3][i] = ps2_flush_zero(ch[j][3][i]);
    }
    std::vector<uint8_t> scale_list, move_list;
    std::array<bool, 256> scale_from{}, move_from{};
    // Turns the top two bits of the kind byte into a word: 0x80 gives 1, and 0x00 gives 0 - 1,
    // which is all ones. The encoding below tests bit 7 of this word to get the kind byte back.
    auto kind_word = [](const std::array<uint8_t, 8>& r) { return Ps2Float{static_cast<uint32_t>((r[7] >> 6) - 1)}; };
    for (const auto& r : from.scale_records) {
        const uint8_t k = r[6];
        const Ps2Vec v = scale_values(r);
        // With a second keyframe this scale waits in row 0 for the blend; without one it goes
        // straight to row 1, where the encoding reads it. Lane 3 of the row is carried over
        // because it is not part of the scale.
        ch[k][to ? 0 : 1] = {v.x, v.y, v.z, ch[k][to ? 0 : 1].w};
        ch[k][1].w = kind_word(r);
        scale_list.push_back(k);
        scale_from[k] = true;
    }
    for (const auto& r : from.translation_records) {
        const uint8_t k = r[6];
        const Ps2Vec v = translation_values(r);
        ch[k][2] = {v.x, v.y, v.z, ch[k][2].w};
        move_list.push_back(k);
        move_from[k] = true;
    }
    if (to) {
        for (const auto& r : to->scale_records) {
            const uint8_t k = r[6];
            const Ps2Vec v = scale_values(r);
            ch[k][1] = {v.x, v.y, v.z, kind_word(r)};
            // A joint already listed by the first keyframe is not listed again, as a second blend
            // could start from the first one's result. A joint found in just one keyframe is still
            // blended, against whatever its channel held in the other row.
            if (!scale_from[k]) scale_list.push_back(k);
        }
        for (const auto& r : to->translation_records) {
            const uint8_t k = r[6];
            const Ps2Vec v = translation_values(r);
            ch[k][3] = {v.x, v.y, v.z, ch[k][3].w};
            if (!move_from[k]) move_list.push_back(k);
        }
        // Must run before blend_pose_quaternions: row 0 still holds the first keyframe's scales
        // here, and the encoding later reads that row as the quaternion.
        blend_listed(ch, scale_list, 0, 1, 1, w0, t);
        // The blended translation lands in row 2, where the encoding reads it.
        blend_listed(ch, move_list, 2, 3, 2, w0, t);
    }

    // The addition is done in int, so frame 255 followed by frame 0 does not count as consecutive:
    // 256 is compared with 0.
    const bool consecutive =
        state.current_sequence == state.target_sequence && state.current_frame + 1 == state.next_frame;
    const std::span<JointChannel> live(ch.data(), n);
    blend_pose_quaternions(from, to, w0, t, consecutive, live);
    // Layers and manipulators work on the blended channels before encoding, so their effect is
    // baked into the captured keyframe.
    apply_anim_layers(cls, layers, live, n);
    apply_joint_manipulators(manipulators, live, n, n, false);

    MobyFrame f;
    std::vector<uint8_t> quats, scales, moves;
    for (uint32_t j = 0; j < n; ++j) {
        std::array<int16_t, 4> q;
        for (int i = 0; i < 4; ++i) {
            const Ps2Float lane = ch[j][0][i];
            const int32_t v = lane.is_zero() ? 0 : to_int(ps2_mul(lane, k32768));
            // A lane of 1.0 scales to 32768, one more than int16_t holds, and is stored as 32767;
            // -1.0 fits exactly as -32768.
            q[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
            put16(quats, static_cast<uint16_t>(q[i]));
        }
        f.quaternions.push_back(q);

        const uint16_t sx = encode_scale(ch[j][1].x), sy = encode_scale(ch[j][1].y), sz = encode_scale(ch[j][1].z);
        // The test is made on encoded values, so a scale that differs from 1.0 by less than the
        // encoding can show also gets no record. The joint's kind is dropped along with it.
        if (!(sx == 0x1000 && sy == 0x1000 && sz == 0x1000)) {
            // The inverse of kind_word for its two usual inputs: all ones has bit 7 set and gives
            // 0x00, while 1 has it clear and gives 0x80.
            const uint8_t kind = (ch[j][1].w.bits & 0x80) ? 0x00 : 0x80;
            const std::array<uint8_t, 8> rec = {static_cast<uint8_t>(sx), static_cast<uint8_t>(sx >> 8),
                                                static_cast<uint8_t>(sy), static_cast<uint8_t>(sy >> 8),
                                                static_cast<uint8_t>(sz), static_cast<uint8_t>(sz >> 8),
                                                static_cast<uint8_t>(j),  kind};
            f.scale_records.push_back(rec);
            scales.insert(scales.end(), rec.begin(), rec.end());
        }

        const Ps2Vec rest = rest_of(cls, j);
        std::array<uint16_t, 3> tv, rv;
        for (int i = 0; i < 3; ++i) {
            tv[i] = static_cast<uint16_t>(to_int(ch[j][2][i]));
            rv[i] = static_cast<uint16_t>(to_int(rest[i]));
        }
        // Both sides are truncated to whole units before they are compared. A joint resting at
        // 12.0 and posed at 12.7 yields 12 twice and gets no record.
        if (tv != rv) {
            const std::array<uint8_t, 8> rec = {static_cast<uint8_t>(tv[0]), static_cast<uint8_t>(tv[0] >> 8),
                                                static_cast<uint8_t>(tv[1]), static_cast<uint8_t>(tv[1] >> 8),
                                                static_cast<uint8_t>(tv[2]), static_cast<uint8_t>(tv[2] >> 8),
                                                static_cast<uint8_t>(j),     0};
            f.translation_records.push_back(rec);
            moves.insert(moves.end(), rec.begin(), rec.end());
        }
    }
    const uint32_t s_count = static_cast<uint32_t>(f.scale_records.size());
    const uint32_t t_count = static_cast<uint32_t>(f.translation_records.size());
    // The order of quaternions, scales and translations is fixed by the offsets in the header
    // below, and each entry is eight bytes long.
    f.payload = std::move(quats);
    f.payload.insert(f.payload.end(), scales.begin(), scales.end());
    f.payload.insert(f.payload.end(), moves.begin(), moves.end());
    const uint8_t one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    f.payload.insert(f.payload.end(), one, one + 8);

    const uint32_t records = n + s_count + t_count;
    // These are the fields read_moby_frame checks. With two joints, one scale and no translation
    // there are 3 records: 32 >> 4 gives 2 quadwords, 16 quaternion bytes, 1 scale, translation
    // offset 24 and 0 translations. The first two words are zero, so the frame's own step() is
    // 0.0.
    const uint16_t header[8] = {0, 0, 0, static_cast<uint16_t>((8 * records + 8) >> 4), static_cast<uint16_t>(8 * n),
                                static_cast<uint16_t>(s_count), static_cast<uint16_t>(8 * (n + s_count)),
                                static_cast<uint16_t>(t_count)};
    for (int i = 0; i < 8; ++i) {
        f.header[2 * i] = static_cast<uint8_t>(header[i]);
        f.header[2 * i + 1] = static_cast<uint8_t>(header[i] >> 8);
    }
    return f;
}

// Captures the keyframe blend alone, with no layers or manipulators applied.
std::optional<MobyFrame> snapshot_pose_default(const MobyBindPose& cls, const MobyAnimState& state,
                                               const MobyFrame* previous_snapshot) {
    return snapshot_pose(cls, state, previous_snapshot, {}, {});
}

namespace {

// Channels for the joints one pose reads, left unset until the pose sets them
// (a pose runs many times per tick: clearing all 128 would cost more than the
// pose of a small skeleton).
union PoseChannels {
    // The empty body leaves ch uninitialised, so a channel must be written before it is read.
    // pose_lists does this for the channels below `read`.
    PoseChannels() {}
    std::array<JointChannel, 128> ch;
};

// The pose of lists 0 .. count - 1 (list_at(i) gives list i) into out. Only
// the channels below e (past the last joint any list names) and the parents
// of the listed joints are read, so only those are set.
template <class ListAt>
void pose_lists(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot, size_t count,
                const ListAt& list_at, std::span<const AnimLayer> layers,
                std::span<const JointManipulator> manipulators, std::span<Ps2Mat4> out,
                std::span<const uint8_t> rows = {}) {
    const Ps2Mat4 identity = identity_matrix();
    const auto identities = [&] { std::fill(out.begin(), out.end(), identity); };
    if (cls.joint_count == 0) return identities();
    // The per-joint marks below are read only below e (needed, taken) or
    // below `read` (scaled, moved), so only that much of each is cleared.
    uint32_t e = 0;
    for (size_t i = 0; i < count; ++i) {
        const PoseJointList& list = list_at(i);
        // One empty list turns every output into the identity, not just its own, since there is no
        // last byte to read.
        if (list.empty()) return identities();
        // The lists 0, 3, 7 and 0, 2 give e = 8. A last byte of 0x80 or more is held to 128, so it
        // can't index past the channels.
        e = std::max<uint32_t>(e, std::min<uint32_t>(list.back() + 1u, 128));
    }
    std::array<bool, 128> needed;
    std::fill_n(needed.begin(), e, false);
    for (size_t i = 0; i < count; ++i)
        for (uint8_t b : list_at(i))
            if (b < e) needed[b] = true;
    const PoseFrames frames = find_pose_frames(cls, state, snapshot);
    if (!frames.found) return identities();
    const MobyFrame& from = *frames.from;
    const MobyFrame* to = frames.to;
    const Ps2Float t = state.phase;
    const Ps2Float w0 = ps2_sub(ps2::kOne, t);
    const uint32_t live_joints = std::min<uint32_t>(std::min<uint32_t>(cls.joint_count, 128),
                                                    static_cast<uint32_t>(cls.joint_records.size()));

    // A listed joint's parent comes from its joint word, which no step below
    // changes; a parent at or past e widens the channels read to all 128.
    uint32_t read = e;
    for (uint32_t j = 0; j < e && read < 128; ++j) {
        if (!needed[j]) continue;
        // Joints without rest data count as having joint word 0, which agrees with the zeroed
        // channel they are given below.
        const uint32_t word = j < live_joints && j < cls.joint_words.size() ? cls.joint_words[j] : 0;
        if (joint_word_parent(word) >= static_cast<int>(e)) read = 128;
    }

    PoseChannels channels;
    std::array<JointChannel, 128>& ch = channels.ch;
    for (uint32_t j = 0; j < read; ++j) {
        if (j < live_joints) set_rest_channel(ch[j], cls, j);
        else ch[j] = JointChannel{};
    }
    std::array<bool, 128> scaled, moved;
    std::fill_n(scaled.begin(), read, false);
    std::fill_n(moved.begin(), read, false);
    auto take = [&](const MobyFrame& f, bool is_to) {
        for (const auto& r : f.scale_records) {
            const uint8_t k = r[6];
            // Scale records without bit 0x80 are ignored here, though snapshot_pose keeps them.
            // The bound on k also protects the marks and channels, which are unset from `read` on.
            if (!(r[7] & 0x80) || k >= read) continue;
            const Ps2Vec v = scale_values(r);
            const int row = !to || is_to ? 1 : 0;
            ch[k][row] = {v.x, v.y, v.z, ch[k][row].w};
            // For the records let through, the kind byte shifted by 6 is 2 or 3, so this word is 1
            // or 2. Being non-zero, it sets the flag passed to joint_world_rows.
            ch[k][1].w = Ps2Float{static_cast<uint32_t>((r[7] >> 6) - 1)};
            scaled[k] = true;
        }
        for (const auto& r : f.translation_records) {
            const uint8_t k = r[6];
            if (k >= read) continue;
            const Ps2Vec v = translation_values(r);
            Ps2Vec& row = ch[k][is_to ? 3 : 2];
            // Lane 3 of row 2 holds the joint word that gives the parent, so it has to survive
            // this write.
            row = {v.x, v.y, v.z, row.w};
            moved[k] = true;
        }
    };
    take(from, false);
    if (to) {
        take(*to, true);
        // Driven by marks instead of a list, so a joint blends once however many records name it,
        // with the last record of each keyframe supplying the values.
        for (uint32_t j = 0; j < read; ++j) {
            for (int i = 0; i < 3 && scaled[j]; ++i) ch[j][1][i] = blend_keyframe_channel(ch[j][0], w0, ch[j][1], t, i);
            for (int i = 0; i < 3 && moved[j]; ++i) ch[j][2][i] = blend_keyframe_channel(ch[j][2], w0, ch[j][3], t, i);
        }
    }

    const uint32_t frame_step = static_cast<uint32_t>(state.next_frame) - state.current_frame;
    const uint32_t sequence_step = static_cast<uint32_t>(state.target_sequence) - state.current_sequence;
    const std::span<JointChannel> live(ch.data(), e);
    // With equal sequences the flag holds when the frame stays or moves on by one, as from 4 to 4
    // or 4 to 5. A wrap from 4 to 0 gives 0xfffc after the mask, which does not match 0.
    blend_pose_quaternions(from, to, w0, t, (frame_step & 0xfffe) == sequence_step, live);
    apply_anim_layers(cls, layers, live, e);
    apply_joint_manipulators(manipulators, live, e, 128, true);

    // The rows each joint's world matrix is read for: those its lists ask,
    // and all of a joint that a later joint builds on (an earlier one reads
    // its channel as it stands). A joint read for none is not taken.
    std::array<uint8_t, 128> taken;
    std::fill_n(taken.begin(), e, uint8_t{0});
    // Masks are OR-ed, so two lists ending on the same joint with masks 1 and 8 both get rows 0
    // and 3.
    for (size_t i = 0; i < count; ++i)
        taken[std::min<uint8_t>(list_at(i).back(), 127)] |= i < rows.size() ? rows[i] : 0xF;
    // Has to finish before the transform loop, which overwrites whole channels and with them the
    // joint words read here.
    for (uint32_t j = 0; j < e; ++j) {
        const int parent = needed[j] ? joint_word_parent(ch[j][2].w.bits) : -1;
        if (parent >= 0 && parent < static_cast<int>(j)) taken[parent] = 0xF;
    }
    // Ascending order matters: a parent with a lower index has already been replaced by its world
    // matrix when its child multiplies by it. A parent left out of the lists is never transformed,
    // and its raw channel would be used instead.
    for (uint32_t j = 0; j < e; ++j) {
        if (!needed[j] || taken[j] == 0) continue;
        const int parent = joint_word_parent(ch[j][2].w.bits);
        const Ps2Mat4 p = parent < 0 ? identity : ch[parent];
        ch[j] = joint_world_rows(ch[j], p, ch[j][1].w.bits != 0, taken[j]);
    }
    // Uses the same limit of 127 as the mask step, so the joint copied is the one whose rows were
    // requested.
    for (size_t i = 0; i < count; ++i) out[i] = ch[std::min<uint8_t>(list_at(i).back(), 127)];
}

}  // namespace

std::vector<Ps2Mat4> pose_joint_matrices(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                         std::span<const PoseJointList> joint_lists, std::span<const AnimLayer> layers,
                                         std::span<const JointManipulator> manipulators) {
    std::vector<Ps2Mat4> out(joint_lists.size());
    pose_lists(cls, state, snapshot, joint_lists.size(), [&](size_t i) -> const PoseJointList& { return joint_lists[i]; },
               layers, manipulators, out);
    return out;
}

void pose_matrices_into(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                        std::span<const PoseJointList* const> joint_lists, std::span<Ps2Mat4> out,
                        std::span<const uint8_t> rows) {
    // The pointers are dereferenced without a check, and `out` must hold at least one matrix per
    // list for first() to be valid. Extra matrices in `out` are left untouched.
    pose_lists(cls, state, snapshot, joint_lists.size(),
               [&](size_t i) -> const PoseJointList& { return *joint_lists[i]; }, {}, {}, out.first(joint_lists.size()),
               rows);
}

std::vector<Ps2Mat4> pose_matrices(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                   std::span<const PoseJointList> joint_lists) {
    return pose_joint_matrices(cls, state, snapshot, joint_lists, {}, {});
}

Ps2Mat4 pose_joints_in_lists(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                             const PoseJointList& joint_list) {
    // The result has one matrix per list, so index 0 exists even when the list is empty; it is
    // then the identity.
    return pose_joint_matrices(cls, state, snapshot, std::span(&joint_list, 1), {}, {})[0];
}

std::vector<Ps2Vec> pose_joints_vec(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                    std::span<const PoseJointList> joint_lists) {
    std::vector<Ps2Vec> out;
    for (const Ps2Mat4& m : pose_joint_matrices(cls, state, snapshot, joint_lists, {}, {})) out.push_back(m[3]);
    return out;
}

uint32_t ps2_normalize_axes(Ps2Mat34& m) {
    for (int c = 0; c < 3; ++c) {
        const Ps2Vec column{m[0][c], m[1][c], m[2][c], ps2::kZero};
        const Ps2Vec sq = vec3_square_ps2(column);
        const Ps2Float len = ps2_add(ps2_add(sq.x, sq.y), ps2_flush_zero(sq.z));
        Ps2Vec scaled{};
        // Skipping a zero length avoids a reciprocal root of zero and leaves the column zero.
        // Otherwise a column 3, 0, 4 has squared length 25 and is scaled by 1/5 to 0.6, 0, 0.8.
        if (len.bits != 0) scaled = vec3_scale_ps2(column, ps2_rsqrt(ps2::kOne, len));
        m[0][c] = scaled.x;
        m[1][c] = scaled.y;
        m[2][c] = scaled.z;
    }
    return m[0][2].bits;
}

}  // namespace qz::formats
