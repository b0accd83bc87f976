// The voice part of the audio step with every slot busy. Target: 30 busy
// slots, occlusion probes over a collision fake, under 50 us per step.
#include <benchmark/benchmark.h>

#include "qz-game/src/audio/audio_frame.hpp"
#include "qz-game/tests/support/audio_fakes.hpp"

namespace qz::game {
namespace {

// Fills every slot with the given state and varies position, flags and owner kind by index, so
// that one step takes a mix of paths. State 7 goes with driver handle -1, the other states with a
// handle of their own.
AudioState vp_bench_state(uint8_t state) {
    AudioState a;
    for (size_t i = 0; i < kVoiceSlots; ++i) {
        VoiceSlot& s = a.voice_table.slots[i];
        s.state = state;
        s.driver_handle = state == 7 ? -1 : int32_t(100 + i);
        s.position = {float(i) - 15.0f, 3.0f + float(i % 7), 1.0f};
        s.near_distance = 4;
        s.far_distance = 60;
        s.volume_near = 1000;
        s.volume_far = 0;
        s.volume = 1024;
        s.def_flags = uint32_t(i % 2) << 8;  // half of them squared
        s.flags = uint8_t(i % 3 == 0 ? kVoiceStopWhenQuiet : 0);
        // Must follow the assignment to def_flags above, which would otherwise clear this bit.
        if (i % 3 == 0) s.def_flags |= 1;
        s.bend = int32_t(i) - 10;
        s.owner_kind = uint8_t(i % 2);
        s.owner = uint32_t(i);
    }
    return a;
}

void vp_bench_run(benchmark::State& st, uint8_t slot_state) {
    AudioState a = vp_bench_state(slot_state);
    audio_test::FakeOwners owners;
    for (uint32_t i = 0; i < kVoiceSlots; ++i) owners.at[i] = {float(i) - 14.0f, 3.0f, 0.0f};
    audio_test::RecordingNeighbours neighbours;
    audio_test::WallCollision wall(2.5f);
    const AudioFrameInputs in{owners, &wall, neighbours};
    ListenerFrame l;
    l.camera_rows = {SlotPoint{1, 0, 0}, SlotPoint{0, 1, 0}, SlotPoint{0, 0, 1}};
    uint32_t tick = 0;
    for (auto _ : st) {
        st.PauseTiming();
        // A step may change state and handle, so both are put back, untimed, to give each timed
        // step the same kind of slots. Other slot fields carry over from step to step.
        for (size_t i = 0; i < kVoiceSlots; ++i) {
            a.voice_table.slots[i].state = slot_state;
            a.voice_table.slots[i].driver_handle = slot_state == 7 ? -1 : int32_t(100 + i);
        }
        // Emptied on each pass so that the lists do not grow with the iteration count.
        a.sound_commands.clear();
        neighbours.calls.clear();
        // Moves the camera from 0 to 0.99 and back to 0 every 100 steps, so distances differ
        // between steps.
        l.camera_position = {0.01f * float(tick % 100), 0, 0};
        st.ResumeTiming();
        update_voices(a, l, tick++, in);
        benchmark::DoNotOptimize(a.sound_commands.data());
    }
}

void BM_UpdateVoices30Playing(benchmark::State& st) { vp_bench_run(st, 2); }
void BM_UpdateVoices30Starting(benchmark::State& st) { vp_bench_run(st, 7); }
BENCHMARK(BM_UpdateVoices30Playing);
BENCHMARK(BM_UpdateVoices30Starting);

}  // namespace
}  // namespace qz::game
