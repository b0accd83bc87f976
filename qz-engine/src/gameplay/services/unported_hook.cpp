#include "qz-engine/src/gameplay/services/unported_hook.hpp"

#include <algorithm>

namespace qz::engine::gameplay {

void type6_run_stand_in(game::ParticleSystem&, uint32_t&, uint64_t, const ViewRecordBytes*, uint32_t,
                        const game::MobyRecord&) {}

std::pair<bool, uint32_t> EngineUnportedRoutineHook::class_test(uint16_t class_id) {
    const auto [found, routine] = game::class_routine_lookup(maps_(), class_id);
    return {found && routine == game::kUnportedRoutine, routine};
}

void EngineUnportedRoutineHook::run(uint32_t address, uint64_t slot, game::MobyArray& table, uint32_t& seed,
                                    const game::Ps2Vec&, uint64_t, game::ParticleSystem* particles) {
    if (met_ != nullptr && std::find(met_->begin(), met_->end(), address) == met_->end()) met_->push_back(address);
    if (address != game::kUnportedRoutine || routines_.empty()) return;
    const auto it = routines_.find(slot);
    if (it == routines_.end() || particles == nullptr) return;
    const game::MobyRecord& moby = table[slot];
    if (run_) run_(*particles, seed, it->second, view_, level_, moby);
}

}  // namespace qz::engine::gameplay
