#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/data_folder.hpp"
#include "qz-extract/src/text.hpp"

namespace qz::extract {

// The exporters (models, textures, sound, level descriptions) are not built
// yet: the command checks what it can and says so, rather than reporting an
// export that wrote nothing as a success.
XResult<ExportSummary> export_command(const fs::path& data, const ExportOptions& opt, const EventSink&) {
    if (auto absent = absent_data_folder(data)) return std::move(*absent);
    std::error_code ec;
    if (!fs::is_regular_file(data / "toc.bin", ec) && !fs::is_regular_file(data / "QZ2.HDR", ec))
        return xerr(fmt::format("{} is not a Quelm data folder (no toc.bin); extract the disc first", display(data)),
                    kRead);
    if (opt.level) {
        const fs::path dir = data / "levels" / fmt::format("{:02}", *opt.level);
        if (!fs::is_directory(dir, ec))
            return xerr(fmt::format("level {:02} is not in the archive at {}", *opt.level, display(data)), kRead);
    }
    return xerr("export: the exporters are not part of this build of quelm-extract yet", kInternal);
}

}  // namespace qz::extract
