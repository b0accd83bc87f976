/*
 * Draws bind poses, frames, playback states, layers and manipulators that are mostly usable but
 * now and then reach past a limit or hit a special value. A pose is made first, with its frames
 * encoded and read back through the frame reader, and the state and layer draws then take their
 * ranges from that pose. The draws share one engine, so adding, removing or reordering a draw
 * changes what a seed yields from there on. Indices are often drawn a little past the end on
 * purpose, to reach the paths that reject or skip them.
 */
#include "qz-formats/tests/support/anim_random.hpp"

#include <algorithm>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats::test {

// Five draws in 40 go to special words; the rest get a random sign and fraction with an exponent
// from min_exp to max_exp, both ends included. The range needs max_exp >= min_exp.
Ps2Float AnimRandom::word(int min_exp, int max_exp) {
    switch (below(40)) {
    case 0: return Ps2Float{0};
    case 1: return Ps2Float{0x80000000u};
    case 2: return Ps2Float{0x3f800000u};
    case 3: return Ps2Float{static_cast<uint32_t>(rng()) & 0x807fffffu};  // zero exponent, stray fraction
    case 4:
        // Leaves the switch, not the function, so a moderate generator draws an ordinary word here
        // instead.
        if (moderate) break;
        return Ps2Float{(static_cast<uint32_t>(rng()) & 0x807fffffu) | 0x7f800000u};  // exponent 255
    default: break;
    }
    const uint32_t e = static_cast<uint32_t>(min_exp) + below(static_cast<uint32_t>(max_exp - min_exp + 1));
    // The mask keeps the sign and the fraction and clears the exponent, so that e can be put in
    // its place.
    return Ps2Float{(static_cast<uint32_t>(rng()) & 0x807fffffu) | e << 23};
}

Ps2Float AnimRandom::phase() {
    switch (below(20)) {
    case 0: return Ps2Float{0};
    case 1: return Ps2Float{0x80000000u};
    case 2: return Ps2Float{0x3f800000u};
    // Runs from 0x3f7f0000 (0.99609375) to 0x3f80ffff (about 1.0078), which covers both sides of 1
    // and the range that reference_advance snaps to 1.
    case 3: return Ps2Float{0x3f7f0000u + below(0x20000)};  // around the end of a blend
    case 4: return word(120, 130);
    case 5: return Ps2Float{static_cast<uint32_t>(rng()) & 0x007fffffu};
    // A count below 2^20 fits a float's 24-bit significand, so the division is exact and the
    // result stays below 1.
    default: return Ps2Float::from_host(static_cast<float>(below(1 << 20)) / (1 << 20));
    }
}

MobyFrame AnimRandom::frame(uint32_t joints) {
    FrameSpec f;
    f.step = chance(10) ? 0.0f : static_cast<float>(1 + below(16)) / 16.0f;
    // One frame in five gets any count from 0 to joints + 2, so some joints have no quaternion
    // record and some records have no joint.
    const uint32_t quats = chance(80) ? joints : below(joints + 3);
    for (uint32_t j = 0; j < quats; ++j) {
        if (chance(20)) {
            // Read as lanes / 32768 this is (0, 0, 0, -1): no rotation, but with the sign of w
            // negative.
            f.quats.push_back({0, 0, 0, -32768});
        } else {
            // Zero lanes are common in real data and decide the signs of zeros.
            std::array<int16_t, 4> q;
            for (auto& lane : q) lane = chance(25) ? 0 : static_cast<int16_t>(rng());
            f.quats.push_back(q);
        }
    }
    // Mostly a joint of the class or one of the two indices after it; one time in ten any byte,
    // which includes those with bit 0x80 set.
    auto joint = [&]() -> uint16_t {
        if (chance(10)) return static_cast<uint16_t>(below(256));
        return static_cast<uint16_t>(below(joints + 2));
    };
    for (uint32_t i = below(5); i > 0; --i) {
        // 4096 stands for a scale of 1, as the scale lanes are divided by 4096.
        const uint16_t v = chance(30) ? 4096 : static_cast<uint16_t>(rng());
        // The last value holds the flags. Bit 0x80 is set in about three records of four (half
        // directly, half of the rest by chance); the reference takes those as joint scales and the
        // others as post scales.
        f.scales.push_back({v, static_cast<uint16_t>(chance(50) ? v : rng()), static_cast<uint16_t>(rng()), joint(),
                            static_cast<uint16_t>(chance(50) ? 0x80 : below(256))});
    }
    for (uint32_t i = below(5); i > 0; --i)
        f.translations.push_back({static_cast<int16_t>(rng()), static_cast<int16_t>(rng() % 200),
                                  static_cast<int16_t>(rng()), static_cast<int16_t>(joint())});
    const std::vector<uint8_t> bytes = encode_frame(f);
    // The result is dereferenced unchecked, so whatever is drawn above has to stay within what
    // encode_frame and read_moby_frame accept.
    return *read_moby_frame(bytes, 0);
}

MobyBindPose AnimRandom::pose_class(uint32_t joints) {
    MobyBindPose c;
    c.joint_count = joints;
    for (uint32_t j = 0; j < joints; ++j) {
        Ps2Mat4 m{};
        if (chance(50)) {
            // Half of the bind matrices are an identity with a random translation; the others have
            // random words in all 16 lanes.
            for (int i = 0; i < 4; ++i) m[i][i] = Ps2Float{0x3f800000u};
            m[3] = {word(), word(), word(), Ps2Float{0x3f800000u}};
        } else {
            for (auto& row : m)
                for (int i = 0; i < 4; ++i) row[i] = word(115, 130);
        }
        c.bind.push_back(m);
        c.joint_records.push_back({word(), word(), word()});
        uint32_t parent = 0;
        const uint32_t pick = below(20);
        // Joint 0 has no earlier joint, so for it these picks fall through and leave the word 0,
        // which means no parent.
        if (pick < 14 && j > 0)
            parent = parent_word(below(j));
        else if (pick == 14)
            parent = parent_word(below(112));  // itself, a later joint or one past the evaluated ones
        else if (pick == 15)
            parent = parent_word(below(j + 1)) | (1u << below(6));
        else if (pick == 16)
            parent = parent_word(112 + below(20));
        else if (pick == 17)
            parent = static_cast<uint32_t>(rng());
        c.joint_words.push_back(parent);
    }
    const uint32_t sequences = 1 + below(4);
    for (uint32_t s = 0; s < sequences; ++s) {
        if (chance(15)) {
            // An empty slot: the index is in range but there is no sequence behind it.
            c.sequences.emplace_back();
            continue;
        }
        MobySequence seq;
        // A present sequence may still have no frames, a different case from the empty slot above.
        const uint32_t frames = chance(10) ? 0 : 1 + below(5);
        for (uint32_t f = 0; f < frames; ++f) seq.frames.push_back(frame(joints));
        seq.header[16] = static_cast<uint8_t>(frames);
        seq.header[17] = static_cast<uint8_t>(rng());
        const uint32_t triggers = below(4);
        for (uint32_t t = 0; t < triggers; ++t)
            seq.triggers.push_back((below(frames * 16 + 8) << 16) | static_cast<uint32_t>(rng() & 0xffff));
        // The count in the header may exceed the triggers stored by up to two.
        seq.header[18] = static_cast<uint8_t>(triggers + (chance(20) ? below(3) : 0));
        const Ps2Float step = chance(60) ? Ps2Float{0} : Ps2Float::from_host(static_cast<float>(1 + below(16)) / 8.0f);
        // Bytes 24 to 27 hold the sequence's step in little-endian order. When it isn't zero it
        // takes the place of the steps of the frames.
        for (int i = 0; i < 4; ++i) seq.header[24 + i] = static_cast<uint8_t>(step.bits >> (8 * i));
        c.sequences.push_back(std::move(seq));
    }
    return c;
}

MobyAnimState AnimRandom::state(const MobyBindPose& cls) {
    // Mostly frames that exist, so that the evaluation runs to its end.
    std::vector<std::pair<uint8_t, uint8_t>> valid;
    for (size_t q = 0; q < cls.sequences.size(); ++q)
        if (cls.sequences[q])
            for (size_t f = 0; f < cls.sequences[q]->frames.size(); ++f)
                valid.emplace_back(static_cast<uint8_t>(q), static_cast<uint8_t>(f));
    const uint32_t seqs = static_cast<uint32_t>(cls.sequences.size());
    auto junk = [&] { return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(below(seqs + 2)), static_cast<uint8_t>(below(7))); };
    // When there is no valid frame the junk draw is the only choice, and the test must come first
    // because an index can't be drawn from an empty list.
    auto pick = [&] { return valid.empty() || chance(8) ? junk() : valid[below(static_cast<uint32_t>(valid.size()))]; };
    MobyAnimState s;
    auto [cur_seq, cur_frame] = pick();
    // Sequence 255 makes the pose start from the snapshot frame instead of a frame of the class.
    s.current_sequence = chance(10) ? 255 : cur_seq;
    s.current_frame = cur_frame;
    const uint32_t how = below(10);
    if (how < 4) {  // the next frame of the same sequence
        s.target_sequence = s.current_sequence == 255 ? cur_seq : s.current_sequence;
        s.next_frame = static_cast<uint8_t>(s.current_frame + 1);
        const MobySequence* seq = cls.sequence(s.target_sequence);
        // Past the last frame the next one is usually 0, as in a loop; one time in five it's left
        // out of range.
        if (seq && s.next_frame >= seq->frames.size() && chance(80)) s.next_frame = 0;
    } else {
        auto [t_seq, t_frame] = pick();
        s.target_sequence = t_seq;
        s.next_frame = t_frame;
    }
    s.phase = phase();
    s.speed = chance(70) ? Ps2Float{0x3f800000u} : word(120, 130);
    s.step = chance(10) ? Ps2Float{0} : Ps2Float::from_host(static_cast<float>(1 + below(64)) / 32.0f);
    s.trigger_count = static_cast<uint8_t>(below(4));
    s.advance_flags = static_cast<uint8_t>(below(4));
    return s;
}

AnimLayer AnimRandom::layer(const MobyBindPose& cls, const MobyBindPose* other) {
    AnimLayer l;
    for (uint32_t i = 1 + below(4); i > 0; --i) l.joint_list.push_back(static_cast<uint8_t>(below(cls.joint_count + 3)));
    const uint32_t other_joints = other ? other->joint_count : 0;
    // The map's length runs from 0 to one more than the other class has joints, so it can be too
    // short or too long.
    for (uint32_t i = below(other_joints + 2); i > 0; --i)
        l.joint_map.push_back(static_cast<uint8_t>(below(cls.joint_count + 2)));
    l.other_class = other;
    l.source_a = static_cast<uint8_t>(below(4));
    l.source_b = static_cast<uint8_t>(below(4));
    l.n = chance(40) ? Ps2Float{0} : phase();
    const uint32_t pick = below(6);
    // Weights of 0 and -0.5 make the reference skip the layer, and 1 replaces the pose's share
    // entirely.
    l.k = pick == 0 ? Ps2Float{0} : pick == 1 ? Ps2Float{0xbf000000u} : pick == 2 ? Ps2Float{0x3f800000u} : phase();
    const MobyBindPose& src = other ? *other : cls;
    // Either class may be the source of a layer's frames, so the larger sequence count sets the
    // range, plus one index past it.
    const uint32_t seqs = static_cast<uint32_t>(std::max(src.sequences.size(), cls.sequences.size()));
    l.sequence_a = static_cast<uint8_t>(below(seqs + 1));
    l.sequence_b = chance(50) ? l.sequence_a : static_cast<uint8_t>(below(seqs + 1));
    l.frame_a = static_cast<uint8_t>(below(5));
    // Half of the pairs are consecutive frames; with equal sequences these take the plain blend
    // without normalizing.
    l.frame_b = chance(50) ? static_cast<uint8_t>(l.frame_a + 1) : static_cast<uint8_t>(below(5));
    return l;
}

JointManipulator AnimRandom::manipulator(uint32_t joints) {
    JointManipulator m;
    // Steps of 0.001 from -1 to 1. The quaternion built from it isn't normalized.
    auto unit = [&] { return static_cast<float>(static_cast<int32_t>(below(2001)) - 1000) / 1000.0f; };
    m.quaternion = {unit(), unit(), unit(), unit()};
    m.h = static_cast<float>(below(1001)) / 1000.0f;
    m.scale = {1.0f + unit() / 2, 1.0f, 1.0f - unit() / 4};
    m.translation = {unit() * 10, unit(), 0.0f};
    m.joint = static_cast<uint8_t>(below(joints + 4));
    // The reference composes in mode 0 and blends in the other two alike.
    m.mode = static_cast<uint8_t>(below(3));
    return m;
}

}  // namespace qz::formats::test
