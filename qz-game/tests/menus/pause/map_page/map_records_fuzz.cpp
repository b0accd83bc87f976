// Random overlays as the first and the moved program, and random labels
// beside the ones the first program's code forms: nothing may crash, hang or
// trip a sanitizer; the records keep the labels' order and tags, each is the
// 64 bytes at its label's place in the moved program, and the error names
// the first label that could not be read (there is none when all were).
#include "qz_build_paths.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/mips.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/mips_overlay.hpp"
#include "qz-formats/tests/support/tools.hpp"
#include "qz-game/src/menus/pause/map_page/map_records.hpp"

namespace {

using namespace qz;

// The 64 bytes at a label's place in the moved program, read through a second match.
std::optional<formats::Bytes> map_records_fuzz_read(formats::CodeMatch& match, uint32_t label) {
    const std::optional<uint32_t> address = formats::code_match_translate(match, label);
    if (!address) return std::nullopt;
    return formats::overlay_slice_at(match.loaded->overlay.sections, *address, 64);
}

// An input: the label count, where the first program ends, both programs, the labels.
std::vector<uint8_t> map_records_fuzz_input(const formats::testing::OverlayProgram& first,
                                            const formats::testing::OverlayProgram& moved,
                                            const std::vector<uint32_t>& labels) {
    std::vector<uint8_t> s = {static_cast<uint8_t>(labels.size())};
    const auto split = static_cast<uint32_t>(first.overlay.size());
    for (uint32_t k = 0; k < 4; ++k) s.push_back(static_cast<uint8_t>(split >> (8 * k)));
    s.insert(s.end(), first.overlay.begin(), first.overlay.end());
    s.insert(s.end(), moved.overlay.begin(), moved.overlay.end());
    for (uint32_t label : labels)
        for (uint32_t k = 0; k < 4; ++k) s.push_back(static_cast<uint8_t>(label >> (8 * k)));
    return s;
}

}  // namespace

// Seeds: the synthetic first and moved programs (when the console tools are
// there), with labels read, labels that are not, and none.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    namespace ft = formats::testing;
    if (!ft::missing_mips_tools().empty()) return 0;
    const std::filesystem::path dir = std::filesystem::path(QZ_TEST_TMP) / "map_records_fuzz";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string error;
    const auto first = ft::build_overlay_program(dir, "reference", ft::reference_layout(), error);
    const auto moved = ft::build_overlay_program(dir, "moved", ft::moved_layout(), error);
    if (!first || !moved) return 0;
    const auto& sym = first->symbols;
    const auto label = [&](const char* name) { return sym.contains(name) ? sym.at(name) : 0u; };
    const std::vector<uint32_t> read = {label("data_table"), label("long_table")};
    const std::vector<uint32_t> ended = {label("data_table"), label("gp_var"), label("long_table")};
    ft::add_fuzz_seeds(argc, argv,
                       {{"moved_read", map_records_fuzz_input(*first, *moved, read)},
                        {"moved_ended", map_records_fuzz_input(*first, *moved, ended)},
                        {"same_read", map_records_fuzz_input(*first, *first, read)},
                        {"moved_code_labels", map_records_fuzz_input(*first, *moved, {})}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0: the labels taken from the input's end (4 bytes each); bytes
    // 1..4: where the first program ends and the moved one starts.
    if (size < 5) return 0;
    const size_t taken = std::min<size_t>(data[0] % 8, (size - 5) / 4);
    const formats::Bytes body(data + 5, size - 5 - 4 * taken);
    const size_t split = body.empty() ? 0 : formats::load_le32(data + 1) % (body.size() + 1);
    auto reference = formats::load_level_overlay(body.first(split));
    auto moved = formats::load_level_overlay(body.subspan(split));
    if (!reference.ok() || !moved.ok()) return 0;

    std::vector<game::MapRecordSource> sources;
    for (size_t k = 0; k < taken; ++k) sources.push_back({formats::load_le32(data + size - 4 * (taken - k)), k});
    uint64_t n = 0;
    for (const auto& rec : formats::normalize_mips_words(reference->code)) {
        if (!rec.has_address) continue;
        if (++n > 8) break;
        sources.push_back({rec.address, 0xFFFF'0000'0000'0000 | n});
    }

    for (const formats::LoadedOverlay* loaded : {&*reference, &*moved}) {
        formats::CodeMatch match = formats::code_match_new(*reference, *loaded);
        const game::CollectedMapRecords got = game::collect_map_records(match, sources);
        formats::CodeMatch again = formats::code_match_new(*reference, *loaded);
        if (got.records.size() > sources.size()) std::abort();
        if (got.error.has_value() != (got.records.size() < sources.size())) std::abort();
        for (size_t i = 0; i < got.records.size(); ++i) {
            const auto bytes = map_records_fuzz_read(again, sources[i].address);
            if (!bytes || bytes->size() != 64) std::abort();
            if (!std::equal(bytes->begin(), bytes->end(), got.records[i].bytes.begin())) std::abort();
            if (got.records[i].tag != sources[i].tag) std::abort();
        }
        if (got.error) {
            const uint32_t missing = sources[got.records.size()].address;
            if (*got.error != fmt::format("label {:#x} not found", missing)) std::abort();
            if (map_records_fuzz_read(again, missing)) std::abort();
        }
    }
    return 0;
}
