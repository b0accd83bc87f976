#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr float kSliderStep = 0.033333335f;
constexpr uint8_t kSliderMachineDone = 4;

}  // namespace

void vazera_slider_update(ServicesContext& ctx, uint64_t slot, float offset, bool with_events) {
    namespace sp = vazera_slider_pvar;
    MobyArray& t = ctx.table;
    const bool held = t[slot].pvars.size() >= sp::kBlock;
    switch (t[slot].state) {
        case 0:
            if (!held) return;
            pvar_write_vec4(t, slot, sp::kStart, t[slot].position);
            t[slot].state = 1;
            return;
        case 1: {
            if (!held) return;
            const int32_t linked = wrapping_cast<int32_t>(pvar_read_u32(t, slot, sp::kLinked));
            if (linked < 0 || static_cast<uint64_t>(linked) >= t.size()) return;
            const MobyRecord& machine = t[static_cast<uint64_t>(linked)];
            if ((machine.class_id != 615 && machine.class_id != 575) || machine.state != kSliderMachineDone) return;
            t[slot].state = 2;
            if (with_events) push_moby_event(ctx, 0, 0, slot);
            return;
        }
        case 2: {
            const MobyRecord& m = t[slot];
            const float ax = h(m.matrix[4]), ay = h(m.matrix[5]), az = h(m.matrix[6]);
            const float len = host::sqrt_f32(ax * ax + ay * ay + az * az);
            const Ps2Vec start = pvar_read_vec4(t, slot, sp::kStart);
            float tx = h(start.x), ty = h(start.y), tz = h(start.z);
            if (len != 0.0f) {
                tx = tx + ax / len * offset;
                ty = ty + ay / len * offset;
                tz = tz + az / len * offset;
            }
            float mx = tx - h(m.position.x), my = ty - h(m.position.y), mz = tz - h(m.position.z);
            const float v = host::sqrt_f32(mx * mx + my * my + mz * mz);
            if (v > kSliderStep) {
                const float k = kSliderStep / v;
                mx = mx * k;
                my = my * k;
                mz = mz * k;
            }
            MobyRecord& w = t[slot];
            w.position = {f(h(w.position.x) + mx), f(h(w.position.y) + my), f(h(w.position.z) + mz), w.position.w};
            if (mx != 0.0f || my != 0.0f || mz != 0.0f) return;
            if (with_events) push_moby_event(ctx, 1, 0, slot);
            t[slot].state = 3;
            return;
        }
        default:
            return;
    }
}

void vazera_slider_forward_update(ServicesContext& ctx, uint64_t slot) { vazera_slider_update(ctx, slot, 2.0f, true); }

void vazera_slider_back_update(ServicesContext& ctx, uint64_t slot) { vazera_slider_update(ctx, slot, -2.0f, false); }

}  // namespace qz::game
