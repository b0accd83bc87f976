// The memory card as a folder of the host. The game's card library had
// directories and files and answered every call with a small code; this card
// keeps each open file whole in memory and puts it on the disk when it is
// closed, under a temporary name first and then renamed, so a slot file is
// always either the old one or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::game::memcard {

namespace fs = std::filesystem;

// Answers of the card operations: 0 or more is success.
inline constexpr int32_t kCardNoEntry = -4;    // missing, or already there (mkdir)
inline constexpr int32_t kCardBadHandle = -5;  // bad or free handle, or a host write that failed
inline constexpr int32_t kCardNoCard = -10;    // no card, or a refused path

// Open modes, in the card library's bits.
inline constexpr uint32_t kOpenRead = 0x1;
inline constexpr uint32_t kOpenWrite = 0x2;
inline constexpr uint32_t kOpenCreate = 0x200;
inline constexpr uint32_t kOpenNew = kOpenCreate | kOpenWrite | kOpenRead;  // 515

// The largest file the card holds (the console card's size): a longer file,
// or anything that is not a regular file, reads as missing.
inline constexpr uint64_t kCardFileCap = 8ull << 20;

struct CardFileHandle {
    std::optional<fs::path> path;  // none: the entry is free
    std::vector<uint8_t> content;
    uint64_t position = 0;
    bool writable = false;
};

struct MemcardCard {
    std::vector<CardFileHandle> handles;
    std::string current_dir = "/";
    std::optional<fs::path> root;  // none: no card
};

MemcardCard memcard_card_new(std::optional<fs::path> root);

// Where the save directory came from.
enum class SaveDirSource { SaveDirSwitch, Candidate, AppData, None };
struct SaveDirChoice {
    std::optional<fs::path> dir;
    SaveDirSource source = SaveDirSource::None;
};
// `save_dir_switch` is the value of the save-folder switch when it is set
// ("" and "0": no card); then the candidate folder; then
// "<app_data>/quelm/memcard".
SaveDirChoice memcard_save_dir(std::optional<std::string_view> save_dir_switch,
                               const std::optional<fs::path>& candidate,
                               const std::optional<fs::path>& app_data);

std::optional<fs::path> memcard_resolve_path(const MemcardCard& card, std::string_view card_path);

int32_t memcard_open(MemcardCard& card, std::string_view card_path, uint32_t mode);
int32_t memcard_close(MemcardCard& card, int32_t handle);
// Frees the handle without writing anything: 0, or -5.
int32_t memcard_discard(MemcardCard& card, int32_t handle);
// The count read (the bytes in `out`), or -5.
int32_t memcard_read(MemcardCard& card, int32_t handle, uint32_t count, std::vector<uint8_t>& out);
// The count written, or -5 (also for a write that would grow the file past
// the card's size).
int32_t memcard_write(MemcardCard& card, int32_t handle, std::span<const uint8_t> bytes);
// The new position (saturated at the largest 32-bit answer), or -5.
int32_t memcard_seek_set(MemcardCard& card, int32_t handle, uint64_t offset);
int32_t memcard_seek_by(MemcardCard& card, int32_t handle, int64_t delta);
int32_t memcard_chdir(MemcardCard& card, std::string_view card_path);
int32_t memcard_mkdir(MemcardCard& card, std::string_view card_path);

}  // namespace qz::game::memcard
