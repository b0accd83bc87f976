// The program's QZ_* switches as one snapshot of the environment, taken once
// (at the start of the program, or on first use) and read from there by
// every part of the program; tests set values on the snapshot instead of
// changing the environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

class SwitchValues {
public:
    // Every variable of the environment whose name begins with "QZ_".
    static SwitchValues from_environment();

    // The value as it stands (any bytes); nothing when unset.
    std::optional<std::string> raw(std::string_view name) const;
    // Sets or, with nothing, unsets a value.
    void set(std::string_view name, std::optional<std::string> value);
    const std::map<std::string, std::string, std::less<>>& all() const { return values_; }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The process's snapshot; taken from the environment on first use.
SwitchValues switch_values();
// Replaces the snapshot (the program's start, and tests).
void set_switch_values(SwitchValues values);
// One switch of the snapshot, as SwitchValues::raw and ::set.
std::optional<std::string> switch_raw(std::string_view name);
void set_switch(std::string_view name, std::optional<std::string> value);

}  // namespace qz
