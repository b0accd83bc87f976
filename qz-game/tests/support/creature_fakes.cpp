/*
 * Answers the creature toolkit's neighbour calls from a script instead of running the real
 * routines. An override first logs its name and chosen arguments, then returns its scripted
 * answer, so a test can compare the order of calls, their values and the draws from the seed.
 * Spawns of types 16, 22 and 34 are also kept whole in lists, refused ones included.
 */
#include "qz-game/tests/support/creature_fakes.hpp"

#include <algorithm>

#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game::test {

namespace {

// The log is borrowed and may be null; the call is then answered in the same way, just not logged.
template <class... Args>
void note(CallLog* log, std::string_view name, const Args&... args) {
    if (log != nullptr) log->add(name, args...);
}

}  // namespace

std::vector<Ps2Vec> RecordingCreatureNeighbours::breakable_debris_for_class(ServicesContext&, uint64_t moby,
                                                                            Ps2Float scale, int32_t count,
                                                                            uint16_t value) {
    note(log, "breakable_debris_for_class", moby, scale, count, value);
    // With 3 scripted points a count of 5 gives 3 and a count of -1 gives none; cast unchecked, -1
    // would become a huge size and give the whole list. The list isn't used up, so the next call
    // starts again from its first point.
    const size_t n = std::min<size_t>(debris.size(), count < 0 ? 0 : static_cast<size_t>(count));
    return {debris.begin(), debris.begin() + static_cast<std::ptrdiff_t>(n)};
}

void RecordingCreatureNeighbours::bomb_scatter_spawn(ServicesContext&, ScatterRecord record, uint64_t source,
                                                     const Ps2Vec& position, const Ps2Vec& velocity,
                                                     const Ps2Vec& direction, Ps2Float factor, int32_t divisor,
                                                     bool second_ring, uint8_t mode) {
    note(log, "bomb_scatter_spawn", record, source, position, velocity, direction, factor, divisor, second_ring,
         int(mode));
}

bool RecordingCreatureNeighbours::particle_type16_spawn(ParticleSystem&, uint32_t& seed, const Type16Request& r) {
    // Only the life goes into the log; a test reads the other fields from the stored request.
    note(log, "particle_type16_spawn", r.life());
    type16.push_back(r);
    // One draw on success, none on refusal, so whatever draws from the same seed later depends on
    // particles_succeed.
    if (particles_succeed) rand_next(seed);
    return particles_succeed;
}

bool RecordingCreatureNeighbours::particle_type22_spawn(ParticleSystem&, uint32_t& seed, const Type22Request& request) {
    note(log, "particle_type22_spawn");
    type22.push_back(request);
    if (particles_succeed) rand_next(seed);
    return particles_succeed;
}

// Takes no seed, so even a spawn that succeeds leaves the random sequence where it was.
bool RecordingCreatureNeighbours::particle_type34_spawn(ParticleSystem&, Ps2Float size, Ps2Float height,
                                                        const Ps2Vec& position, const Ps2Vec& velocity,
                                                        const SparkParams& params) {
    note(log, "particle_type34_spawn", size, height, position, velocity, params.size, params.shade, params.life);
    type34.push_back({size, height, position, velocity, params});
    return particles_succeed;
}

bool RecordingCreatureNeighbours::particle_type18_spawn(ParticleSystem&, uint32_t& seed, const Ps2Vec& position,
                                                        const std::array<Ps2Vec, 3>&) {
    note(log, "particle_type18_spawn", position);
    if (particles_succeed) rand_next(seed);
    return particles_succeed;
}

bool RecordingCreatureNeighbours::particle_type01_spawn(ParticleSystem&, const Ps2Vec& position, int32_t alpha) {
    note(log, "particle_type01_spawn", position, alpha);
    return particles_succeed;
}

}  // namespace qz::game::test
