/*
 * Builds frame tables from a level's class records, so that a sequence can be read without going
 * back to the record. Each table still points at its record, so the two are kept together in one
 * entry that shares ownership. The hero's entry is found by slot and the others by class id.
 * Lookups hand out pointers into the shared map, so the sets must outlive them.
 */
#include "qz-engine/src/gameplay/sequence_sets.hpp"

#include <unordered_set>
#include <utility>

#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::engine::gameplay {

namespace {

ClassSequences class_sequences(std::shared_ptr<const formats::MobyBindPose> record) {
    ClassSequences out;
    // Must run before the move below, which leaves `record` null.
    out.set = sequence_set_of(*record);
    out.record = std::move(record);
    return out;
}

}  // namespace

game::HeroSequenceSet sequence_set_of(const formats::MobyBindPose& record) {
    game::HeroSequenceSet set;
    // A plain pointer: the caller has to keep the record alive as long as the set.
    set.pose = &record;
    set.sequences.reserve(record.sequences.size());
    for (const std::optional<formats::MobySequence>& s : record.sequences) {
        if (!s) {
            // Keeps later sequences at their record's index: with slot 1 empty, sequence 2 still
            // sits at 2.
            set.sequences.emplace_back();
            continue;
        }
        game::HeroSequence h;
        h.frames.reserve(s->frames.size());
        for (const formats::MobyFrame& f : s->frames) h.frames.push_back({f.step(), game::anim_frame_time(f)});
        h.end_count = s->frame_count();
        h.sound = s->header[17];
        h.seq_byte = s->header[18];
        set.sequences.push_back(std::move(h));
    }
    return set;
}

HeroSequenceSets level_sequence_sets(const LevelData& level, uint64_t hero_class_slot) {
    HeroSequenceSets out;
    const std::vector<formats::LevelMobyClass>& classes = level.mobys.classes;
    if (hero_class_slot < level.class_data.size() && level.class_data[hero_class_slot])
        out.hero = std::make_shared<const ClassSequences>(class_sequences(level.class_data[hero_class_slot]));
    auto by_class = std::make_shared<std::unordered_map<uint16_t, ClassSequences>>();
    std::unordered_set<int32_t> seen;
    for (size_t k = 0; k < classes.size() && k < level.class_data.size(); ++k) {
        // The first class of an id holds it, with or without a record.
        const int32_t id = classes[k].class_id;
        // The insert comes first so that a class without a record still claims its id. The range
        // test keeps the cast below from wrapping: 0x10000 would become class 0.
        if (!seen.insert(id).second || id < 0 || id > 0xffff || !level.class_data[k]) continue;
        by_class->emplace(static_cast<uint16_t>(id), class_sequences(level.class_data[k]));
    }
    out.classes = std::move(by_class);
    return out;
}

const game::HeroSequenceSet* class_sequence_set(const HeroSequenceSets& sets, uint16_t class_id) {
    if (!sets.classes) return nullptr;
    const auto it = sets.classes->find(class_id);
    return it == sets.classes->end() ? nullptr : &it->second.set;
}

}  // namespace qz::engine::gameplay
