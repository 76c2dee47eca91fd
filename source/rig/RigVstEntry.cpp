// The rig edition's entry points, the only functions its file exports.
#include "RigVstEffect.h"

#define KIV_EXPORT __attribute__((visibility("default")))

extern "C" KIV_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;  // no host, or a host too old
    try {
        return (new vstrig::RigVstEffect(audioMaster))->getAeffect();
    } catch (...) {
        return nullptr;  // out of memory: no instance rather than a crashed host
    }
}

// Older hosts look the entry up as "main": the same function under that name.
extern "C" KIV_EXPORT AEffect* vstLegacyMain(audioMasterCallback) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
