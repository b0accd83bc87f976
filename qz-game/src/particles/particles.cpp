/*
 * Runs a fixed pool of particles. A bitmap marks the live slots, first_free holds the lowest clear
 * slot and highest_used bounds each walk over the pool. Allocation claims a slot and stamps it
 * with a type; the per-frame pass then looks that type up in a table of update routines and hands
 * the slot to the matching one. Types without a routine are released and tallied instead. The
 * remaining helpers turn texture indices into slots, scale frame counts and keep the created,
 * killed and pool-full counters in step with the pool.
 */
#include "qz-game/src/particles/particles.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/type00.hpp"
#include "qz-game/src/particles/type01.hpp"
#include "qz-game/src/particles/type04.hpp"
#include "qz-game/src/particles/type05.hpp"
#include "qz-game/src/particles/type06.hpp"
#include "qz-game/src/particles/type08.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/particles/type26.hpp"
#include "qz-game/src/particles/type27.hpp"
#include "qz-game/src/particles/type40.hpp"
#include "qz-game/src/particles/type49.hpp"
#include "qz-game/src/particles/type53.hpp"
#include "qz-game/src/particles/type58.hpp"
#include "qz-game/src/particles/type64.hpp"
#include "qz-game/src/particles/type73.hpp"
#include "qz-game/src/particles/type41.hpp"
#include "qz-game/src/particles/type11.hpp"
#include "qz-game/src/particles/type19.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/particles/type10.hpp"
#include "qz-game/src/particles/type22.hpp"
#include "qz-game/src/particles/type31.hpp"
#include "qz-game/src/particles/type34.hpp"
#include "qz-game/src/particles/type35.hpp"
#include "qz-game/src/particles/type43.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/particles/type47.hpp"
#include "qz-game/src/particles/type48.hpp"
#include "qz-game/src/particles/type51.hpp"
#include "qz-game/src/particles/type52.hpp"
#include "qz-game/src/particles/type56.hpp"
#include "qz-game/src/particles/type57.hpp"
#include "qz-game/src/particles/type59.hpp"
#include "qz-game/src/particles/type60.hpp"
#include "qz-game/src/particles/type61.hpp"
#include "qz-game/src/particles/type62.hpp"
#include "qz-game/src/particles/type67.hpp"
#include "qz-game/src/particles/type68.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/particles/type70.hpp"
#include "qz-game/src/particles/type71.hpp"
#include "qz-game/src/particles/type72.hpp"
#include "qz-game/src/particles/type74.hpp"
#include "qz-game/src/particles/type77.hpp"
#include "qz-game/src/particles/type78.hpp"
#include "qz-game/src/particles/type79.hpp"
#include "qz-game/src/particles/type02.hpp"
#include "qz-game/src/particles/type12.hpp"
#include "qz-game/src/particles/type13.hpp"
#include "qz-game/src/particles/type14.hpp"
#include "qz-game/src/particles/type15.hpp"
#include "qz-game/src/particles/type16.hpp"
#include "qz-game/src/particles/type18.hpp"
#include "qz-game/src/particles/type25.hpp"
#include "qz-game/src/particles/type28.hpp"
#include "qz-game/src/particles/type32.hpp"
#include "qz-game/src/particles/type39.hpp"
#include "qz-game/src/particles/type55.hpp"

namespace qz::game {

namespace {

// Signed copy of the pool size, because first_free and highest_used are signed: highest_used is -1
// for an empty pool, and first_free equals this value when the pool is full.
constexpr int32_t kPoolSlots = static_cast<int32_t>(kParticlePoolSize);

// Eight slots share a byte, lowest bit first: slot 19 is bit 3 of byte 2.
bool pool_bit(const ParticleSystem& ps, uint32_t slot) { return ((at(ps.in_use, slot / 8) >> (slot % 8)) & 1u) != 0; }

void set_pool_bit(ParticleSystem& ps, uint32_t slot, bool live) {
    uint8_t& byte = at(ps.in_use, slot / 8);
    const auto mask = static_cast<uint8_t>(1u << (slot % 8));
    byte = live ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// The lowest clear bit from the byte holding `from` upward; 2048 when none.
int32_t lowest_clear_from(const ParticleSystem& ps, uint32_t from) {
    // Starting at the whole byte can return a slot below `from`, so the caller must know that
    // every slot before `from` is taken if it wants a result at or above it.
    for (uint32_t byte = from / 8; byte < ps.in_use.size(); ++byte) {
        const uint8_t bits = at(ps.in_use, byte);
        // The run of ones at the bottom of the byte ends at the first clear bit: 0b00000011 in
        // byte 1 gives 8 + 2 = slot 10.
        if (bits != 0xFF) return static_cast<int32_t>(byte * 8 + static_cast<uint32_t>(std::countr_one(bits)));
    }
    return kPoolSlots;
}

}  // namespace

// Maps a type number to its update routine. The table is built once, on the first call, and
// entries not assigned below stay null, which particles_update treats as a type it cannot run.
const std::array<ParticleUpdate, kParticleTypeCount>& particle_update_table() {
    static const std::array<ParticleUpdate, kParticleTypeCount> table = [] {
        std::array<ParticleUpdate, kParticleTypeCount> t{};
        at(t, 0) = particle_type00_update;
        at(t, 1) = &particle_type01_update;
        at(t, 4) = &particle_type04_update;
        at(t, 5) = &particle_type05_update;
        at(t, 6) = particle_type06_update;
        // Type 7 shares the routine of type 5, just as 38 shares that of 35 and 65 that of 25, so
        // a change to one of those routines affects both types.
        at(t, 7) = &particle_type05_update;
        at(t, 8) = &particle_type08_update;
        at(t, 23) = &particle_type23_update;
        at(t, 26) = particle_type26_update;
        at(t, 27) = particle_type27_update;
        at(t, 40) = particle_type40_update;
        at(t, 49) = particle_type49_update;
        at(t, 53) = particle_type53_update;
        at(t, 58) = particle_type58_update;
        at(t, 64) = particle_type64_update;
        at(t, 73) = particle_type73_update;
        at(t, 41) = &particle_type41_update;
        at(t, 11) = particle_type11_update;
        at(t, 21) = particle_type21_update;
        at(t, 10) = particle_type10_update;
        at(t, 22) = particle_type22_update;
        at(t, 34) = particle_type34_update;
        at(t, 43) = particle_type43_update;
        at(t, 44) = particle_type44_update;
        at(t, 19) = particle_type19_update;
        at(t, 31) = particle_type31_update;
        at(t, 35) = particle_type35_update;
        at(t, 38) = particle_type35_update;
        at(t, 45) = particle_type45_update;
        at(t, 46) = particle_type46_update;
        at(t, 47) = particle_type47_update;
        at(t, 48) = particle_type48_update;
        at(t, 50) = particle_type50_update;
        at(t, 51) = particle_type51_update;
        at(t, 52) = particle_type52_update;
        at(t, 56) = particle_type56_update;
        at(t, 57) = particle_type57_update;
        at(t, 59) = particle_type59_update;
        at(t, 60) = particle_type60_update;
        at(t, 61) = particle_type61_update;
        at(t, 62) = particle_type62_update;
        at(t, 67) = particle_type67_update;
        at(t, 68) = particle_type68_update;
        at(t, 66) = particle_type66_update;
        at(t, 69) = particle_type69_update;
        at(t, 70) = particle_type70_update;
        at(t, 71) = particle_type71_update;
        at(t, 72) = particle_type72_update;
        at(t, 74) = particle_type74_update;
        at(t, 77) = particle_type77_update;
        at(t, 78) = particle_type78_update;
        at(t, 79) = particle_type79_update;
        at(t, 80) = particle_type80_update;
        at(t, 2) = particle_type02_update;
        at(t, 12) = particle_type12_update;
        at(t, 13) = particle_type13_update;
        at(t, 14) = particle_type14_update;
        at(t, 15) = particle_type15_update;
        at(t, 16) = particle_type16_update;
        at(t, 18) = particle_type18_update;
        at(t, 25) = particle_type25_update;
        at(t, 28) = particle_type28_update;
        at(t, 32) = particle_type32_update;
        at(t, 39) = particle_type39_update;
        at(t, 55) = particle_type55_update;
        at(t, 65) = particle_type25_update;
        return t;
    }();
    return table;
}

ParticleSystem particle_system_new(std::optional<formats::FxTextureSlots> texture_table,
                                   std::vector<EmitterRecord> emitters) {
    ParticleSystem ps;
    ps.emitters = std::move(emitters);
    ps.texture_table = std::move(texture_table);
    // The system holds its own table of routines, and particles_update dispatches through this one
    // rather than the shared static.
    ps.update = particle_update_table();
    return ps;
}

bool particle_slot_live(const ParticleSystem& ps, uint32_t slot) { return pool_bit(ps, slot); }

// Claims the lowest free slot. On a full pool it changes nothing and returns false with the pool
// size, which is not a valid index, so check the flag before using the slot.
std::pair<bool, uint32_t> particle_alloc(ParticleSystem& ps, uint8_t type) {
    const int32_t b = ps.first_free;
    if (b >= kPoolSlots) return {false, kParticlePoolSize};
    const auto slot = narrow<uint32_t>(b);
    set_pool_bit(ps, slot, true);
    // Above highest_used nothing is live, so the next slot is known to be clear (or is the pool
    // end) without a scan. Otherwise a hole was filled: with slots 0 to 9 live except 3, taking 3
    // scans from 4 and finds 10.
    ps.first_free = b > ps.highest_used ? b + 1 : lowest_clear_from(ps, slot + 1);
    ps.highest_used = std::max(ps.highest_used, b);
    ps.live_count = strict_add(ps.live_count, 1);
    Particle& p = at(ps.particles, slot);
    p.set_u8(0, type);
    // Wipes what an earlier particle left in these bytes, so callers fill in only the fields they
    // need.
    for (uint32_t k = 1; k < 32; ++k) p.set_u8(k, 0);
    return {true, slot};
}

// Removes the owner's entry and hands back its slot, or nothing if there is none. The particle
// itself stays live; only the link to it is gone.
std::optional<uint32_t> particle_owner_take(ParticleSystem& ps, uint64_t row, uint8_t index) {
    const auto it = ps.owned.find({row, index});
    if (it == ps.owned.end()) return std::nullopt;
    const uint32_t slot = it->second;
    ps.owned.erase(it);
    return slot;
}

// Returns a slot to the pool. A slot that is already clear is ignored, so live_count cannot drop
// twice for one particle.
void particle_free(ParticleSystem& ps, uint32_t slot) {
    if (!pool_bit(ps, slot)) return;
    ps.live_count = strict_sub(ps.live_count, 1);
    set_pool_bit(ps, slot, false);
    const auto index = narrow<int32_t>(slot);
    // Only losing the top particle moves the bound. The downward scan skips holes: if 9 is freed
    // while 3 to 8 are clear and 2 is live, the bound becomes 2; with nothing left it becomes -1.
    if (ps.highest_used == index) {
        int32_t highest = -1;
        for (int32_t i = index - 1; i >= 0; --i) {
            if (pool_bit(ps, narrow<uint32_t>(i))) {
                highest = i;
                break;
            }
        }
        ps.highest_used = highest;
    }
    // The walks below test this flag on the particle, not the bitmap, so both must change together
    // or a freed slot would still be updated.
    at(ps.particles, slot).set_flags(kParticleFreeFlag);
    // Keeps first_free the lowest clear slot: with 0 to 9 live, freeing 3 moves it from 10 to 3.
    ps.first_free = std::min(ps.first_free, index);
}

void particles_update(ParticleSystem& ps, uint32_t& seed) {
    // The flames' segments are those of the last pass only.
    ps.flame_segments.clear();
    // The bound is fixed before the loop. A particle spawned during the pass above it, or in a
    // slot already passed, waits for the next pass; one placed in a hole further on is updated in
    // this pass.
    const int32_t n = ps.highest_used + 1;
    for (int32_t i = 0; i < n; ++i) {
        const auto slot = narrow<uint32_t>(i);
        const Particle& p = at(ps.particles, slot);
        if (p.is_free()) continue;
        const uint8_t t = p.type();
        // The range check comes first because the type is a raw byte and may lie beyond the table.
        const ParticleUpdate routine = t < kParticleTypeCount ? at(ps.update, t) : nullptr;
        if (routine != nullptr) {
            routine(ps, slot, seed);
            continue;
        }
        // Types past the table are counted in its last entry, so that tally can mix several types.
        uint64_t& unported = at(ps.unported_killed, std::min<uint32_t>(t, kParticleTypeCount - 1));
        unported = strict_add(unported, uint64_t{1});
        particle_free(ps, slot);
        ps.killed_count = strict_add(ps.killed_count, uint64_t{1});
    }
}

// Counts live particles by type, for slots up to highest_used. Out-of-range types fall into the
// last bucket, as in the kill tally.
std::array<uint32_t, kParticleTypeCount> particle_type_histogram(const ParticleSystem& ps) {
    std::array<uint32_t, kParticleTypeCount> counts{};
    for (int32_t i = 0; i <= ps.highest_used; ++i) {
        const Particle& p = at(ps.particles, narrow<uint32_t>(i));
        if (p.is_free()) continue;
        uint32_t& c = at(counts, std::min<uint32_t>(p.type(), kParticleTypeCount - 1));
        c = strict_add(c, 1u);
    }
    return counts;
}

// Scales a frame count by frame_scale and adds a half before converting to an integer. With n = 5
// and a scale of 0.5 that is 2.5 + 0.5 = 3.
int32_t scaled_frame_count(const ParticleSystem& ps, int32_t n) {
    const Ps2Float half = ps2_add(ps2::kQuarter, ps2::kQuarter);
    // The count's ordinary (nearest) float form, not the console's truncating one.
    const Ps2Float count = Ps2Float::from_host(static_cast<float>(n));
    return ps2_float_to_int(ps2_add(half, ps2_mul(count, ps.frame_scale)));
}

std::pair<bool, uint32_t> GameParticleRoutines::particle_alloc(ParticleSystem& ps, uint8_t type) {
    // The qualified name is required: inside this member, a plain particle_alloc would find the
    // member itself and recurse.
    return qz::game::particle_alloc(ps, type);
}

// Gives 0 both when there is no table and when the lookup fails, so callers cannot tell either
// case from a real slot 0.
uint8_t particle_texture_slot(const ParticleSystem& ps, uint64_t texture_index) {
    if (!ps.texture_table) return 0;
    return formats::fx_texture_slot(*ps.texture_table, texture_index).value_or(0);
}

// Reads the k-th slot of a texture's run, or nothing when the table is absent or an index falls
// outside it.
std::optional<uint8_t> particle_texture_frame(const ParticleSystem& ps, uint64_t texture_index, uint64_t k) {
    if (!ps.texture_table) return std::nullopt;
    const formats::FxTextureSlots& table = *ps.texture_table;
    if (texture_index >= table.addresses.size()) return std::nullopt;
    const uint32_t address = at(table.addresses, texture_index);
    int64_t position = 0;
    if (address != 0) {
        // Turns the stored address into an offset from the table base. With base 0x1000 and
        // address 0x1010 the run starts at 16, so k = 2 reads slots[18]. The 64-bit subtraction
        // cannot overflow, and an address of 0 skips it and starts at 0.
        position = int64_t{static_cast<int32_t>(address)} - int64_t{static_cast<int32_t>(table.base)};
        if (position < INT32_MIN || position > INT32_MAX) return std::nullopt;
    }
    if (position < 0) return std::nullopt;
    const auto start = static_cast<uint64_t>(position);
    const uint64_t length = table.slots.size();
    // Comparing k with the room left, rather than start + k with the length, avoids wraparound for
    // a huge k.
    if (start >= length || k >= length - start) return std::nullopt;
    return at(table.slots, start + k);
}

// Allocation with bookkeeping: a success raises created_count and a full pool raises
// pool_full_count, neither of which particle_alloc touches.
std::optional<uint32_t> particle_spawn_slot(ParticleSystem& ps, uint8_t type) {
    const auto [taken, slot] = qz::game::particle_alloc(ps, type);
    if (!taken) {
        ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
        return std::nullopt;
    }
    ps.created_count = strict_add(ps.created_count, uint64_t{1});
    return slot;
}

// Call once per live particle: particle_free ignores a clear slot, but killed_count rises
// regardless.
void particle_release(ParticleSystem& ps, uint32_t slot) {
    particle_free(ps, slot);
    ps.killed_count = strict_add(ps.killed_count, uint64_t{1});
}

// True means the particle has just been released, so the caller must stop using the slot, which
// the next allocation may hand out again.
bool particle_count_down(ParticleSystem& ps, uint32_t slot) {
    if (!at(ps.particles, slot).count_down_frames()) return false;
    particle_release(ps, slot);
    return true;
}

}  // namespace qz::game
