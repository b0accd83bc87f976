/*
 * Reads one of a class's joint lists by following the header to a count, a pointer table and a
 * terminated byte list, and builds the per-joint arrays pose evaluation starts from. The three
 * steps share no state: lists come from the raw class block, the bind pose from an already parsed
 * MobyClass.
 */
#include "qz-formats/src/moby/joints.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::formats {

FResult<JointList> read_joint_list(Bytes data, const std::array<uint8_t, 72>& header, int64_t n) {
    const int32_t table = *read_i32_at(Bytes(header), 28);
    if (table < 1) return FormatError::msg("class has no joint lists");
    const uint64_t at = static_cast<uint64_t>(table);
    QZ_TRY(int32_t count, read_i32_at(data, at));
    // A negative count is clamped to 0, so it rejects every n instead of passing the test.
    if (n < 0 || n >= std::max<int64_t>(count, 0))
        return FormatError::msg(fmt::format("joint list {} of {}", n, count));
    QZ_TRY(int32_t list, read_i32_at(data, at + 4 + 4 * static_cast<uint64_t>(n)));
    if (list < 1) return FormatError::msg("null joint list pointer");
    const uint64_t l = static_cast<uint64_t>(list);
    QZ_TRY(uint16_t a, read_u16_at(data, l));
    QZ_TRY(uint16_t b, read_u16_at(data, l + 2));
    // Both lengths are signed halves, tested together. With a = 3 and b = 2 the first list is at l
    // + 4, the second at l + 7 and the 0xff at l + 9.
    if ((a | b) & 0x8000) return FormatError::msg("negative joint list length");
    QZ_TRY(Bytes first, sub_slice(data, l + 4, a, "joint list"));
    QZ_TRY(Bytes second, sub_slice(data, l + 4 + a, b, "joint list"));
    QZ_TRY(uint8_t end, read_u8_at(data, l + 4 + a + b));
    if (end != 0xff) return FormatError::msg("joint list without 0xff terminator");
    return JointList{{first.begin(), first.end()}, {second.begin(), second.end()}};
}

MobyBindPose moby_class_bind_pose(const MobyClass& cls, std::vector<std::optional<MobySequence>> sequences) {
    MobyBindPose p;
    p.joint_count = cls.joint_count();
    p.sequences = std::move(sequences);
    for (uint32_t i = 0; i < p.joint_count; ++i) {
        // Joints without stored data get an identity matrix, zero translation and word 0, so bind,
        // joint_records and joint_words all end up joint_count long.
        p.bind.push_back(i < cls.skeleton.size() ? cls.skeleton[i] : identity_matrix());
        std::array<Ps2Float, 3> rest{};
        uint32_t word = 0;
        if (i < cls.common_transforms.size()) {
            const Bytes t(cls.common_transforms[i]);
            for (size_t k = 0; k < 3; ++k) rest[k] = Ps2Float::from_bits(*read_u32_at(t, 4 * k));
            word = *read_u32_at(t, 12);
        }
        p.joint_records.push_back(rest);
        p.joint_words.push_back(word);
    }
    return p;
}

std::vector<Ps2Vec> transform_points_scaled(std::span<const Ps2Vec> points, const Ps2Mat34& matrix,
                                            const Ps2Vec& offset, Ps2Float scale) {
    std::vector<Ps2Vec> out;
    ps2_transform_points(points, ps2_div_1024(scale), matrix, Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne},
                         offset, out);
    return out;
}

}  // namespace qz::formats
