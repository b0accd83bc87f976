// The flight view's plug-in: the flight view's state (no flight view until
// the travel tick fills it), the flight sky before the transform
// propagation and the flight's effect primitives before the visibility pass
// and the FX material's draw records.
#pragma once

#include <string>

#include "platform/src/app.hpp"

namespace qz::engine {

class FlightRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "FlightRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
