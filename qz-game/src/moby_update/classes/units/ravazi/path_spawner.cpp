// The level-3 path spawner and its platforms (see path_spawner.hpp).
#include "qz-game/src/moby_update/classes/units/ravazi/path_spawner.hpp"

#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// The path the index names in the path table, null for none.
const PathPoints* rider_path(const GameState& game, int64_t path) {
    // The sign is tested before the cast, which would turn -1 into a huge index. The pointer leads
    // into the table itself, not to a copy.
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return nullptr;
    return &game.path_table[static_cast<size_t>(path)];
}

// One word shared by the spawner and its platforms: changing it alters the speed of all of them
// and the interval between spawns.
float rider_speed(const GameState& game) {
    return h(Ps2Float::from_bits(ps2_global_read(game.console_globals, kPathRiderSpeedWord)));
}

int32_t block_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}

float point_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// The first tick with a valid path: the segment lengths into the points' w
// (the last segment's point keeps its own), then the path filled 2.9 apart
// below w0 times the point count.
void spawner_start(ServicesContext& ctx, uint64_t slot, int32_t path) {
    namespace sp = path_spawner_pvar;
    MobyArray& t = ctx.table;
    PathPoints& points = ctx.game.path_table[static_cast<size_t>(path)];
    const PathPoints copy = points;
    // Written as i + 2 < size because size - 2 would wrap around for a path of one point. With 4
    // points, points 0 and 1 get a length. This changes the level's own path, where
    // path_rider_update reads the first length.
    for (size_t i = 0; i + 2 < copy.size(); ++i) points[i].w = f(point_gap(copy[i], copy[i + 1]));
    // Zero makes path_spawner_update, which goes on in the same tick, spawn the platform at
    // distance 0. The fill below therefore begins one spacing further on.
    pvar_write_u32(t, slot, sp::kCountdown, 0);
    t[slot].state = 1;
    pvar_write_u32(t, slot, sp::kVoice, 0xFFFFFFFFu);
    // A path of fewer than three points keeps the level's w0, which may be
    // huge or infinite: the fill ends at the first spawn that fails, since
    // every later one fails too.
    const float end = points.empty() ? 0.0f : h(points[0].w) * static_cast<float>(points.size());
    // With 10 points and a first segment of 5 the end is 50, so platforms are placed from 2.9 up
    // to about 49.3. Those at 40 or more are removed by their first update.
    for (float d = kPathRiderSpacing; d < end; d += kPathRiderSpacing) {
        if (!spawn_path_rider(ctx, d, static_cast<uint32_t>(path)).spawned) break;
    }
    t[slot].activation_distance = 96;
}

// Without a sound service only the stored word can answer: any value but -1 counts as playing.
bool spawner_voice_plays(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    if (ctx.sound == nullptr) return voice != -1;
    return ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

}  // namespace

PathRiderSpawn spawn_path_rider(ServicesContext& ctx, float distance, uint32_t path) {
    namespace rp = path_rider_pvar;
    const PathPoints* found = rider_path(ctx.game, int64_t{path});
    if (found == nullptr) return {};
    const PathPoints points = *found;
    const SlotSpawn s = spawn_moby(ctx, kPathRiderClass);
    // A failed spawn still hands back the slot value it was given, so callers have to test
    // `spawned` and not the slot.
    if (!s.taken) return {false, s.slot};
    MobyArray& t = ctx.table;
    MobyRecord& m = t[s.slot];
    m.state = 0;
    m.activation_distance = 128;
    m.always_active = 1;
    m.spawn_mark = 64;
    m.flags |= moby_flag::kTarget;
    if (ctx.hero_found) {
        m.render_word = t[ctx.hero_slot].render_word;
        m.colour = t[ctx.hero_slot].colour;
    }
    float heading = 0.0f;
    if (points.empty()) {
        m.position = {};
    } else {
        // Each platform starts at the first point whatever its distance; path_rider_update moves
        // it to its place.
        m.position = points.front();
        // The heading is set once from the ends of the path; path_rider_update does not turn the
        // platform at bends.
        heading = host::angle_of(h(points.back().y) - h(points.front().y), h(points.back().x) - h(points.front().x));
    }
    m.rotation = {f(0.0f), f(0.0f), f(heading), f(0.0f)};
    // A platform whose block is too short is still reported as spawned, but gets no distance or
    // path; path_rider_update then returns at once for it.
    if (m.pvars.size() > rp::kBlock - 1) {
        pvar_write_f32(t, s.slot, rp::kDistance, f(distance));
        pvar_write_u32(t, s.slot, rp::kPath, path);
        pvar_write_u32(t, s.slot, rp::kRecordOffset, static_cast<uint32_t>(rp::kRide));
    }
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return {true, s.slot};
}

void path_spawner_update(ServicesContext& ctx, uint64_t slot) {
    namespace sp = path_spawner_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < sp::kBlock) return;
    const int32_t path = block_i32(t, slot, sp::kPath);
    if (t[slot].state == 0) {
        // Only -1 removes the spawner. Another index that the table does not hold leaves it in
        // state 0, to be tried again on the next tick.
        if (path == -1) {
            despawn_moby(ctx, slot);
            return;
        }
        // Has to come before spawner_start and the division below, which both lead to uses of the
        // speed word.
        ctx.game.console_globals[kPathRiderSpeedWord] = kPathRiderSpeedBits;
        if (rider_path(ctx.game, path) == nullptr) return;
        spawner_start(ctx, slot, path);
    }
    // A countdown of 3 goes to 2, then to 1, and the third tick spawns; the stored number is thus
    // the interval in ticks.
    const int32_t countdown = block_i32(t, slot, sp::kCountdown);
    if (countdown > 1) {
        pvar_write_u32(t, slot, sp::kCountdown, wrapping_cast<uint32_t>(countdown - 1));
    } else {
        // Ticks needed to travel one spacing: 2.9 / 0.05 is about 58. New platforms then follow at
        // the distance used by the fill. A speed of 0 gives infinity, which a plain cast to an
        // integer could not take.
        const float gap = kPathRiderSpacing / rider_speed(ctx.game);
        pvar_write_u32(t, slot, sp::kCountdown, wrapping_cast<uint32_t>(saturating_cast<int32_t>(gap)));
        spawn_path_rider(ctx, 0.0f, wrapping_cast<uint32_t>(path));
    }
    const int32_t voice = block_i32(t, slot, sp::kVoice);
    // The sound is started again only once its voice has ended, and the new voice replaces the old
    // word.
    if (spawner_voice_plays(ctx, slot, voice)) return;
    pvar_write_u32(t, slot, sp::kVoice, wrapping_cast<uint32_t>(push_moby_event_ex(ctx, 0, 4, slot, kPathRiderClass)));
}

void path_rider_update(ServicesContext& ctx, uint64_t slot) {
    namespace rp = path_rider_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rp::kBlock) return;
    const Ps2Vec before = t[slot].position;
    // The distance is the platform's only progress state; it advances and is stored even when the
    // path turns out to be missing.
    const float distance = h(pvar_read_word(t, slot, rp::kDistance)) + rider_speed(ctx.game);
    pvar_write_f32(t, slot, rp::kDistance, f(distance));
    const PathPoints* points = rider_path(ctx.game, block_i32(t, slot, rp::kPath));
    if (points == nullptr || points->empty()) return;
    const float u = h((*points)[0].w);
    // The first segment's length stands for all: distance 12.5 with length 5 is segment 2, half
    // way along. A segment of length 10 takes as many ticks as one of 5 and is crossed twice as
    // fast.
    const int32_t k = saturating_cast<int32_t>(distance / u);
    const int64_t count = static_cast<int64_t>(points->size());
    // This also keeps k + 1 inside the path. With 10 points, segment 7, from point 7 to point 8,
    // is the last one ridden, and k = 8 removes the platform.
    if (int64_t{k} >= count - 2) {
        despawn_moby(ctx, slot);
        return;
    }
    // A distance behind the first point (a negative speed) names no segment:
    // the platform stays where it is.
    if (k < 0) return;
    const Ps2Vec& a = (*points)[static_cast<size_t>(k)];
    const Ps2Vec& b = (*points)[static_cast<size_t>(k) + 1];
    const float s = (distance - static_cast<float>(k) * u) / u;
    MobyRecord& m = t[slot];
    // Only x, y and z are blended; the points' w holds segment lengths and must not reach the
    // position.
    m.position.x = f(h(a.x) + s * (h(b.x) - h(a.x)));
    m.position.y = f(h(a.y) + s * (h(b.y) - h(a.y)));
    m.position.z = f(h(a.z) + s * (h(b.z) - h(a.z)));
    const Ps2Vec& r = m.rotation;
    // The same rotation is given as before and after, so riders are carried along but not turned.
    trigger_record_store(m.pvars, rp::kRide,
                         {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                          f(h(m.position.z) - h(before.z)), f(h(m.position.w) - h(before.w))},
                         {r.x, r.y, r.z}, {r.x, r.y, r.z});
}

}  // namespace qz::game
