/*
 * Scans the class ids from the front and hands out a plain pointer; the record list keeps the
 * ownership.
 */
#include "qz-engine/src/gameplay/services/class_records.hpp"

#include "core/src/checked.hpp"

namespace qz::engine::gameplay {

const formats::MobyBindPose* ClassRecordLookup::find(uint16_t class_id) const {
    for (size_t i = 0; i < class_ids_.size(); ++i)
        if (class_ids_[i] == class_id) return at(records_, i).get();
    return nullptr;
}

}  // namespace qz::engine::gameplay
