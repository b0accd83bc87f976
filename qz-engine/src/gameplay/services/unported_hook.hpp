// The engine's runner for the console routine that serves every class whose
// routine has no port: it answers which classes the current level maps to
// that routine, and hands the mobys registered at level start (the level's
// placed particle emitters) to the emitter step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::engine::gameplay {

// The tick's view record as the particle routines read it.
using ViewRecordBytes = std::array<uint8_t, 64>;

// The particle routine that copies a registered moby's placement into its
// emitter record (record index from the level's registration) and steps it.
using Type6RunFn = std::function<void(game::ParticleSystem& particles, uint32_t& seed, uint64_t record,
                                      const ViewRecordBytes* view, uint32_t mode, const game::MobyRecord& moby)>;

// The view record back from its stored words; none without them.
std::optional<game::ViewRecord> view_record_from_bytes(const ViewRecordBytes* bytes);

// The emitter moby's step: emitter_step_from_moby with the view record read
// back from its words.
void emitter_moby_run(game::ParticleSystem& particles, uint32_t& seed, uint64_t record, const ViewRecordBytes* view,
                      uint32_t mode, const game::MobyRecord& moby);

class EngineUnportedRoutineHook final : public game::UnportedRoutineHook {
public:
    // `maps` are the current level's class-routine maps; `routines` maps a
    // moby row to its particle record index; `emitter_mode` is the level's
    // emitter mode, handed to every emitter step.
    EngineUnportedRoutineHook(const game::RegistryMaps& maps,
                              const std::unordered_map<uint64_t, uint64_t>& routines, const ViewRecordBytes* view,
                              uint32_t emitter_mode, Type6RunFn run = emitter_moby_run)
        : EngineUnportedRoutineHook([&maps]() -> const game::RegistryMaps& { return maps; }, routines, view,
                                    emitter_mode, std::move(run)) {}
    // The maps fetched on the first class test (building them reads the
    // level overlays).
    EngineUnportedRoutineHook(std::function<const game::RegistryMaps&()> maps,
                              const std::unordered_map<uint64_t, uint64_t>& routines, const ViewRecordBytes* view,
                              uint32_t emitter_mode, Type6RunFn run = emitter_moby_run)
        : maps_(std::move(maps)), routines_(routines), view_(view), emitter_mode_(emitter_mode), run_(std::move(run)) {}

    // (whether the class's routine is the unported one, the routine found).
    std::pair<bool, uint32_t> class_test(uint16_t class_id) override;
    // Notes the address among the routines met (each once, in the order
    // first met) when there is a list, then acts only for the unported
    // routine, a registered row and a particle state; a row past the table
    // stops the program.
    void run(uint32_t address, uint64_t slot, game::MobyArray& table, uint32_t& seed, const game::Ps2Vec& view_position,
             uint64_t frame, game::ParticleSystem* particles) override;
    // Where the addresses of the routines without a port are noted; none: not noted.
    void note_met(std::vector<uint32_t>* met) { met_ = met; }

private:
    std::function<const game::RegistryMaps&()> maps_;
    const std::unordered_map<uint64_t, uint64_t>& routines_;
    const ViewRecordBytes* view_;
    uint32_t emitter_mode_;
    Type6RunFn run_;
    std::vector<uint32_t>* met_ = nullptr;
};

}  // namespace qz::engine::gameplay
