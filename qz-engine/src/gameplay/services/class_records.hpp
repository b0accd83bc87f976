// The game-side class record of a moby class in the loaded level: the
// level's class list and its parallel list of class records, built together
// at load. A class without a record (no model) answers none.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "qz-formats/src/moby/joints.hpp"

namespace qz::engine::gameplay {

class ClassRecordLookup {
public:
    ClassRecordLookup(std::span<const uint32_t> class_ids,
                      std::span<const std::shared_ptr<const formats::MobyBindPose>> records)
        : class_ids_(class_ids), records_(records) {}

    // The record of the first list entry with the class id; none when the
    // class is not listed. A listed class past the end of the record list
    // stops the program: the two lists always have one length.
    const formats::MobyBindPose* find(uint16_t class_id) const;

private:
    std::span<const uint32_t> class_ids_;
    std::span<const std::shared_ptr<const formats::MobyBindPose>> records_;
};

}  // namespace qz::engine::gameplay
