// A decoder file in the JSON of the plug-in suite the rig edition reads
// (its `Decoder` with `Matrix` and `Routing`, its `LoudspeakerLayout`), made
// by the tests that hold the edition to the renderer.
#pragma once

#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RendererTestKit.h"
#include "Harmonics.h"

namespace rigplayertest {

using namespace renderertest;

// A decoder file of the plug-in suite's: a projection decoder for twelve
// speakers on two rings and the poles, at order 3 in SN3D with in-phase
// weights, each row routed to the channels in reverse; at order 1 in N3D
// with max-rE weights, the subwoofer on channel 13.
inline std::string iemFile(const TempDir& dir, const std::string& name, int order)
{
    nlohmann::json rows = nlohmann::json::array(), speakers = nlohmann::json::array(),
                   routing = nlohmann::json::array();
    const int n = 12;
    for (int s = 0; s < n; ++s) {
        const double az = s < 10 ? (s % 5) * 72.0 + (s < 5 ? 0.0 : 36.0) : 0.0;
        const double el = s < 5 ? 30.0 : s < 10 ? -20.0 : s == 10 ? 90.0 : -90.0;
        double y[kivrig::kMaxComponents];
        kivrig::sn3dAll(order, az * std::numbers::pi / 180.0, el * std::numbers::pi / 180.0, y);
        std::vector<double> row;
        for (int acn = 0; acn < (order + 1) * (order + 1); ++acn)
            row.push_back(y[acn] / n /
                          (order == 1 ? kivrig::fromSn3d(acn, kivrig::Normalisation::N3D) : 1.0));
        rows.push_back(row);
        const int channel = order == 3 ? n - s : s + 1;
        routing.push_back(channel);
        speakers.push_back({{"Azimuth", az},
                            {"Elevation", el},
                            {"Radius", 1.5 + 0.1 * s},
                            {"IsImaginary", false},
                            {"Channel", channel},
                            {"Gain", 1.0}});
    }
    nlohmann::json decoder = {{"Name", name},
                              {"ExpectedInputNormalization", order == 1 ? "n3d" : "sn3d"},
                              {"Weights", order == 1 ? "maxrE" : "inPhase"},
                              {"WeightsAlreadyApplied", false},
                              {"Matrix", rows},
                              {"Routing", routing}};
    if (order == 1)
        decoder["SubwooferChannel"] = 13;
    const nlohmann::json file = {
        {"Name", name},
        {"Decoder", decoder},
        {"LoudspeakerLayout", {{"Name", "rings"}, {"Loudspeakers", speakers}}}};
    std::ofstream(dir / name) << file.dump(2);
    return dir / name;
}

}  // namespace rigplayertest
