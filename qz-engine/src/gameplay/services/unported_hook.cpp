/*
 * Tells which classes lead to the unported routine and steps the emitters registered for it. run
 * looks the moby's slot up in the registration map and calls the stored run function with the
 * particle record; the default, emitter_moby_run, first decodes the view bytes.
 */
#include "qz-engine/src/gameplay/services/unported_hook.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/particles/emitters.hpp"

namespace qz::engine::gameplay {

std::optional<game::ViewRecord> view_record_from_bytes(const ViewRecordBytes* bytes) {
    if (bytes == nullptr) return std::nullopt;
    // Reads little-endian on any host: bytes 00 00 80 3F give 0x3F800000, which is 1.0. The fields
    // below use words 0 to 15, the whole 64 bytes.
    auto word = [&](size_t i) {
        return uint32_t{(*bytes)[4 * i]} | uint32_t{(*bytes)[4 * i + 1]} << 8 | uint32_t{(*bytes)[4 * i + 2]} << 16 |
               uint32_t{(*bytes)[4 * i + 3]} << 24;
    };
    game::ViewRecord r;
    r.tan_x = std::bit_cast<float>(word(0));
    r.tan_y = std::bit_cast<float>(word(1));
    r.sec_x = std::bit_cast<float>(word(2));
    r.sec_y = std::bit_cast<float>(word(3));
    for (size_t i = 0; i < 9; ++i) r.rotation[i] = std::bit_cast<float>(word(4 + i));
    // The position keeps its stored bits, with no conversion through a host float.
    for (size_t i = 0; i < 3; ++i) r.position[i] = formats::Ps2Float::from_bits(word(13 + i));
    return r;
}

void emitter_moby_run(game::ParticleSystem& particles, uint32_t& seed, uint64_t record, const ViewRecordBytes* view,
                      uint32_t mode, const game::MobyRecord& moby) {
    const std::optional<game::ViewRecord> v = view_record_from_bytes(view);
    game::emitter_step_from_moby(particles, seed, record, v ? &*v : nullptr, mode, moby);
}

std::pair<bool, uint32_t> EngineUnportedRoutineHook::class_test(uint16_t class_id) {
    const auto [found, routine] = game::class_routine_lookup(maps_(), class_id);
    return {found && routine == game::kUnportedRoutine, routine};
}

void EngineUnportedRoutineHook::run(uint32_t address, uint64_t slot, game::MobyArray& table, uint32_t& seed,
                                    const game::Ps2Vec&, uint64_t, game::ParticleSystem* particles) {
    // Noted before the checks below, so addresses this hook does not act on are listed too.
    if (met_ != nullptr && std::find(met_->begin(), met_->end(), address) == met_->end()) met_->push_back(address);
    if (address != game::kUnportedRoutine || routines_.empty()) return;
    const auto it = routines_.find(slot);
    if (it == routines_.end() || particles == nullptr) return;
    const game::MobyRecord& moby = table[slot];
    if (run_) run_(*particles, seed, it->second, view_, emitter_mode_, moby);
}

}  // namespace qz::engine::gameplay
