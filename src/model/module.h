// Effect modules: what an effect's parameters are, and the filter text that renders it.
#pragma once

#include "model/timeline.h"

#include <cstdint>
#include <span>
#include <string_view>

constexpr int kModuleVersion = 1;
constexpr int kMaxModules = 64;

// Bits of ZT_Module::flags.
constexpr uint32_t kModulePictures = 1;
constexpr uint32_t kModuleSound = 2;
constexpr uint32_t kModuleNotAFilter = 4; // an edit that uses it can't be rendered

struct ZT_ModuleParam {
    const char *name;
    const char *label; // null = show the name
    double min, max, dflt;
};

// Writes a NUL-terminated filter chain without labels, or "" when the effect adds nothing to this
// stream. `length` is the whole clip's in ms. Returns non-zero on failure, as when it does not fit.
using ZT_ModuleBuildFn = int (*)(const ZT_Effect *effect, int64_t length, std::span<char> out);

struct ZT_Module {
    int version;
    const char *name;
    const char *label; // null = show the name
    uint32_t flags;
    std::span<const ZT_ModuleParam> params;
    ZT_ModuleBuildFn build_video; // either may be null
    ZT_ModuleBuildFn build_audio;
};

// The module must outlive the program's use of the registry. Returns -1 for another version, a
// name that is missing or taken, or a full registry.
int ZT_RegisterModule(const ZT_Module *module);
void ZT_RegisterBuiltinModules();
const ZT_Module *ZT_FindModule(std::string_view name);
int ZT_NumModules();
// In the order of registration; null when there is no such module.
const ZT_Module *ZT_GetModule(int index);
