/*
 * Reads moby animation sequences from plain or WAD-packed files into lists whose slots may be
 * empty. The two loaders treat failure differently: a numbered set keeps an empty slot for a file
 * that gives no sequence, while the Helpdesk girl's three sequences are taken all together or not
 * at all. Sequences that cannot be parsed add a line to the caller's log; a failed unpacking
 * returns none without one.
 */
#include "qz-engine/src/menu_models/sequence_sets.hpp"

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::engine::menu_models {

namespace fs = std::filesystem;

namespace {

// The bytes as they stand, or unpacked when WAD-packed; none when that fails.
std::optional<std::vector<uint8_t>> menu_seq_unpacked(formats::Bytes file) {
    if (!formats::is_wad(file)) return std::vector<uint8_t>(file.begin(), file.end());
    auto unpacked = formats::wad_decompress(file);
    if (!unpacked) return std::nullopt;
    return std::vector<uint8_t>(unpacked->begin(), unpacked->end());
}

}  // namespace

std::optional<formats::MobySequence> sequence_file_sequence(formats::Bytes file, std::string_view set, uint32_t n,
                                                            std::vector<std::string>& log) {
    const std::optional<std::vector<uint8_t>> bytes = menu_seq_unpacked(file);
    if (!bytes) return std::nullopt;
    auto sequence = formats::read_moby_sequence_at(*bytes, 0);
    if (!sequence) {
        log.push_back(fmt::format("menu models: {} {}: {}", set, n, sequence.error().message()));
        return std::nullopt;
    }
    return std::move(*sequence);
}

MenuSequenceList load_sequence_set(const fs::path& root, std::string_view set, uint32_t first, uint32_t end,
                                   std::vector<std::string>& log) {
    MenuSequenceList out;
    // The slot is n - first and `end` is excluded: first 2 and end 5 read 002.bin to 004.bin into
    // slots 0 to 2. A missing file must still push an empty slot, or the later sequences would
    // shift.
    for (uint32_t n = first; n < end; ++n) {
        auto file = read_file_bytes(root / "global" / std::string(set) / fmt::format("{:03}.bin", n));
        out.push_back(file ? sequence_file_sequence(*file, set, n, log) : std::nullopt);
    }
    return out;
}

std::optional<MenuSequenceList> helpdesk_girl_seqs_from(formats::Bytes file, MenuSequenceList own,
                                                        std::vector<std::string>& log) {
    const std::optional<std::vector<uint8_t>> bytes = menu_seq_unpacked(file);
    if (!bytes) return std::nullopt;
    // Slots 1 to 3 are overwritten below, so the list needs at least four; slot 0 and those from 4
    // on keep what the caller passed.
    if (own.size() < 4) own.resize(4);
    const formats::Bytes data(*bytes);
    for (uint64_t i = 0; i < 3; ++i) {
        // Entries are 8 bytes apart and only the first four bytes of each are read, so the last
        // one (i = 2) needs 20 bytes of data.
        if (i * 8 + 4 > data.size()) return std::nullopt;
        const uint64_t offset = formats::load_le32(data.data() + i * 8);
        // Offsets count from the start of the unpacked data, and a subspan may not begin past its
        // end.
        if (offset > data.size()) return std::nullopt;
        auto sequence = formats::read_moby_sequence_at(data.subspan(offset), 0);
        if (!sequence) {
            log.push_back(fmt::format("menu models: Helpdesk girl sequence {}: {}", i + 1, sequence.error().message()));
            return std::nullopt;
        }
        own[i + 1] = std::move(*sequence);
    }
    return own;
}

std::optional<MenuSequenceList> load_helpdesk_girl_seqs(const fs::path& root, MenuSequenceList own,
                                                        std::vector<std::string>& log) {
    auto file = read_file_bytes(root / kHelpdeskGirlFile);
    if (!file) {
        log.push_back(fmt::format("menu models: no Helpdesk girl sequences ({})", file.error().alternate()));
        return std::nullopt;
    }
    // The list is moved in, so on failure the caller gets none back, not its own list.
    return helpdesk_girl_seqs_from(*file, std::move(own), log);
}

}  // namespace qz::engine::menu_models
