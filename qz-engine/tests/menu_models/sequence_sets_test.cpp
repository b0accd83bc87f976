#include "qz_build_paths.hpp"
#include "qz-engine/src/menu_models/sequence_sets.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine::menu_models {
namespace {

namespace fs = std::filesystem;
namespace enc = formats::test;

// A sequence of `frames` frames whose first word (the head) is `head`.
std::vector<uint8_t> menu_seq_bytes(size_t frames, uint32_t head) {
    enc::SequenceSpec s;
    for (size_t k = 0; k < frames; ++k) {
        enc::FrameSpec f;
        f.word4 = uint16_t(16 * k);
        f.quats = {{0, 0, 0, 32767}};
        s.frames.push_back(f);
    }
    std::memcpy(s.head.data(), &head, 4);
    return enc::encode_sequence(s, 0);
}

uint8_t frames_of(const std::optional<formats::MobySequence>& s) { return s ? s->frame_count() : 255; }

// The girl's file: a table of `entries` 8-byte entries, then the sequences
// of 2, 3 and 4 frames (the offsets of the first `entries`).
std::vector<uint8_t> girl_file(size_t entries) {
    std::vector<uint8_t> out(8 * entries, 0);
    for (size_t i = 0; i < 3; ++i) {
        if (i < entries) formats::store_le32(out.data() + 8 * i, static_cast<uint32_t>(out.size()));
        // A third word past the table reads the next sequence's head: past the end.
        const std::vector<uint8_t> seq = menu_seq_bytes(2 + i, 0xFFFFFFF0u);
        out.insert(out.end(), seq.begin(), seq.end());
    }
    return out;
}

std::string std_bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Slots 1 to 3 take her three sequences, slot 0 and any past 3 stay her
// class's own; every fault of the file gives none, only an unreadable
// sequence says so.
TEST(HelpdeskGirlSeqs, ThreeSequencesFromTheTableAndEveryFaultGivesNone) {
    const std::vector<uint8_t> good = girl_file(3);
    std::vector<uint8_t> offset_past = good;
    formats::store_le32(offset_past.data() + 8, static_cast<uint32_t>(good.size() + 1));
    std::vector<uint8_t> offset_at_end = good;
    formats::store_le32(offset_at_end.data() + 16, static_cast<uint32_t>(good.size()));
    std::vector<uint8_t> broken_wad = formats::wad_pack(good);
    broken_wad.resize(broken_wad.size() / 2);
    struct Case {
        const char* label;
        std::vector<uint8_t> file;
        size_t own_slots;
        std::vector<uint8_t> want;  // frames per slot (255: empty); none: no list
        std::string log;
    };
    const std::vector<uint8_t> none;
    const Case cases[] = {
        {"three entries", good, 1, {1, 2, 3, 4}, ""},
        {"a longer own list keeps its slots past 3", good, 6, {1, 2, 3, 4, 1, 1}, ""},
        {"no own sequences", good, 0, {255, 2, 3, 4}, ""},
        {"WAD-packed", formats::wad_pack(good), 1, {1, 2, 3, 4}, ""},
        {"two entries: the third reads past the end", girl_file(2), 1, none, ""},
        {"shorter than its first entry", {1, 0, 0}, 1, none, ""},
        {"an offset past the end", offset_past, 1, none, ""},
        {"an offset at the end", offset_at_end, 1, none, "menu models: Helpdesk girl sequence 3: "},
        {"a broken WAD", broken_wad, 1, none, ""},
        {"empty", {}, 1, none, ""},
    };
    for (const Case& c : cases) {
        MenuSequenceList own;
        for (size_t k = 0; k < c.own_slots; ++k) own.push_back(formats::read_moby_sequence_at(menu_seq_bytes(1, 0), 0).value());
        std::vector<std::string> log;
        const std::optional<MenuSequenceList> got = helpdesk_girl_seqs_from(c.file, own, log);
        if (c.want.empty()) {
            EXPECT_FALSE(got) << c.label;
        } else {
            ASSERT_TRUE(got) << c.label;
            std::vector<uint8_t> frames;
            for (const auto& s : *got) frames.push_back(frames_of(s));
            EXPECT_EQ(frames, c.want) << c.label;
        }
        if (c.log.empty()) {
            EXPECT_TRUE(log.empty()) << c.label << ": " << (log.empty() ? "" : log[0]);
        } else {
            ASSERT_EQ(log.size(), 1u) << c.label;
            EXPECT_TRUE(log[0].starts_with(c.log)) << c.label << ": " << log[0];
        }
    }
}

TEST(HelpdeskGirlSeqs, AMissingFileSaysSoAndGivesNone) {
    const fs::path dir = test_support::fresh_dir("helpdesk-girl-missing");
    std::vector<std::string> log;
    EXPECT_FALSE(load_helpdesk_girl_seqs(dir, {}, log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("menu models: no Helpdesk girl sequences (")) << log[0];
    test_support::write_file(dir / kHelpdeskGirlFile, std_bytes(girl_file(3)));
    log.clear();
    const auto got = load_helpdesk_girl_seqs(dir, {}, log);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 4u);
    EXPECT_EQ(frames_of((*got)[3]), 4);
    EXPECT_TRUE(log.empty());
}

// Each number of the range is its own file; a missing file or a broken
// WAD is an empty slot without a word, an unreadable sequence says which.
TEST(MenuSequenceSet, EachFileOfTheRangeIsOneSlot) {
    const fs::path dir = test_support::fresh_dir("menu-sequence-set");
    const fs::path set = dir / "global/brannik_seqs";
    std::vector<uint8_t> broken_wad = formats::wad_pack(menu_seq_bytes(5, 0));
    broken_wad.resize(broken_wad.size() / 2);
    test_support::write_file(set / "002.bin", std_bytes(menu_seq_bytes(2, 0)));
    test_support::write_file(set / "004.bin", std_bytes(formats::wad_pack(menu_seq_bytes(4, 0))));
    test_support::write_file(set / "005.bin", "short");
    test_support::write_file(set / "006.bin", std_bytes(broken_wad));
    test_support::write_file(set / "007.bin", std_bytes(menu_seq_bytes(7, 0)));
    std::vector<std::string> log;
    const MenuSequenceList got = load_sequence_set(dir, "brannik_seqs", 2, 7, log);
    std::vector<uint8_t> frames;
    for (const auto& s : got) frames.push_back(frames_of(s));
    EXPECT_EQ(frames, (std::vector<uint8_t>{2, 255, 4, 255, 255})) << "002 to 006, not 007";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("menu models: brannik_seqs 5: ")) << log[0];
    EXPECT_TRUE(load_sequence_set(dir, "brannik_seqs", 3, 3, log).empty());
}

}  // namespace
}  // namespace qz::engine::menu_models
