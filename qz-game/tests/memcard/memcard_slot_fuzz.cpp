// Random bytes as the slot files of a card: the folder check with its
// summaries, then a load of slot 1. Nothing may crash or hang; every
// sequence comes back to the idle task; a load that failed left the game as
// it was and the game unbound; a slot's damaged mark is 0 or 1. The run
// starts from whole saves of the card's game, as the card writes them.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace mc = qz::game::memcard;

// Input: a byte saying which files exist (bit 0 save0.bin, bit 1 save1.bin,
// bit 2 save2.bin), the length of save0.bin's part as a little-endian u32
// (cut to what follows), then save0.bin's bytes and save1.bin's; save2.bin
// holds both parts.
constexpr size_t kSlotFuzzHead = 5;

void slot_fuzz_put(const fs::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Runs one request to its end; aborts on a task that never comes back.
void slot_fuzz_run(mc::MemcardState& s, qz::game::StartState& game, int32_t request, int32_t argument) {
    for (int i = 0; i < 400 && !(s.task_state == 2 && s.task_request == -1 && s.waiting == 0); ++i)
        mc::memcard_task(s, game);
    s.task_request = request;
    s.task_request_arg = argument;
    mc::memcard_task(s, game);
    for (int i = 0; i < 20000 && s.task_state != 0; ++i) mc::memcard_task(s, game);
    if (s.task_state != 0) std::abort();
}

std::vector<uint8_t> slot_fuzz_whole_save(int32_t seed) {
    const qz::game::StartState game = mc::test::card_game_with_progress(seed);
    auto file = qz::formats::write_save_file(qz::game::save_file_from_records(qz::game::save_level_records(game)),
                                             qz::game::save_section_sizes(game));
    if (!file.ok()) std::abort();
    return *file;
}

std::vector<uint8_t> slot_fuzz_input(uint8_t present, const std::vector<uint8_t>& first,
                                     const std::vector<uint8_t>& second) {
    std::vector<uint8_t> in{present};
    for (int i = 0; i < 4; ++i) in.push_back(static_cast<uint8_t>(first.size() >> (8 * i)));
    in.insert(in.end(), first.begin(), first.end());
    in.insert(in.end(), second.begin(), second.end());
    return in;
}

// Two good slots; a good save0 beside a save1 cut short or with a damaged
// byte in its level part.
qz::formats::testing::FuzzSeeds slot_fuzz_seeds() {
    const std::vector<uint8_t> a = slot_fuzz_whole_save(1);
    const std::vector<uint8_t> b = slot_fuzz_whole_save(2);
    std::vector<uint8_t> short_b(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2));
    std::vector<uint8_t> damaged_b = b;
    damaged_b[damaged_b.size() - 7] ^= 0x5A;
    return {{"two-slots", slot_fuzz_input(3, a, b)},
            {"save1-short", slot_fuzz_input(3, a, short_b)},
            {"save1-damaged", slot_fuzz_input(7, a, damaged_b)}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, slot_fuzz_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = [] {
        const fs::path r = fs::temp_directory_path() / ("quelm-memcard-slot-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(mc::test::card_folder(r));
        return r;
    }();
    if (size < kSlotFuzzHead) return 0;
    const uint8_t present = data[0];
    uint32_t first = 0;
    for (int i = 0; i < 4; ++i) first |= uint32_t{data[1 + i]} << (8 * i);
    const size_t rest = size - kSlotFuzzHead;
    const size_t cut = std::min<size_t>(first, rest);
    const uint8_t* body = data + kSlotFuzzHead;
    const fs::path folder = mc::test::card_folder(root);
    for (int n = 0; n < mc::kCardSlots; ++n) fs::remove(folder / ("save" + std::to_string(n) + ".bin"));
    if (present & 1) slot_fuzz_put(folder / "save0.bin", body, cut);
    if (present & 2) slot_fuzz_put(folder / "save1.bin", body + cut, rest - cut);
    if (present & 4) slot_fuzz_put(folder / "save2.bin", body, rest);

    qz::game::StartState game = mc::test::card_game_with_progress(3);
    mc::MemcardState s = mc::test::card_over(root, game);
    slot_fuzz_run(s, game, mc::kRequestFolderCheck, 0);
    for (const mc::SlotSummary& sum : s.summaries)
        if (sum.damaged > 1) std::abort();

    const qz::game::StartState before = game;
    s.slot = 1;
    s.bound = 1;
    s.status_code = 0;
    slot_fuzz_run(s, game, mc::kRequestLoad, 0);
    if (!s.load_sections.empty()) std::abort();
    if (s.status_code != 0 && (game != before || s.bound != 0)) std::abort();
    return 0;
}
