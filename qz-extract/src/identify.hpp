// Disc identification: which game, edition and build the image holds, and
// whether the game program supports it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qz-extract/src/builds.hpp"
#include "qz-extract/src/error.hpp"
#include "qz-extract/src/iso9660.hpp"
#include "qz-extract/src/report.hpp"
#include "qz-extract/src/sha1.hpp"

namespace qz::extract {

struct DiscIdentity {
    std::optional<size_t> build;  // row of the build database
    std::string serial;
    std::string region;
    std::string version;
    std::string vmode;
    std::string note;
    uint64_t elf_size = 0;
    Sha1Digest elf_sha1{};
    uint32_t image_sectors = 0;
    bool supported = false;
    GameId game = GameId::Unknown;
    IsoImage image;
};

struct KnownSerial {
    const char* serial;
    const char* note;
    GameId game;
};

inline constexpr const char* kSupportSentence =
    "Quelm supports Brannik & Zinko NTSC-U SCUS_010.01 v1.00 and Far Reach NTSC-U SCUS_020.02 v2.00 only for now";

// The largest SYSTEM.CNF and boot executable read into memory: the console
// has 32 MiB of main memory, and its SYSTEM.CNF is a few lines.
inline constexpr uint64_t kMaxCnfBytes = 64 * 1024;
inline constexpr uint64_t kMaxElfBytes = 32 * 1024 * 1024;

std::optional<std::string> cnf_value(std::string_view text, std::string_view key);
// The boot path of the BOOT2 line: without its "cdrom0:" prefix, every
// backslash a '/' (BOOT2 = cdrom0:\SCUS_010.01;1 gives /SCUS_010.01).
std::optional<std::string> boot_path_from_cnf(std::string_view cnf_text);
const KnownSerial* known_serial_lookup(std::string_view serial);
std::optional<std::string> region_of_serial(std::string_view serial);
std::string region_from_vmode(std::string_view vmode);
GameId game_from_elf(std::span<const uint8_t> bytes);
std::string alnum_lower(std::string_view s);
DiscEvent disc_event(const DiscIdentity& id);
// The database row that this disc would need (not supported, no table).
Build new_row(const DiscIdentity& id);

XResult<DiscIdentity> read_disc_identity(const std::filesystem::path& iso, const BuildDb& db, const EventSink& sink);
XResult<void> identify_verdict(const DiscIdentity& id, const BuildDb& db, const EventSink& sink);
XResult<DiscIdentity> identify_disc(const std::filesystem::path& iso, const BuildDb& db, const EventSink& sink);

}  // namespace qz::extract
