// The decoy's throw support: the other decoys, the set-up and the cap.
#include "qz-game/src/moby_update/classes/decoy.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dyf = decoy_field;
namespace dyh = creature_host;

bool dy_is_decoy(const MobyRecord& m) { return m.class_id == kDecoyPlainClass || m.class_id == kDecoyUpgradedClass; }

template <typename Keep>
std::vector<uint64_t> decoys_where(const MobyArray& mobys, uint64_t skip, Keep keep) {
    std::vector<uint64_t> out;
    for (uint64_t s = 0; s < mobys.size(); ++s)
        if (s != skip && dy_is_decoy(mobys[s]) && keep(mobys[s].state)) out.push_back(s);
    return out;
}

}  // namespace

std::vector<uint64_t> decoy_others(const MobyArray& mobys, uint64_t skip) {
    return decoys_where(mobys, skip, [](uint8_t s) { return s == 2 || s == 3 || s == 4 || (s >= 7 && s <= 252); });
}

std::vector<uint64_t> decoy_live_others(const MobyArray& mobys, uint64_t skip) {
    return decoys_where(mobys, skip, [](uint8_t s) { return s < 253 && s != 5 && s != 6; });
}

void decoy_throw_init(MobyArray& mobys, uint64_t row, uint32_t& seed, const std::array<float, 3>& launch,
                      uint32_t level, bool hide) {
    // 1.
    const MobyRecord* source = nullptr;
    for (uint64_t s = 0; s < mobys.size() && source == nullptr; ++s)
        if (mobys[s].class_id == 0 && mobys[s].state < 253 && mobys[s].has_update != 0) source = &mobys[s];
    // 2.
    MobyRecord& m = mobys[row];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = 0;
    m.position.x = dyh::w(launch[0]);
    m.position.y = dyh::w(launch[1]);
    m.position.z = dyh::w(launch[2]);
    // 3.
    if (m.pvars.size() < dyf::kBlock) m.pvars.resize(dyf::kBlock, 0);
    else dyh::set_pvar_vec(mobys, row, dyf::kVelocity, {0, 0, 0, 0});
    pvar_write_u32(mobys, row, dyf::kThrown, 1);
    pvar_write_u16(mobys, row, dyf::kCounter, 0);
    pvar_write_u32(mobys, row, dyf::kAge, 0);
    dyh::set_pvar_f32(mobys, row, dyf::kHealth, static_cast<float>(level + 1) * 4.0f);
    m.kept_in_grid = 0;
    m.reserved_pair[0] = 0xffffffffu;
    m.rotation.z = ps2_rand_float(seed, dyh::w(-3.1415927f), dyh::w(3.1415927f));
    pvar_write_u32(mobys, row, dyf::kLastHit, 0);
    pvar_write_u32(mobys, row, dyf::kHitCooldown, 0);
    // 4.
    m.scale = dyh::w(dyh::f(m.scale) * 0.5f);
    // 5.
    if (source != nullptr) {
        m.colour = source->colour;
        m.render_word = source->render_word;
    }
    // 6.
    pvar_write_u16(mobys, row, dyf::kTimerLength, 4);
    pvar_write_u16(mobys, row, dyf::kTimerStart, 0);
    pvar_write_u8(mobys, row, dyf::kTimerA, 0);
    pvar_write_u8(mobys, row, dyf::kTimerB, 0);
    pvar_write_u16(mobys, row, dyf::kCooldownLength, 15);
    pvar_write_u8(mobys, row, dyf::kFlash, 128);
    // 7.
    if (hide) m.flags = static_cast<uint16_t>(m.flags | 0x41u);
}

void decoy_limit(MobyArray& mobys, uint64_t row) {
    for (;;) {
        const std::vector<uint64_t> live = decoy_live_others(mobys, row);
        if (live.size() < kDecoyCap) return;
        bool found = false;
        uint64_t oldest = 0;
        int32_t age = 0;
        for (const uint64_t s : live) {
            if (mobys[s].state > 4) continue;
            const int32_t a = dyh::pvar_i32(mobys, s, dyf::kAge);
            if (!found || a >= age) {
                found = true;
                oldest = s;
                age = a;
            }
        }
        if (!found) return;
        mobys[oldest].state = kDecoyShrinking;
    }
}

}  // namespace qz::game
