// The rig edition's LV2 description files, written from the rig product
// core by a program of ours at build time: the manifest, the plug-in's
// ports, features, extensions and its decoder-file property, and a preset
// per shipped decoder file that holds the decoder's text as its state.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lv2rig {

constexpr const char* kPresetsFile = "presets.ttl";

// decoders: the shipped decoder files, one preset each, named by the
// file's name without its extension.
using Decoders = std::vector<std::string>;

// The preset of a decoder file: kPluginUri#decoder-NAME.
std::string presetUri(const std::string& decoderFile);

bool writeManifest(std::ostream& out, const Decoders& decoders, std::string& error);
bool writePlugin(std::ostream& out, const Decoders& decoders, std::string& error);
// false, with the file and the reason in error, for a file that cannot be read.
bool writePresets(std::ostream& out, const Decoders& decoders, std::string& error);

}  // namespace lv2rig
