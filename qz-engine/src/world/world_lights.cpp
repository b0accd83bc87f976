/*
 * Keeps the point lights on static level geometry current: each frame the light bank is assigned
 * to one sphere per element, and the resulting words and a packed table go to the three renderers'
 * buffers. The system holds a WorldLightsState between frames and rebuilds it when the level
 * changes. Spheres and words share one list order, 0 ties, 1 tfrags, 2 shrubs, and within a list
 * the index is the element's index in the level.
 */
#include "qz-engine/src/world/world_lights.hpp"

#include <cstdio>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "platform/src/schedule.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/game_play_link.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {

// Radius for an instance with no class, so far below zero that no ordinary light radius could make
// up for it.
constexpr float kUnlit = -1.0e30f;

game::ElementSphere sphere_of(const formats::Ps2Vec& s) {
    return {host_float(s[0]), host_float(s[1]), host_float(s[2]), host_float(s[3])};
}

size_t listed(const std::vector<game::LightSlotSet>& words) {
    size_t n = 0;
    for (game::LightSlotSet w : words)
        if (w != game::kNoLights) ++n;
    return n;
}

}  // namespace

std::array<std::vector<game::ElementSphere>, game::kPointLightElementLists> world_light_spheres(
    const LevelData& level) {
    std::array<std::vector<game::ElementSphere>, game::kPointLightElementLists> out;
    const TieLevelData& ties = level.ties;
    for (size_t i = 0; i < ties.instances.size(); ++i) {
        // An instance past the end of instance_class counts as having no class. It still gets an
        // entry, because the light words are matched by index and a skipped one would shift all
        // that follow.
        const auto& c = i < ties.instance_class.size() ? ties.instance_class[i] : std::nullopt;
        out[0].push_back(c ? sphere_of(formats::tie_world_sphere(ties.classes[*c], ties.instances[i]))
                           : game::ElementSphere{0, 0, 0, kUnlit});
    }
    for (const formats::Tfrag& t : level.tfrags) {
        const auto s = t.header.bounding_sphere();
        out[1].push_back({s[0], s[1], s[2], s[3]});
    }
    const ShrubLevelData& shrubs = level.shrubs;
    for (size_t i = 0; i < shrubs.instances.size(); ++i) {
        const auto& c = i < shrubs.instance_class.size() ? shrubs.instance_class[i] : std::nullopt;
        out[2].push_back(c ? sphere_of(formats::shrub_world_sphere(shrubs.classes[*c], shrubs.instances[i]))
                           : game::ElementSphere{0, 0, 0, kUnlit});
    }
    return out;
}

std::array<uint8_t, kPointLightBlockSize> world_light_table(const game::LightSlots& bank) {
    std::array<PointLightRecord, 8> records{};
    for (size_t k = 0; k < 8; ++k) {
        const game::LightSlot& s = bank.slots[k];
        PointLightRecord& r = records[k];
        r.active = static_cast<uint32_t>(s.state);
        // Colours are taken bit for bit, while the sphere goes through host_float. The trace line
        // decodes both the same way, so the two must change together.
        for (size_t c = 0; c < 4; ++c) r.colour[c] = std::bit_cast<float>(s.colour[c]);
        r.position = {host_float(s.sphere[0]), host_float(s.sphere[1]), host_float(s.sphere[2])};
        r.radius = host_float(s.sphere[3]);
    }
    return pack_point_lights(std::span<const PointLightRecord, 8>(records));
}

void write_tfrag_light_words(TfragLodState& state, std::span<const uint16_t> words, std::span<const uint8_t> table,
                             StorageBuffers& buffers) {
    // The light part is n four-byte words followed by the table, with n at least 1 even without
    // tfrags. For 10 tfrags the words fill bytes 0 to 39 and the table starts at 40; light_part
    // must already be large enough.
    const size_t n = std::max<size_t>(state.count(), 1);
    for (size_t i = 0; i < n && i < words.size(); ++i) formats::store_le32(&state.light_part[4 * i], words[i]);
    std::memcpy(state.light_part.data() + 4 * n, table.data(), std::min<size_t>(table.size(), kPointLightBlockSize));
    const StorageBuffer* b = buffers.get(state.lod_buffer);
    if (!b || b->bytes.size() < state.light_part.size()) return;
    // The light part is the tail of the LOD buffer: with 1000 bytes in the buffer and 296 in the
    // part, writing starts at 704 and the bytes before it stay as they are.
    const size_t at = b->bytes.size() - state.light_part.size();
    if (std::memcmp(b->bytes.data() + at, state.light_part.data(), state.light_part.size()) == 0) return;
    StorageBuffer* m = buffers.get_mut(state.lod_buffer);
    std::memcpy(m->bytes.data() + at, state.light_part.data(), state.light_part.size());
}

void write_shrub_light_words(ShrubSway& sway, std::span<const uint16_t> words, std::span<const uint8_t> table,
                             StorageBuffers& buffers) {
    const size_t s = static_cast<size_t>(sway.slots);
    // For s slots, the first 8 s bytes are left alone here, then come 8 bytes per slot with the
    // word in the first four, then the table. With s = 3 the words land at 24, 32 and 40 and the
    // table at 48, so fewer than 304 bytes means no write.
    if (sway.bytes.size() < s * 16 + kPointLightBlockSize) return;
    for (size_t i = 0; i < s && i < words.size(); ++i) formats::store_le32(&sway.bytes[s * 8 + i * 8], words[i]);
    std::memcpy(sway.bytes.data() + s * 16, table.data(), std::min<size_t>(table.size(), kPointLightBlockSize));
    write_storage_buffer_if_changed(buffers, sway.buffer, sway.bytes);
}

WorldLightsState world_lights_state_new(const LevelData& level) {
    WorldLightsState s;
    s.spheres = world_light_spheres(level);
    s.assignment = game::point_lights_new({s.spheres[0].size(), s.spheres[1].size(), s.spheres[2].size()});
    s.clock = std::chrono::steady_clock::now();
    // Both variables are read only here, so a new value takes effect when the state is next built.
    s.enabled = !env_counts_as("QZ_WORLD_LIGHTS", "0");
    s.trace = env_counts_as("QZ_WORLD_LIGHTS_TRACE", "1");
    return s;
}

bool world_lights_frame(WorldLightsState& state, const game::LightSlots& bank, World& world) {
    const game::ElementSphereLists lists = {state.spheres[0], state.spheres[1], state.spheres[2]};
    // This runs ahead of the early return, so the assignment is updated on every call, even when
    // nothing is written.
    const bool changed = game::point_lights_assign(state.assignment, bank, lists);
    const auto table = world_light_table(bank);
    // A light can move or change colour and still reach the same elements. The words then stay
    // equal, and only this comparison gets the new record to the renderers.
    const bool table_changed = table != state.last_table;
    state.last_table = table;
    if (!table_changed && !changed) return false;
    StorageBuffers* buffers = world.resource_bypass_change<StorageBuffers>();
    if (!buffers) return true;
    const auto& words = state.assignment.light_sets;
    if (TfragLodState* t = world.resource_bypass_change<TfragLodState>()) write_tfrag_light_words(*t, words[1], table, *buffers);
    if (TieLodState* t = world.resource_bypass_change<TieLodState>()) t->write_world_light_words(words[0], table, *buffers);
    if (ShrubSway* s = world.resource_bypass_change<ShrubSway>()) write_shrub_light_words(*s, words[2], table, *buffers);
    return true;
}

std::string world_lights_trace_line(const WorldLightsState& state, const game::LightSlots& bank, uint64_t tick,
                                    double frame_ms) {
    std::string slots;
    for (size_t k = 0; k < 8; ++k) {
        const game::LightSlot& s = bank.slots[k];
        // The low byte alone decides whether a slot is printed. Skipped slots do not renumber the
        // rest, since k is the index in the bank.
        if ((s.state & 0xff) == 0) continue;
        slots += fmt::format("{}({}, [{}, {}, {}], r {}, [{}, {}, {}, {}])", slots.empty() ? "" : ", ", k,
                             host_float(s.sphere[0]), host_float(s.sphere[1]), host_float(s.sphere[2]),
                             host_float(s.sphere[3]),
                             std::bit_cast<float>(s.colour[0]), std::bit_cast<float>(s.colour[1]),
                             std::bit_cast<float>(s.colour[2]), std::bit_cast<float>(s.colour[3]));
    }
    // The words are in list order while the text names tfrags first, hence the indices 1, 0, 2.
    const auto& w = state.assignment.light_sets;
    return fmt::format("world lights: tick {}: frame {:.2f} ms; listed tfrags {} ties {} shrubs {}; bank [{}]\n", tick,
                       frame_ms, listed(w[1]), listed(w[0]), listed(w[2]), slots);
}

System update_world_lights() {
    return make_system("update_world_lights", [state = std::optional<WorldLightsState>{}](World& world) mutable {
        const LevelData* level = world.resource<LevelData>();
        if (!level) return;
        // Spheres and assignment are indexed by level element, so those of an earlier level cannot
        // be kept.
        if (!state || world.resource_changed<LevelData>()) state = world_lights_state_new(*level);
        // The play state's light bank when it exists and the lights are on;
        // otherwise every slot is off.
        const game::Play* play = linked_game_play(world);
        const game::LightSlots bank = play && state->enabled ? play->game.light_slots : game::LightSlots{};
        const uint64_t tick = play ? play->tick.frame : 0;
        world_lights_frame(*state, bank, world);
        const auto now = std::chrono::steady_clock::now();
        // Time since the previous run reached this point, so a whole frame interval and not the
        // cost of the light work. The first value after a rebuild counts from
        // world_lights_state_new.
        const double ms = std::chrono::duration<double, std::milli>(now - state->clock).count();
        state->clock = now;
        if (state->trace) {
            std::fputs(world_lights_trace_line(*state, bank, tick, ms).c_str(), stdout);
            std::fflush(stdout);
        }
    });
}

void WorldLightsPlugin::build(App& app) { app.add_system(schedule::PostUpdate, update_world_lights()); }

}  // namespace qz::engine
