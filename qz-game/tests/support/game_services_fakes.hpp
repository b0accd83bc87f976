// The recording fake of the game services the hero, item and shot code call.
// Every call is kept (and, with a log, written to it as "services.<name>"
// in order); each answer is a test's setting or rule, and made with neither
// the fake is quiet: every query misses, every spawn fails, no effect slot is
// free and a services closure does not run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::game::test {

struct RecordingGameServices final : GameServices {
    RecordingGameServices() = default;
    explicit RecordingGameServices(CallLog& l) : log(&l) {}
    CallLog* log = nullptr;
    // Off, no call is kept in the lists below (the log still takes them): a
    // bench's quiet services.
    bool keep_calls = true;

    // ---- The hit queries, in order.
    struct Query {
        char kind;  // 'o' sphere, 'r' segment with a hit record, 's' whole-answer segment, 'h' direct hit
        Ps2Vec from, to;
        Ps2Float radius;
        uint32_t flags;
        HitTemplate hit;
        uint64_t mode = 0;  // the ignored flag
        uint8_t leave_unmarked = 0;
        uint64_t target = 0;  // the moby of a direct hit
        uint64_t ignore_index = 0;
        bool with_hit = false;  // a sphere query handed hit parameters
    };
    std::vector<Query> queries;
    size_t count(char kind) const;
    std::vector<Query> of_kind(char kind) const;
    // The sphere query's answer (or the test's rule, over the table).
    std::pair<bool, uint64_t> sphere_answer{false, 0};
    std::function<std::pair<bool, uint64_t>(MobyArray&, Ps2Float radius, const Ps2Vec& centre)> sphere_rule;
    // Answers of the segment queries with a hit record, in order (then none).
    std::vector<std::pair<uint64_t, uint64_t>> ray_answers;
    // The whole-answer segment query's answer.
    SegmentQueryHit line_answer{};

    // ---- The segment queries that answer a hit point (apart from the hit
    // queries above), with the test's rule as the answer (a miss without).
    struct Probe {
        Ps2Vec from, to;
        uint32_t flags;
        uint64_t mode, ignore_index;
    };
    std::vector<Probe> probes;
    std::function<std::pair<bool, Ps2Vec>(const Probe&)> probe_rule;

    // ---- Spawns and releases. A spawn of a refused class fails; any other
    // takes the test's rule (none: it fails).
    struct Spawn {
        uint16_t class_id;
        uint64_t frame;
        SpawnedMoby answer;
    };
    std::vector<Spawn> spawns;
    std::vector<uint16_t> refused;
    std::function<SpawnedMoby(MobyArray&, uint16_t class_id, uint64_t frame)> spawn_rule;
    std::vector<uint16_t> spawned_classes() const;
    std::vector<uint64_t> spawned_rows() const;  // the rows of the spawns that took
    std::vector<std::pair<uint64_t, uint64_t>> despawns;  // row, frame
    std::vector<uint64_t> despawned_rows() const;
    std::function<void(MobyArray&, uint64_t row, uint64_t frame)> despawn_rule;  // none: the row untouched

    // ---- The class kinds: (found, kind) of each class listed, or the test's rule.
    std::vector<std::pair<uint16_t, uint8_t>> categories;
    std::function<std::pair<bool, uint8_t>(uint16_t class_id)> class_rule;

    // ---- The effect slots. With `light_table` off an add answers
    // `light_answer` and nothing is kept; on, the adds take slots of `lights`:
    // each a new slot at its end (`light_capacity` 0), or the first free one
    // of the first `light_capacity` slots. A read past a fixed table finds a
    // free slot; a read past a growing one, or a write or a release past
    // either, throws.
    struct EffectCall {
        char kind;  // 'n' add, 's' set, 'f' release
        int32_t slot;
        EffectPayload payload;
    };
    std::vector<EffectCall> effect_calls;
    int32_t light_answer = -1;
    bool light_table = false;
    size_t light_capacity = 0;
    std::vector<EffectSlot> lights;
    std::vector<uint32_t> freed() const;
    std::vector<char> effect_kinds() const;
    std::vector<EffectPayload> light_payloads() const;  // those of the adds and sets, in order

    // ---- The hero's moby requests.
    std::vector<std::optional<MobyQuerySource>> area_sources;  // each area query's named world and table
    size_t shadow_slots = 0;

    // ---- The services closures: each run counted, and run by the test's rule.
    size_t runs = 0;
    std::function<void(const std::function<void(ServicesContext&)>&)> run_rule;

    std::pair<bool, uint64_t> query_objects(MobyArray& table, Ps2Float radius, const Ps2Vec& centre, uint32_t flags,
                                            uint64_t ignore_flag, uint64_t ignore_index,
                                            const HitParameters* hit) override;
    std::pair<uint64_t, uint64_t> query_ray_hit(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to,
                                                uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index,
                                                const HitParameters& hit) override;
    void submit_hit(MobyArray& table, uint64_t row, const HitTemplate& hit) override;
    SpawnedMoby spawn_class_moby(MobyArray& table, uint16_t class_id, uint64_t frame) override;
    void despawn_moby_at(MobyArray& table, uint64_t row, uint64_t frame) override;
    std::pair<bool, Ps2Vec> query_segment(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags,
                                          uint64_t ignore_flag, uint64_t ignore_index) override;
    SegmentQueryHit query_segment_full(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags,
                                       uint64_t ignore_flag, uint64_t ignore_index) override;
    void moby_area_query(const MobyArray& table, uint32_t flags, const Ps2Vec& point, Ps2Float radius, uint32_t mode,
                         uint64_t hero_slot, uint64_t hit_kind, const std::array<uint8_t, 40>& hit_payload,
                         const std::optional<MobyQuerySource>& source) override;
    void moby_shadow_slot(const MobyArray& table, uint64_t moby, const std::array<uint8_t, 40>& payload,
                          uint64_t last_word) override;
    std::pair<bool, uint8_t> class_lookup(uint16_t class_id) override;
    int32_t add_effect_request(const EffectPayload& payload) override;
    EffectSlot effect_request(uint32_t slot) override;
    void set_effect_request(uint32_t slot, const EffectPayload& payload) override;
    void clear_effect_request(uint32_t slot) override;
    void run_with_services(const std::function<void(ServicesContext&)>& body) override;

private:
    size_t ray_queries_ = 0;
    template <class... Args>
    void note(std::string_view name, const Args&... args) {
        if (log) log->add(name, args...);
    }
};

// Spawn rules. A fresh record of the class in the table's first free or
// removed dynamic row, in state 0.
SpawnedMoby spawn_in_free_dynamic_row(MobyArray& table, uint16_t class_id, uint64_t frame);
// The table's own slot spawn of the class, without a template.
SpawnedMoby spawn_into_slots(MobyArray& table, uint16_t class_id, uint64_t frame);
// A record of the class in state `state` and of scale `scale` added at the
// table's end.
std::function<SpawnedMoby(MobyArray&, uint16_t, uint64_t)> spawn_appended(uint8_t state, Ps2Float scale);
// A release rule: the row's state becomes `state` (a row past the table
// throws).
std::function<void(MobyArray&, uint64_t, uint64_t)> release_rows_to(uint8_t state);
// Every class found, odd ones only, its kind the class's low byte.
std::pair<bool, uint8_t> odd_classes_known(uint16_t class_id);

}  // namespace qz::game::test
