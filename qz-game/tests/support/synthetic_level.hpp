// A level built in code for the headless tests: no disc data, only the records
// a test puts in. It grows with the game modules (game state, moby table,
// collision world, hero); each adds its records here, a builder step that
// fills them, and their fields to digest_fields.
//
//   SyntheticLevel level = SyntheticLevelBuilder()
//                              .static_moby(13, position)    // row 1, after the hero's moby
//                              .class_template(13, bolt_template)
//                              .class_data(13)
//                              .dynamic_slots(8)
//                              .build();
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game::test {

// The class provider of a synthetic level: templates and class data by class id.
class FakeClassProvider final : public MobyClassProvider {
public:
    std::map<uint16_t, MobySpawnTemplate> templates;
    std::map<uint16_t, formats::MobyBindPose> data;
    std::optional<MobySpawnTemplate> class_spawn_template(uint16_t class_id) const override;
    const formats::MobyBindPose* class_data(uint16_t class_id) const override;
    uint64_t class_extra(uint16_t) const override { return 0; }
};

// A small class made with the moby encoders: one joint and one two-frame
// sequence.
formats::MobyBindPose encoded_class_data();

struct SyntheticLevel {
    // Behind pointers, so that services holding them survive a move of the level.
    std::unique_ptr<Play> play = std::make_unique<Play>();
    std::shared_ptr<FakeClassProvider> classes = std::make_shared<FakeClassProvider>();
};

void digest_fields(Digest& d, const SyntheticLevel& level);

class SyntheticLevelBuilder {
public:
    // The hero's moby is row 0 (class 0, a hero candidate); static mobys
    // follow in the order given, then the dynamic slots (free).
    SyntheticLevelBuilder& static_moby(uint16_t class_id, Ps2Vec position = {});
    SyntheticLevelBuilder& dynamic_slots(uint64_t count);
    SyntheticLevelBuilder& class_template(uint16_t class_id, const MobySpawnTemplate& spawn_template);
    SyntheticLevelBuilder& class_data(uint16_t class_id);
    SyntheticLevelBuilder& seed(uint32_t value);
    SyntheticLevel build() const;

private:
    struct Static {
        uint16_t class_id;
        Ps2Vec position;
    };
    std::vector<Static> statics_;
    uint64_t dynamic_ = 0;
    std::map<uint16_t, MobySpawnTemplate> templates_;
    std::vector<uint16_t> data_;
    uint32_t seed_ = 1234;
};

// The moby table a builder lays out, on its own.
MobyArray synthetic_moby_table(uint64_t statics, uint64_t dynamic);

}  // namespace qz::game::test
