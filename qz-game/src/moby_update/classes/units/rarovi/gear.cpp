// The level-15 gear (see gear.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/gear.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"

namespace qz::game {

namespace {

namespace rgear_p = rarovi_gear_pvar;

constexpr float kRgearStep = 0.052359883f;  // 3 degrees
constexpr uint8_t kRgearRuns = 2, kRgearRunsBack = 4;

}  // namespace

void rarovi_gear_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rgear_p::kBlock) return;
    const int32_t link = wrapping_cast<int32_t>(pvar_read_u32(t, slot, rgear_p::kLink));
    // The link is a plain row number, so row 0 is valid; a row past the end of the table is
    // refused like -1.
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return;
    const uint64_t machine = static_cast<uint64_t>(link);
    const uint8_t state = t[machine].state;
    if (state != kRgearRuns && state != kRgearRunsBack) return;
    // The way for a short machine block, replaced below when the word can be read. The same word
    // gives opposite ways in states 2 and 4, so a machine running back also turns the gear back.
    bool forward = state == kRgearRunsBack;
    if (t[machine].pvars.size() >= rgear_p::kMachineWord + 4) {
        const bool word = pvar_read_u32(t, machine, rgear_p::kMachineWord) != 0;
        forward = state == kRgearRuns ? word : !word;
    }
    const float heading = host_words::h(t[slot].rotation.z);
    // Wrapping at each step keeps the angle bounded over many turns; 120 steps make one full turn.
    t[slot].rotation.z = host_words::f(wrap_angle(heading + (forward ? kRgearStep : -kRgearStep)));
}

}  // namespace qz::game
