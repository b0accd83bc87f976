// The one way both programs replace a file: the bytes go to a temporary file
// beside the target ("<name>.<process id>.partial"), are flushed to the disk,
// and the temporary is renamed over the target, whose folder is then flushed
// too. A reader sees the old file or the new one, never half of one.
//
// The target is where writing to the path lands: a link is followed to the
// file it names, so the link stays a link. Only an absent target or a regular
// file is replaced: a device, a named pipe, a socket or a folder is refused.
// An existing file keeps its permission bits.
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
    // that step.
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

struct AtomicWriteOptions {
    // The mode of a new file (the umask applies); an existing file keeps its own.
    mode_t new_mode = 0666;
};

Result<void, WriteFault> write_file_atomically(const std::filesystem::path& target,
                                              std::span<const std::span<const uint8_t>> slices,
                                              AtomicWriteOptions options = {});
Result<void, WriteFault> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                              AtomicWriteOptions options = {});

}  // namespace qz
