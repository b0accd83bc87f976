// The engine data cache on disk: the unpacked form of each WAD-packed data
// file (a "lump"), stored once under <data folder>/cache/v1 with a trailer
// that ties it to its source, and a stamp that says for which extraction and
// which converter versions the folder was filled. The game fills it lazily
// (store.hpp), the extraction tool all at once; both use these functions, so
// a lump built by one is one the other accepts. Everything in it can be
// rebuilt from the data folder, so it may be deleted at any time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "core/src/error.hpp"
#include "core/src/result.hpp"

namespace qz::cache {

namespace fs = std::filesystem;
using formats::Bytes;

inline constexpr uint32_t kCacheVersion = 1;
inline constexpr std::string_view kGameId = "kep1";
inline constexpr std::string_view kStampName = "stamp.toml";
inline constexpr std::string_view kManifestFile = "extract-info.json";
inline constexpr size_t kTrailerSize = 48;
// Whole files (lumps, data files) are read in pieces of this size. From the
// disk, the kernel's read-ahead stays ahead of reads of this size, where one
// read of the whole file waits for each part in turn (two to three times as
// long here); from the page cache, read_lump hashes each piece while it is
// still in the processor's cache.
inline constexpr size_t kReadPiece = size_t{128} << 10;

// A lump kind this build writes and the version of its converter.
struct ConverterKind {
    std::string_view name;
    uint32_t version;
};
// Exactly one: "wad" lumps are the output of wad_decompress.
inline constexpr ConverterKind kConverterKinds[] = {{"wad", 1}};
inline constexpr ConverterKind kWadKind = kConverterKinds[0];

// The data folder ("Tier 0") and its cache folder ("Tier 1"), <source>/cache/v1.
struct CacheTarget {
    fs::path source;
    fs::path cache;
};
CacheTarget cache_target(const fs::path& source);

// <cache>/wad/<name> with the name's extension replaced by "lump" (added
// when it has none): levels/00/core_data.bin is wad/levels/00/core_data.lump.
fs::path lump_path(const CacheTarget& target, std::string_view name);

// XXH64 with seed 0.
uint64_t xxh64(Bytes bytes);

// The cache's error value. Read and Write carry the operating system's error
// (`code`, for callers that tell a full disk apart, and its text); Wad the
// format error of the source file at `path`.
struct CacheError {
    enum class Kind { Read, Write, Wad };
    Kind kind = Kind::Read;
    fs::path path;
    std::error_code code;
    std::string os_text;
    formats::FormatError wad;

    static CacheError read(fs::path path, std::error_code code);
    static CacheError write(fs::path path, std::error_code code);
    // A write that failed without an error code of its own.
    static CacheError write(fs::path path, std::error_code code, std::string text);
    static CacheError damaged(fs::path path, formats::FormatError error);

    // "cannot read {}: {}", "cannot write {}: {}", or
    // "{} is not a valid WAD stream ({}); the game data is damaged".
    std::string message() const;
    // The message with the kind as its code (Read 1, Write 2, Wad 3), the
    // system's error and the path, so that a full disk stays recognisable.
    Error to_error() const;
};

template <class T>
using CResult = Result<T, CacheError>;

// The state of the cache folder as a whole.
struct CacheStatus {
    enum class Kind { Missing, Fresh, Stale };
    Kind kind = Kind::Missing;
    std::string reason;  // for Stale

    bool operator==(const CacheStatus&) const = default;
};

// Why a lump cannot be used: "missing", "corrupt ({})" or "stale ({})".
struct LumpStatus {
    enum class Kind { Missing, Corrupt, Stale };
    Kind kind = Kind::Missing;
    std::string reason;

    static LumpStatus missing() { return {Kind::Missing, {}}; }
    static LumpStatus corrupt(std::string reason) { return {Kind::Corrupt, std::move(reason)}; }
    static LumpStatus stale(std::string reason) { return {Kind::Stale, std::move(reason)}; }
    std::string message() const;
    bool operator==(const LumpStatus&) const = default;
};

// The parsed stamp file.
struct Stamp {
    uint32_t cache_version = 0;
    std::string game;
    std::string manifest;
    std::vector<std::pair<std::string, uint32_t>> kinds;  // in file order
    std::string writer;                                   // empty when absent

    bool operator==(const Stamp&) const = default;
};

// "extract-info.json:xxh64:<16 hex digits>" of the source folder's
// description file, or "none" when it does not exist.
CResult<std::string> manifest_id(const fs::path& source);
// The stamp this build writes for the source folder.
CResult<Stamp> expected_stamp(const fs::path& source, std::string writer);
// The stamp file's text, every line ending in a line feed.
std::string stamp_text(const Stamp& stamp);
// The strict subset of TOML that stamps are written in; nothing when the
// text does not parse.
std::optional<Stamp> parse_stamp(std::string_view text);

// Missing (no stamp), Fresh (stamped for this build and this extraction) or
// Stale with the first difference. An error only when the description file
// exists but cannot be read.
CResult<CacheStatus> check_stamp(const CacheTarget& target);

// Empties the cache folder (the stamp, every kind folder, unfinished stamp
// writes) and writes a new stamp naming `writer`.
CResult<void> reset_cache(const CacheTarget& target, std::string_view writer);

// What a lump's trailer records.
struct LumpTrailer {
    uint64_t version = 0;
    uint64_t payload_length = 0;
    uint64_t payload_hash = 0;
    uint64_t source_length = 0;
    uint64_t source_hash = 0;
};
// The 48 bytes behind a payload: "QZWLUMP1", then the five words, little-endian.
std::array<uint8_t, kTrailerSize> lump_trailer(Bytes payload, Bytes source);

// The trailer of a whole lump file, checked against the file's length and the
// payload's hash: Corrupt or Stale with the reason when it does not hold.
Result<LumpTrailer, LumpStatus> check_lump(Bytes lump_file);

// The payload of the fresh lump of data file `name`, or why there is none.
// One read of the file and one hash of the payload; the source file's size
// is compared with the trailer, its bytes are not read.
Result<formats::ByteBuffer, LumpStatus> read_lump(const CacheTarget& target, std::string_view name);

// Writes the lump of data file `name`: the payload, then its trailer.
CResult<void> write_lump(const CacheTarget& target, std::string_view name, Bytes payload, Bytes source);

// A data file read whole and unpacked.
struct Unwadded {
    formats::ByteBuffer payload;
    std::vector<uint8_t> source;
};
// Every cached file is WAD-packed, so one that is not is a Wad error.
CResult<Unwadded> read_file_unwad(const fs::path& source, std::string_view name);

// The largest file of each kind that the cache reads: the description file
// and the stamp are a few lines; a data file or a lump holds at most what the
// console's memory does, many times over.
inline constexpr uint64_t kManifestCap = uint64_t{4} << 20;
inline constexpr uint64_t kStampCap = uint64_t{1} << 20;
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

// The whole regular file, read in pieces of kReadPiece into a buffer of its
// length (to its end when that differs: it grew or shrank). A file longer
// than `cap` is refused (File too large), and so is anything that is not a
// regular file.
Result<std::vector<uint8_t>, std::error_code> read_file(const fs::path& path, uint64_t cap = kMaxFileBytes);

// Writes the slices in order to "<final>.<pid>.partial" and renames it to
// `final_path`; on any failure the temporary file is removed, so the final
// name is never left half written.
CResult<void> write_atomic(const fs::path& final_path, std::span<const Bytes> slices);

}  // namespace qz::cache
