/*
 * Stands in for the game's services: calls are noted in a log, answered from rules and values a
 * test sets, and kept in vectors while keep_calls is on. Object, ray, full segment and
 * submitted-hit calls share one vector, which preserves their relative order. The accessors at the
 * top filter the kept calls, so with keep_calls off they find nothing new. The effect calls work
 * on a common table of lights when light_table is set. The free functions at the end have the
 * shapes of the spawn, despawn and class rules.
 */
#include "qz-game/tests/support/game_services_fakes.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <stdexcept>
#include <string>

namespace qz::game::test {

size_t RecordingGameServices::count(char kind) const {
    return static_cast<size_t>(
        std::count_if(queries.begin(), queries.end(), [kind](const Query& q) { return q.kind == kind; }));
}

std::vector<RecordingGameServices::Query> RecordingGameServices::of_kind(char kind) const {
    std::vector<Query> found;
    for (const Query& q : queries)
        if (q.kind == kind) found.push_back(q);
    return found;
}

std::vector<uint16_t> RecordingGameServices::spawned_classes() const {
    std::vector<uint16_t> classes;
    for (const Spawn& s : spawns) classes.push_back(s.class_id);
    return classes;
}

// Refused or failed spawns are left out here, though spawned_classes() still lists them, so the
// two results can differ in length.
std::vector<uint64_t> RecordingGameServices::spawned_rows() const {
    std::vector<uint64_t> rows;
    for (const Spawn& s : spawns)
        if (s.answer.found != 0) rows.push_back(s.answer.row);
    return rows;
}

std::vector<uint64_t> RecordingGameServices::despawned_rows() const {
    std::vector<uint64_t> rows;
    for (const auto& [row, frame] : despawns) rows.push_back(row);
    return rows;
}

// The slot was stored signed; casting back restores the number the caller passed.
std::vector<uint32_t> RecordingGameServices::freed() const {
    std::vector<uint32_t> slots;
    for (const EffectCall& c : effect_calls)
        if (c.kind == 'f') slots.push_back(static_cast<uint32_t>(c.slot));
    return slots;
}

std::vector<char> RecordingGameServices::effect_kinds() const {
    std::vector<char> kinds;
    for (const EffectCall& c : effect_calls) kinds.push_back(c.kind);
    return kinds;
}

// Takes new requests and rewrites alike, in call order; releases carry no payload and are skipped.
std::vector<EffectPayload> RecordingGameServices::light_payloads() const {
    std::vector<EffectPayload> payloads;
    for (const EffectCall& c : effect_calls)
        if (c.kind != 'f') payloads.push_back(c.payload);
    return payloads;
}

// A sphere has one point, so the centre fills both ends of the record. A null hit is stored as a
// default template, and with_hit tells it from a real one.
std::pair<bool, uint64_t> RecordingGameServices::query_objects(MobyArray& table, Ps2Float radius, const Ps2Vec& centre,
                                                              uint32_t flags, uint64_t ignore_flag,
                                                              uint64_t ignore_index, const HitParameters* hit) {
    note("services.query_objects", flags, hit != nullptr);
    Query q{'o', centre, centre, radius, flags, hit ? hit->hit : HitTemplate{}, ignore_flag,
            hit ? hit->leave_unmarked : uint8_t{0}};
    q.ignore_index = ignore_index;
    q.with_hit = hit != nullptr;
    if (keep_calls) queries.push_back(q);
    return sphere_rule ? sphere_rule(table, radius, centre) : sphere_answer;
}

std::pair<uint64_t, uint64_t> RecordingGameServices::query_ray_hit(MobyArray&, const Ps2Vec& from, const Ps2Vec& to,
                                                                  uint32_t flags, uint64_t ignore_flag,
                                                                  uint64_t ignore_index, const HitParameters& hit) {
    note("services.query_ray_hit", flags);
    // The number of earlier ray queries picks the answer, so it must be taken before this one is
    // recorded: the first query gets ray_answers[0]. Without kept calls a separate counter does
    // the same. Once the answers run out, a ray hits nothing.
    const size_t n = keep_calls ? count('r') : ray_queries_++;
    Query q{'r', from, to, {}, flags, hit.hit, ignore_flag, hit.leave_unmarked};
    q.ignore_index = ignore_index;
    q.with_hit = true;
    if (keep_calls) queries.push_back(q);
    return n < ray_answers.size() ? ray_answers[n] : std::pair<uint64_t, uint64_t>{kHitNone, 0};
}

void RecordingGameServices::submit_hit(MobyArray&, uint64_t row, const HitTemplate& hit) {
    note("services.submit_hit", row);
    // Kept among the queries under kind 'h', so a test can see whether a hit came before or after
    // a query; the last field is the row struck.
    if (keep_calls) queries.push_back({'h', {}, {}, {}, 0, hit, 0, 0, row});
}

SpawnedMoby RecordingGameServices::spawn_class_moby(MobyArray& table, uint16_t class_id, uint64_t frame) {
    note("services.spawn_class_moby", class_id, frame);
    SpawnedMoby answer{};
    // A refused class, or having no spawn rule, leaves the zeroed answer, and the attempt is
    // recorded all the same.
    if (std::find(refused.begin(), refused.end(), class_id) == refused.end() && spawn_rule)
        answer = spawn_rule(table, class_id, frame);
    if (keep_calls) spawns.push_back({class_id, frame, answer});
    return answer;
}

void RecordingGameServices::despawn_moby_at(MobyArray& table, uint64_t row, uint64_t frame) {
    note("services.despawn_moby_at", row, frame);
    // Recorded before the rule runs, so the call is kept even if the rule throws.
    if (keep_calls) despawns.emplace_back(row, frame);
    if (despawn_rule) despawn_rule(table, row, frame);
}

std::pair<bool, Ps2Vec> RecordingGameServices::query_segment(MobyArray&, const Ps2Vec& from, const Ps2Vec& to,
                                                            uint32_t flags, uint64_t ignore_flag,
                                                            uint64_t ignore_index) {
    note("services.query_segment", flags);
    const Probe probe{from, to, flags, ignore_flag, ignore_index};
    if (keep_calls) probes.push_back(probe);
    // These probes have their own list and do not show up in count() or of_kind().
    return probe_rule ? probe_rule(probe) : std::pair<bool, Ps2Vec>{false, {}};
}

SegmentQueryHit RecordingGameServices::query_segment_full(MobyArray&, const Ps2Vec& from, const Ps2Vec& to,
                                                          uint32_t flags, uint64_t ignore_flag,
                                                          uint64_t ignore_index) {
    note("services.query_segment_full", flags);
    Query q{'s', from, to, {}, flags, {}, ignore_flag};
    q.ignore_index = ignore_index;
    if (keep_calls) queries.push_back(q);
    return line_answer;
}

void RecordingGameServices::moby_area_query(const MobyArray&, uint32_t flags, const Ps2Vec& point, Ps2Float radius,
                                            uint32_t mode, uint64_t hero_slot, uint64_t hit_kind,
                                            const std::array<uint8_t, 40>& hit_payload,
                                            const std::optional<MobyQuerySource>& source) {
    note("services.area_query", flags, point, radius, mode, hero_slot, hit_kind,
         fmt::format("[{}]", fmt::join(hit_payload, ", ")));
    // The source is not part of the noted text, so it is kept here for tests that need it.
    if (keep_calls) area_sources.push_back(source);
}

void RecordingGameServices::moby_shadow_slot(const MobyArray&, uint64_t moby, const std::array<uint8_t, 40>& payload,
                                             uint64_t last_word) {
    note("services.shadow_slot", moby, fmt::format("[{}]", fmt::join(payload, ", ")), last_word);
    if (keep_calls) ++shadow_slots;
}

std::pair<bool, uint8_t> RecordingGameServices::class_lookup(uint16_t class_id) {
    note("services.class_lookup", class_id);
    // A rule replaces the categories list entirely; without one, the first entry for the class
    // wins and an unlisted class is unknown.
    if (class_rule) return class_rule(class_id);
    for (const auto& [c, k] : categories)
        if (c == class_id) return {true, k};
    return {false, 0};
}

// Without light_table the slot is the fixed light_answer. With it, capacity 0 means a table that
// grows by one entry per request and does not reuse released slots. Any other capacity means a
// fixed table, where the first free slot is taken and -1 means full: with slot 0 in use and slot 1
// released, the answer is 1.
int32_t RecordingGameServices::add_effect_request(const EffectPayload& payload) {
    note("services.add_effect_request", payload[0]);
    int32_t slot = light_answer;
    if (light_table) {
        slot = -1;
        if (light_capacity == 0) {
            lights.push_back({1, payload});
            slot = static_cast<int32_t>(lights.size() - 1);
        } else {
            // A fixed table is not grown here, so the test must size lights beforehand; with
            // lights empty the answer stays -1.
            for (size_t i = 0; i < std::min(light_capacity, lights.size()); ++i)
                if (lights[i].in_use == 0) {
                    lights[i] = {1, payload};
                    slot = static_cast<int32_t>(i);
                    break;
                }
        }
    }
    // A request that found no slot is recorded too, with slot -1.
    if (keep_calls) effect_calls.push_back({'n', slot, payload});
    return slot;
}

EffectSlot RecordingGameServices::effect_request(uint32_t slot) {
    note("services.effect_request", slot);
    if (!light_table) return {};
    if (slot < lights.size()) return lights[slot];
    // In a growing table a slot past the end was never handed out, so reading it is an error; a
    // fixed table answers with an empty slot.
    if (light_capacity == 0)
        throw std::out_of_range("a read of effect slot " + std::to_string(slot) + " never handed out");
    return {};
}

void RecordingGameServices::set_effect_request(uint32_t slot, const EffectPayload& payload) {
    note("services.set_effect_request", slot);
    if (keep_calls) effect_calls.push_back({'s', static_cast<int32_t>(slot), payload});
    if (!light_table) return;
    if (slot >= lights.size()) {
        throw std::out_of_range("a write of effect slot " + std::to_string(slot) + " past the table");
    }
    // Writing marks the slot as in use, so a released slot is taken again by a write.
    lights[slot] = {1, payload};
}

void RecordingGameServices::clear_effect_request(uint32_t slot) {
    note("services.clear_effect_request", slot);
    if (keep_calls) effect_calls.push_back({'f', static_cast<int32_t>(slot), {}});
    if (!light_table) return;
    if (slot >= lights.size()) {
        throw std::out_of_range("a release of effect slot " + std::to_string(slot) + " past the table");
    }
    // The payload stays in place after the release, and the slot can be handed out again by a
    // fixed table.
    lights[slot].in_use = 0;
}

// Without a run rule the body is not called, though the run is counted. The note comes last, so
// services the body uses are logged before "services.run".
void RecordingGameServices::run_with_services(const std::function<void(ServicesContext&)>& body) {
    ++runs;
    if (run_rule) run_rule(body);
    note("services.run");
}

SpawnedMoby spawn_in_free_dynamic_row(MobyArray& table, uint16_t class_id, uint64_t) {
    for (uint64_t row = table.first_dynamic; row < table.size(); ++row) {
        if (table[row].state != moby_state::kRemoved && table[row].state != moby_state::kFree) continue;
        // The whole record is reset first, so nothing of the row's former occupant carries over.
        // If no dynamic row is free or removed, the default answer reports no spawn.
        table[row] = MobyRecord{};
        table[row].class_id = class_id;
        table[row].slot_index = static_cast<uint32_t>(row);
        table[row].state = 0;
        return {1, row};
    }
    return {};
}

SpawnedMoby spawn_into_slots(MobyArray& table, uint16_t class_id, uint64_t frame) {
    const SlotSpawn s = moby_slot_spawn(table, class_id, std::nullopt, frame);
    return s.taken ? SpawnedMoby{1, s.slot} : SpawnedMoby{};
}

// Rows are added at the end, so a table of 10 rows answers with row 10 and never runs out.
// Appending can move the records, so a reference to a row must be taken again after a spawn.
std::function<SpawnedMoby(MobyArray&, uint16_t, uint64_t)> spawn_appended(uint8_t state, Ps2Float scale) {
    return [state, scale](MobyArray& table, uint16_t class_id, uint64_t) {
        table.records.push_back(MobyRecord{});
        table.records.back().class_id = class_id;
        table.records.back().state = state;
        table.records.back().scale = scale;
        return SpawnedMoby{1, table.size() - 1};
    };
}

// Changes the state alone, so a test can still inspect the rest of the released record. A row past
// the table throws.
std::function<void(MobyArray&, uint64_t, uint64_t)> release_rows_to(uint8_t state) {
    return [state](MobyArray& table, uint64_t row, uint64_t) {
        if (row >= table.size()) {
            throw std::out_of_range("a release of row " + std::to_string(row) + " past the table");
        }
        table[row].state = state;
    };
}

// Class 1229 is odd and gives true with 1229 & 0xFF = 205; class 1202 gives false, with its low
// byte 178 still filled in.
std::pair<bool, uint8_t> odd_classes_known(uint16_t class_id) {
    return {class_id % 2 == 1, static_cast<uint8_t>(class_id & 0xFF)};
}

}  // namespace qz::game::test
