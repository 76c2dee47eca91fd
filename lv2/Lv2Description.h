// The bundle's description files, written from the product core: the
// manifest, the plug-in with its ports and its UI, and the programs as
// presets. Each writer fails (false, with the reason) rather than describe a
// value that the plug-in would read back differently from the VST edition's.
#pragma once

#include <ostream>
#include <string>

namespace lv2shell {

constexpr const char* kManifestFile = "manifest.ttl";
constexpr const char* kPluginFile = "KivAmbiDec2o.ttl";
constexpr const char* kPresetsFile = "presets.ttl";

bool writeManifest(std::ostream& out, std::string& error);
bool writePlugin(std::ostream& out, std::string& error);
bool writePresets(std::ostream& out, std::string& error);

// The URI of program p's preset.
std::string presetUri(int program);

}  // namespace lv2shell
