// The stages of the tick that have their own modules: the tick context's
// list builders, the hero override slots and the camera stage.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/tick/tick_context.hpp"

namespace qz::game {

struct CollisionWorld;
struct HeroSnapshot;
struct MobyArray;
struct Play;
struct SharedLevelRecord;
class TickStateServices;

struct CameraStageResult {
    CameraOutput view{};
    uint32_t remembered_cut = 0;  // the cut word before the camera ran
};

class TickStageRoutines {
public:
    virtual ~TickStageRoutines() = default;
    // The context with its own lists built (triggers, trigger rows, target
    // words, the controlled priority); the tick fills the rest.
    virtual TickContext tick_context_new(const MobyArray& table, uint64_t controlled_row) = 0;
    virtual std::optional<SpecialClassRecord> special_class_record(const MobyArray& table, uint64_t row,
                                                                   const SharedLevelRecord* level_record) = 0;
    virtual std::optional<TargetRecord> target_record(const MobyArray& table, uint64_t row) = 0;
    virtual std::vector<uint64_t> live_rows_prefix(const MobyArray& table) = 0;
    virtual std::vector<uint64_t> tick_targets(const Play& play, TickStateServices* services) = 0;
    virtual void hero_overrides_apply(const HeroSnapshot& snapshot, Play& play, const HeroFrameArgs& args,
                                      const ItemCallback* item_callback) = 0;
    virtual CameraStageResult camera_stage(Play& play, TickStateServices* services, uint64_t controlled_row,
                                           const CollisionWorld& world) = 0;
};

// The stages as the tick runs them: the tick context's builders, the
// override slots through the hero core and the camera stage through the
// follow camera.
class TickStages final : public TickStageRoutines {
public:
    TickStages(HeroCoreRoutines& hero, CameraRoutines& cameras) : hero_(hero), cameras_(cameras) {}
    TickContext tick_context_new(const MobyArray& table, uint64_t controlled_row) override;
    std::optional<SpecialClassRecord> special_class_record(const MobyArray& table, uint64_t row,
                                                           const SharedLevelRecord* level_record) override;
    std::optional<TargetRecord> target_record(const MobyArray& table, uint64_t row) override;
    std::vector<uint64_t> live_rows_prefix(const MobyArray& table) override;
    std::vector<uint64_t> tick_targets(const Play& play, TickStateServices* services) override;
    void hero_overrides_apply(const HeroSnapshot& snapshot, Play& play, const HeroFrameArgs& args,
                              const ItemCallback* item_callback) override;
    CameraStageResult camera_stage(Play& play, TickStateServices* services, uint64_t controlled_row,
                                   const CollisionWorld& world) override;

private:
    HeroCoreRoutines& hero_;
    CameraRoutines& cameras_;
};

}  // namespace qz::game
