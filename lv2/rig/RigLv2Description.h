// The rig edition's LV2 description files, written from the rig product
// core by a program of ours at build time: the manifest and the plug-in's
// ports, features, extensions and its decoder-file property.
#pragma once

#include <ostream>
#include <string>

namespace lv2rig {

bool writeManifest(std::ostream& out, std::string& error);
bool writePlugin(std::ostream& out, std::string& error);

}  // namespace lv2rig
