// The fatal-error hook: on an uncaught exception, abort or a fatal signal it
// appends a record (time, version, thread, report, backtrace) to "crash.log"
// in the settings file's folder, then lets the previous handler report as
// usual. A log that is neither absent nor a regular file is never opened for
// writing: the record then goes to standard error. Everything a signal handler needs is prepared at install time, and
// the handler itself only uses async-signal-safe calls.
#pragma once

#include <optional>
#include <string>

namespace qz::engine {

// Installs the hook; the log's place is fixed now (no log without a settings
// folder, as with QZ_SETTINGS_FILE "0"; frame-exact mode, which reads no
// settings, still logs beside where they would be).
void install_crash_log_hook();

// The crash log path chosen at install, if any.
std::optional<std::string> crash_log_path();

}  // namespace qz::engine
