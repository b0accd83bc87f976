/*
 * Collects rows, templates and class ids in a builder and turns them into a level that can be
 * ticked without disc data. The setters only store what they are given; build() lays out the moby
 * table with the hero in row 0, fills the static rows, recounts the free slots and moves the table
 * into a new tick state. The builder is left unchanged, so it can make several levels, each with
 * its own play and class provider.
 */
#include "qz-game/tests/support/synthetic_level.hpp"

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {

std::optional<MobySpawnTemplate> FakeClassProvider::class_spawn_template(uint16_t class_id) const {
    const auto hit = templates.find(class_id);
    if (hit == templates.end()) return std::nullopt;
    return hit->second;
}

const formats::MobyBindPose* FakeClassProvider::class_data(uint16_t class_id) const {
    // The pointer refers into the map, whose entries stay put when other classes are added; it
    // holds until this class's entry is erased.
    const auto hit = data.find(class_id);
    return hit == data.end() ? nullptr : &hit->second;
}

formats::MobyBindPose encoded_class_data() {
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    formats::test::FrameSpec frame;
    frame.quats = {{0, 0, 0, 0x7fff}};
    formats::test::SequenceSpec sequence;
    // Both frames are the same, so stepping the sequence leaves the joint still.
    sequence.frames = {frame, frame};
    spec.sequences = {sequence};
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    // A failed parse gives back a default bind pose and reports no error, so a broken encoding
    // shows up as a class without its joint and sequence.
    if (!cls.ok()) return {};
    auto sequences = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!sequences.ok()) return {};
    return formats::moby_class_bind_pose(*cls, std::move(*sequences));
}

void digest_fields(Digest& d, const SyntheticLevel& level) { d.add(*level.play); }

SyntheticLevelBuilder& SyntheticLevelBuilder::static_moby(uint16_t class_id, Ps2Vec position) {
    statics_.push_back({class_id, position});
    return *this;
}

SyntheticLevelBuilder& SyntheticLevelBuilder::dynamic_slots(uint64_t count) {
    // Sets the count, so a second call replaces the first, whereas static_moby() adds a row with
    // each call.
    dynamic_ = count;
    return *this;
}

SyntheticLevelBuilder& SyntheticLevelBuilder::class_template(uint16_t class_id, const MobySpawnTemplate& t) {
    templates_[class_id] = t;
    return *this;
}

SyntheticLevelBuilder& SyntheticLevelBuilder::class_data(uint16_t class_id) {
    data_.push_back(class_id);
    return *this;
}

SyntheticLevelBuilder& SyntheticLevelBuilder::seed(uint32_t value) {
    seed_ = value;
    return *this;
}

MobyArray synthetic_moby_table(uint64_t statics, uint64_t dynamic) {
    MobyArray table;
    table.records.resize(statics + dynamic);
    for (uint64_t slot = 0; slot < table.records.size(); ++slot) {
        MobyRecord& m = table.records[slot];
        m.slot_tag = static_cast<uint16_t>(slot);
        m.slot_index = static_cast<uint32_t>(slot);
        m.pvars.assign(128, 0);
        if (slot < statics) m.state = 0;
    }
    table.first_dynamic = statics;
    return table;
}

SyntheticLevel SyntheticLevelBuilder::build() const {
    SyntheticLevel level;
    // The extra row is the hero's, so static i sits in row i + 1: two static mobys and 8 slots
    // make 11 rows, with first_dynamic at 3.
    MobyArray table = synthetic_moby_table(1 + statics_.size(), dynamic_);
    MobyRecord& hero = table.records[0];
    hero.class_id = 0;
    hero.hero_candidate = 1;
    hero.position = {formats::ps2::kOne, formats::ps2::kOne, formats::ps2::kZero, formats::ps2::kOne};
    for (size_t i = 0; i < statics_.size(); ++i) {
        MobyRecord& m = table.records[i + 1];
        m.class_id = statics_[i].class_id;
        m.position = statics_[i].position;
        // Templates are looked up here and not in static_moby(), so the builder's calls may come
        // in either order; a class without one leaves the row's update fields at their defaults.
        if (const auto t = templates_.find(m.class_id); t != templates_.end()) {
            m.has_update = t->second.has_update;
            m.routine_address = t->second.routine_address;
            m.priority = t->second.priority;
        }
    }
    moby_free_slots_recount(table, 0);
    // The hero is only placed at his moby: the levels of the moby runtime's
    // tests leave the hero's moby, its flags and the seed as they lay them out.
    // The hero core's quiet fake, but for the frame update, the state
    // changes, the animation start and the body's end, which the real core
    // runs.
    static HeroCore real;
    // Both cores are static because the tick's routines keep a pointer to `placed`, which must
    // outlive this call. Levels built in the same process share them.
    static RecordingHeroCore placed(real, hero_routine::kFrameUpdate | hero_routine::kSetState |
                                              hero_routine::kStartAnim | hero_routine::kEndBody);
    TickRoutines routines = default_tick_routines();
    routines.hero = &placed;
    // The table is moved away here, so its rows have to be complete by now.
    level.play->tick =
        tick_state_new_with(routines, {}, std::move(table), 0, TickOptions{}, formats::ps2::kOne, seed_);
    level.classes->templates = templates_;
    for (uint16_t id : data_) level.classes->data[id] = encoded_class_data();
    return level;
}

}  // namespace qz::game::test
