// The built-in demonstration: a synthetic second-order scene, rendered with
// each of the plug-in's three programs.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace kivrender {

// Writes DIR/scene.amb and DIR/program0.wav .. program2.wav and prints, per
// program, each speaker's level and the bursts it reproduces loudest.
// False, with the reason in *error, when a file cannot be written or a set
// *cancel stops it; no partial file is left.
bool runDemo(const std::string& dir, std::ostream& out, std::string* error,
             const std::atomic<bool>* cancel = nullptr);

// The scene, W X Y U V interleaved at `rate`: a tone circling once
// anticlockwise from ahead, then noise bursts from 0°, 30°, ... 330°.
struct DemoScene {
    int rate = 48000;
    double circleSeconds = 4.0;
    double burstSeconds = 0.2;
    double burstSpacing = 0.3;  // onset to onset
    int bursts = 12;
    double burstAzimuth(int b) const { return 30.0 * b; }
    double burstStart(int b) const { return circleSeconds + burstSpacing * b; }
    long frames() const;
};

std::vector<float> synthesiseScene(const DemoScene& scene);

}  // namespace kivrender
