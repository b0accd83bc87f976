// The table of every QZ_* switch that `quelm` reads: its name, the rule its
// value must follow, what an unset or invalid value gives, and a line of
// help. The values themselves are read once at start into the process's
// snapshot (core/src/switches.hpp); the help and the one report of invalid
// values come from this table, and an invalid value is left out of the
// snapshot, so that every reader takes the switch's default.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/switches.hpp"

namespace qz::engine {

struct SwitchSpec {
    const char* name;
    // The value's form, for the help ("0 or 1", "path", ...).
    const char* form;
    // True when a set value follows the rule (the reader's own parser); null:
    // any bytes are taken (paths, and the switches whose readers word their
    // own message for a bad value).
    bool (*valid)(std::string_view value);
    // What an unset or invalid value gives.
    const char* fallback;
    const char* description;
};

std::span<const SwitchSpec> switch_table();
// The entry of a name; null when the table has none.
const SwitchSpec* find_switch(std::string_view name);

// The line for a value that breaks the switch's rule (a value that is not
// UTF-8 breaks every rule): "warning: QZ_FOG=\"yes\" is not 0 or 1; using on";
// nothing for a value that follows it.
std::optional<std::string> invalid_switch_line(const SwitchSpec& spec, std::string_view value);

// The values with every invalid one left out, and one line per invalid value,
// in the table's order.
struct SwitchCheck {
    SwitchValues kept;
    std::vector<std::string> lines;
};
SwitchCheck check_switches(const SwitchValues& values);
std::vector<std::string> invalid_switch_lines(const SwitchValues& values);

// The text of `quelm --help`: the command line, then one line per switch.
std::string quelm_help();

// Takes the snapshot of the environment without its invalid values and
// prints their lines on standard error, once, at the program's start.
void read_switches_at_start();

}  // namespace qz::engine
