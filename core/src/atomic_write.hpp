// The one way both programs replace a file: the bytes go to a temporary file
// beside the target ("<name>.<process id>.partial"), are flushed to the disk,
// and the temporary is renamed over the target, whose folder is then flushed
// too. A reader sees the old file or the new one, never half of one, and two
// processes writing one name never share a temporary.
//
// A user's file (the default): the target is where writing to the path lands,
// so a link is followed to the file it names and stays a link. Only an absent
// target or a regular file is replaced: a device, a named pipe, a socket or a
// folder is refused. An existing file keeps its permission bits.
//
// A program's own file (`Links::Replace`, the files of the data folder): the
// name itself is replaced, so a link there is replaced by the file and never
// followed out of the folder; the new file has the new mode.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/src/result.hpp"

namespace qz {

struct WriteFault {
    // Target: the path names something that is not a regular file (or its
    // links cannot be followed); Create, Write and Rename: the system refused
    // that step (Rename: putting the file in place, also by the rewrite in
    // place of a file with other hard links).
    enum class Step { Target, Create, Write, Rename };
    Step step = Step::Write;
    // The temporary file for Create and Write, the target for Target and Rename.
    std::filesystem::path at;
    std::filesystem::path temporary;
    std::error_code error;
    // For Target: what the path names ("a named pipe", "a folder", ...).
    std::string what;

    bool disk_full() const;
    // The system's text, or "<what>, not a regular file".
    std::string text() const;
};

// "<target>.<process id>.partial".
std::filesystem::path temporary_path_for(const std::filesystem::path& target);
// Whether `name` is the temporary name that some process gives a file named
// `base` of the same folder: "<base>.<digits>.partial".
bool is_temporary_name_of(std::string_view name, std::string_view base);

struct AtomicWriteOptions {
    enum class Links { Follow, Replace };
    Links links = Links::Follow;
    // The mode of a new file (the umask applies); with Links::Follow an
    // existing file keeps its own.
    mode_t new_mode = 0666;
    // When not 0: the write-back of every this many written bytes is started
    // at once, so that the disk works while the writer goes on and the closing
    // flush has little left (a large range keeps the writes sequential).
    uint64_t writeback_every = 0;
    // With Links::Follow: a target that has other hard links is rewritten in
    // place once its new bytes are safe in the temporary, so that every name
    // of the file shows them (a rename would leave the other names with the
    // old file). The space is reserved first, so a full disk leaves it as it was.
    bool keep_hard_links = false;
};

// A file being written under its temporary name. Nothing has the target's
// name until commit(); a writer destroyed before that removes its temporary.
class AtomicFile {
public:
    static Result<AtomicFile, WriteFault> create(const std::filesystem::path& target, AtomicWriteOptions options = {});

    AtomicFile(AtomicFile&& o) noexcept;
    AtomicFile& operator=(AtomicFile&& o) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // The file that commit() replaces (the end of the links for Follow).
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

    // Reserves `size` bytes on the disk at once, so that files written side
    // by side do not interleave their blocks; where the file system cannot,
    // nothing happens.
    void reserve(uint64_t size);
    Result<void, WriteFault> write(std::span<const uint8_t> bytes);
    // Flushes the bytes to the disk and closes the file, which keeps its
    // temporary name: a caller may still check it and then commit or discard.
    Result<void, WriteFault> finish();
    // finish() when not done yet, then the rename over the target and the
    // flush of its folder (or the rewrite in place, see keep_hard_links).
    // Any failure removes the temporary.
    Result<void, WriteFault> commit();
    // Removes the temporary; the target stays as it was.
    void discard();

private:
    AtomicFile() = default;
    Result<void, WriteFault> fail(WriteFault::Step step, const std::filesystem::path& at, std::error_code ec);
    Result<void, WriteFault> rewrite_in_place();

    std::filesystem::path target_, temporary_;
    int fd_ = -1;
    bool open_ = false;  // the temporary exists and is ours
    uint64_t written_ = 0, kicked_ = 0, writeback_every_ = 0;
    bool keep_hard_links_ = false;
};

Result<void, WriteFault> write_file_atomically(const std::filesystem::path& target,
                                              std::span<const std::span<const uint8_t>> slices,
                                              AtomicWriteOptions options = {});
Result<void, WriteFault> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                              AtomicWriteOptions options = {});

}  // namespace qz
