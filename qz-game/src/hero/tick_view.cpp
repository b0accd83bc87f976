/*
 * Answers the tick view's lookups by searching the borrowed context from the front, and gives the
 * shared table its copy-on-write step. A row without an entry yields an empty optional, false or
 * 0, and the first match wins.
 */
#include "qz-game/src/hero/tick_view.hpp"

#include <algorithm>

namespace qz::game {

std::vector<SharedRecord>& shared_table_make_mut(SharedRecordTable& holder) {
    // A null holder gets an empty table. With a second holder, writing in place would change what
    // that one reads, hence the copy.
    if (!holder) holder = std::make_shared<std::vector<SharedRecord>>();
    else if (holder.use_count() > 1) holder = std::make_shared<std::vector<SharedRecord>>(*holder);
    return *holder;
}

std::optional<TriggerView> TickView::trigger_of(uint64_t row) const {
    for (const TriggerRecord& t : c_->triggers)
        if (t.row == row) return TriggerView{t.trigger, t.position, t.rows, t.priority};
    return std::nullopt;
}

bool TickView::is_trigger_row(uint64_t row) const {
    return std::find(c_->trigger_rows.begin(), c_->trigger_rows.end(), row) != c_->trigger_rows.end();
}

std::span<const SharedRecord> TickView::shared_records() const {
    // The span points into the table, so it must not be used after the vector grows or is
    // replaced.
    if (!c_->shared_records) return {};
    return *c_->shared_records;
}

SpecialRecordsView TickView::special_records() const { return {c_->special, camera_eye()}; }

CameraEyeView TickView::camera_eye() const { return {c_->camera_eye, c_->camera_values}; }

std::optional<ReferenceView> TickView::reference_moby(uint64_t row) const {
    const ReferenceMoby& r = c_->reference;
    if (r.tag != 1 || r.row != row) return std::nullopt;
    return ReferenceView{r.position, r.class_id, r.heading};
}

uint16_t TickView::target_word(uint64_t row) const {
    for (const auto& [r, word] : c_->target_words)
        if (r == row) return word;
    return 0;
}

std::optional<std::span<const Ps2Vec>> TickView::path_points(uint64_t index) const {
    // The context holds one path, so any other index finds nothing.
    if (index != c_->path_index || !c_->path) return std::nullopt;
    return std::span<const Ps2Vec>(*c_->path);
}

}  // namespace qz::game
