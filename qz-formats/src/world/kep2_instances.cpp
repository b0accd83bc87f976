/*
 * Reads the tie and shrub instance lists from named gameplay sections. Each section starts with
 * its count, which is capped before it is used for any size; ties then pass through a converting
 * reader, while shrubs are read as stored.
 */
#include "qz-formats/src/world/kep2_instances.hpp"

#include "qz-formats/src/level/kep2_level.hpp"

namespace qz::formats {

namespace {
constexpr uint32_t kMaxInstances = 100000;
}

FResult<std::vector<TieInstance>> kep2_tie_instances(Bytes gameplay) {
    QZ_TRY(std::optional<Bytes> section, kep2_gameplay_section(gameplay, "tie_instances"));
    if (!section) return std::vector<TieInstance>{};
    QZ_TRY(uint32_t count, read_u32_at(*section, 0));
    if (count > kMaxInstances) return FormatError::msg("implausible tie instance count");
    Kep2TieInstances it{*section, 0, count, std::nullopt};
    std::vector<TieInstance> out = kep2_collect_tie_instances(it);
    // The collector returns a plain vector and reports failure through the iterator, so the error
    // has to be tested before the list is returned.
    if (it.error) return std::move(*it.error);
    return out;
}

FResult<std::vector<ShrubInstance>> kep2_shrub_instances(Bytes gameplay) {
    QZ_TRY(std::optional<Bytes> section, kep2_gameplay_section(gameplay, "shrub_instances"));
    if (!section) return std::vector<ShrubInstance>{};
    QZ_TRY(uint32_t count, read_u32_at(*section, 0));
    if (count > kMaxInstances) return FormatError::msg("implausible shrub instance count");
    const uint64_t size = uint64_t{count} * sizeof(ShrubInstance);
    if (16 + size > section->size()) return FormatError::range("shrub instances", 16, size, section->size());
    return read_pod_array<ShrubInstance>(*section, 16, count, "shrub instances");
}

}  // namespace qz::formats
