// A Rodoz Aved firing tick with 300 candidate targets (the search runs over
// all of them each tick), and the beam's mesh built from a fired beam.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qz-game/src/hero/tesla/rodoz_aved.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

// Both benchmarks build the same rig, a hero firing at a fan of targets, and drive it through
// tesla_claw_update. The first times that update, clearing its targets and queued requests before
// each pass. The second runs a few updates untimed, copies the beam they leave and times only the
// mesh build. The labels show whether a target was held or how many quads came out, so a timing of
// an empty case stands out.
constexpr uint16_t kTbTargetClass = 500;

Ps2Float tb_f(float v) { return Ps2Float::from_host(v); }

struct TbRig {
    HeroRecord hero = hero_record_default();
    MobyArray mobys;
    std::vector<uint64_t> rows;
    PadState pad;
    test::RecordingGameServices game;  // every query misses; the target class is of kind 5
    uint32_t seed = 77;
    TbRig() {
        game.keep_calls = false;
        game.categories = {{kTbTargetClass, 5}};
        hero.position = {tb_f(0), tb_f(0), tb_f(0), {}};
        hero.held_item_id = kRodozAvedItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = 200;
        m.held_item_position = {tb_f(0.5f), tb_f(0), tb_f(1)};
        m.held_item_rows = {Ps2Vec{tb_f(1), {}, {}, {}}, Ps2Vec{{}, tb_f(1), {}, {}}, Ps2Vec{{}, {}, tb_f(1), {}}};
        hero.held_item = m;
        hero.held_item->held_item_mode = 3;
        hero.equipment.aim.aim_vector = {tb_f(1), tb_f(0), tb_f(0)};
        hero.equipment.aim.aim_rows = {Ps2Vec{tb_f(1), {}, {}, {}}, Ps2Vec{{}, tb_f(1), {}, {}},
                                       Ps2Vec{{}, {}, tb_f(1), {}}};
        hero.equipment.tesla.rebuild = 1;
        pad.buttons = pad::kCircle;
        // Record 0 stays a default one, so the targets take rows 1 to 300.
        mobys.records.resize(1);
        // A fan ahead of the hero inside the search's reach and cones.
        for (int i = 0; i < 300; ++i) {
            MobyRecord t;
            t.state = 1;
            t.flags = 0x1020;
            t.class_id = kTbTargetClass;
            t.hero_candidate = 1;
            t.always_active = 1;
            t.kept_in_grid = 1;
            // Ten sweeps of 30 angles from -0.45 to 0.42 radians, each sweep 1.2 nearer than the
            // last: i = 0 lies 14 away, i = 299 about 2.04.
            const float a = static_cast<float>(i % 30) * 0.03f - 0.45f;
            const float d = 14.0f - static_cast<float>(i) * 0.04f;
            t.position = {tb_f(d * std::cos(a)), tb_f(d * std::sin(a)), tb_f(0), {}};
            t.pvars.assign(40, 0);
            t.pvars[0] = 4;
            // Bytes 20 to 23 form the little-endian float 0x3f800000; the two low bytes keep the
            // zero from assign.
            t.pvars[4 + 16 + 2] = 0x80;  // aim height 1.0
            t.pvars[4 + 16 + 3] = 0x3f;
            // Taken before the push, the size is the index the new record is about to get.
            rows.push_back(mobys.size());
            mobys.records.push_back(t);
        }
    }
    // The result points at this rig's pad, so the rig must outlive it and stay in place.
    ItemTickInfo info(int32_t frame) {
        ItemTickInfo t;
        t.env.pad = &pad;
        t.env.target_rows = rows;
        t.env.camera_eye = {tb_f(-5), tb_f(0), tb_f(1)};
        t.env.camera_rows = {Ps2Vec{tb_f(1), {}, {}, {}}, Ps2Vec{{}, tb_f(1), {}, {}}, Ps2Vec{{}, {}, tb_f(1), {}}};
        t.frame = frame;
        return t;
    }
};

void BM_RodozAvedFiringTickOver300Targets(benchmark::State& state) {
    TbRig r;
    int32_t frame = 0;
    for (auto _ : state) {
        r.hero.equipment.tesla.targets = {};  // the search runs on every tick
        // The rig lives through the whole loop, so without these clears requests could pile up
        // from pass to pass.
        r.hero.equipment.gadget_sound_queue.clear();
        r.hero.equipment.hero_requests.clear();
        r.hero.equipment.trigger_sounds.clear();
        r.hero.effect_requests.clear();
        tesla_claw_update(r.hero, r.mobys, r.info(frame++), r.game, r.seed);
        benchmark::DoNotOptimize(r.hero.equipment.tesla.points);
    }
    // Targets are wiped before each update, so this tells what the last one found.
    state.SetLabel(r.hero.equipment.tesla.targets[0].present != 0 ? "locked" : "no lock");
}
BENCHMARK(BM_RodozAvedFiringTickOver300Targets)->Unit(benchmark::kMicrosecond);

void BM_BuildTeslaBeamMesh(benchmark::State& state) {
    TbRig r;
    // Targets are kept between these ticks, unlike in the loop above.
    for (int32_t f = 0; f < 8; ++f) tesla_claw_update(r.hero, r.mobys, r.info(f), r.game, r.seed);
    const TeslaBeam beam = r.hero.equipment.tesla;
    for (auto _ : state) {
        // The vector is made and freed in each pass, so its allocation counts in the time.
        std::vector<FxKeyedQuad> quads = build_tesla_beam_mesh(beam, {-5, 0, 1}, {0, 0, -1});
        benchmark::DoNotOptimize(quads.data());
    }
    // Built once more outside the timed loop, just for the count.
    state.SetLabel(std::to_string(build_tesla_beam_mesh(beam, {-5, 0, 1}, {0, 0, -1}).size()) + " quads");
}
BENCHMARK(BM_BuildTeslaBeamMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
