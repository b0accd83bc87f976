#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/text.hpp"

namespace qz::extract {

XResult<PrepareStats> prepare_command(const fs::path& data, uint64_t, const std::atomic<bool>*, const EventSink&) {
    std::error_code ec;
    if (!fs::exists(data / "toc.bin", ec))
        return xerr(fmt::format("{} is not a Quelm data folder (no toc.bin); extract the disc first", display(data)),
                    kRead);
    return xerr("the engine cache is not available in this build yet", kInternal);
}

}  // namespace qz::extract
