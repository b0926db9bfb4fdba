/*
 * Keeps a fixed table of pointers to effect modules, filled in order of registration and searched
 * by name. Nothing is ever removed, so an index stays good once it is given out.
 */
#include "model/module.h"

#include "model/fade.h"

namespace {

const ZT_Module *modules[kMaxModules];
int num_modules = 0;

} // namespace

int ZT_RegisterModule(const ZT_Module *module)
{
    // The name must be tested for null before ZT_FindModule compares it.
    if (!module || module->version != kModuleVersion || !module->name ||
        ZT_FindModule(module->name) || num_modules == kMaxModules)
        return -1;
    modules[num_modules++] = module;
    return 0;
}

void ZT_RegisterBuiltinModules()
{
    ZT_RegisterModule(&ZT_Module_Fade);
}

const ZT_Module *ZT_FindModule(std::string_view name)
{
    for (const ZT_Module *module : std::span(modules, num_modules))
        if (name == module->name)
            return module;
    return nullptr;
}

int ZT_NumModules()
{
    return num_modules;
}

const ZT_Module *ZT_GetModule(int index)
{
    return index >= 0 && index < num_modules ? modules[index] : nullptr;
}
