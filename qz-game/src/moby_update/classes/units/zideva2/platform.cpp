// The level-18 platform (see platform.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/platform.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vplp = vuduza_platform_pvar;
namespace vpls = vuduza_platform_state;
using host_words::f;
using host_words::h;

// Must run before the update overwrites the stored position and rotation, since those still hold
// the end of the previous tick.
void vpl_record(MobyArray& t, uint64_t row) {
    const MobyRecord& m = t[row];
    const Ps2Vec last = pvar_read_vec4(t, row, vplp::kLastPosition);
    const Ps2Vec turned = pvar_read_vec4(t, row, vplp::kLastRotation);
    // Motion is the present position minus the previous one, so x going from 10.0 to 10.5 stores
    // 0.5.
    const std::array<Ps2Float, 4> moved{f(h(m.position.x) - h(last.x)), f(h(m.position.y) - h(last.y)),
                                        f(h(m.position.z) - h(last.z)), f(h(m.position.w) - h(last.w))};
    trigger_record_store(t[row].pvars, vplp::kMotion, moved, {turned.x, turned.y, turned.z},
                         {m.rotation.x, m.rotation.y, m.rotation.z});
}

void vpl_spawn_child(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].template_byte == 0 || pvar_read_u32(t, row, vplp::kWanted) == 0 ||
        pvar_read_u32(t, row, vplp::kChild) != 0)
        return;
    const SlotSpawn s = spawn_moby(ctx, kVuduzaPlatformChildClass);
    // A failed spawn writes 0, which keeps the test above open for the next tick.
    pvar_write_u32(t, row, vplp::kChild, s.taken ? static_cast<uint32_t>(s.slot + 1) : 0u);
    if (!s.taken) return;
    const std::optional<MobySpawnTemplate> own = ctx.classes.class_spawn_template(t[row].class_id);
    // The child's scale is multiplied by the platform's size relative to its class template: scale
    // 3 over a template of 1.5 doubles it. Without a template the divisor is 1.
    const float base = own ? h(own->scale) : 1.0f;
    MobyRecord& child = t[s.slot];
    const MobyRecord& p = t[row];
    child.spawn_mark = p.spawn_mark;
    child.always_active = 1;
    child.colour = p.colour;
    child.scale = f(h(p.scale) / base * h(child.scale));
}

}  // namespace

void vuduza_platform_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vplp::kBlock) return;
    // The fresh tick records nothing, because no previous position has been stored yet; the writes
    // below supply it for the second tick.
    if (t[row].state == vpls::kFresh) t[row].state = vpls::kRecording;
    else if (t[row].state == vpls::kRecording) vpl_record(t, row);
    vpl_spawn_child(ctx, row);
    pvar_write_vec4(t, row, vplp::kLastPosition, t[row].position);
    pvar_write_vec4(t, row, vplp::kLastRotation, t[row].rotation);
    // With no child, 0 minus 1 wraps to the largest 64-bit value, so the one bounds test below
    // rejects both a missing child and a row past the table.
    const uint64_t child = uint64_t{pvar_read_u32(t, row, vplp::kChild)} - 1;
    if (child >= t.size()) return;
    t[child].position = t[row].position;
    t[child].rotation = t[row].rotation;
    moby_refresh_grid(ctx.game, t, ctx.classes, child);
}

}  // namespace qz::game
