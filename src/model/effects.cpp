// The effects on a clip, and their parameters.
#include "model/timeline.h"

#include <algorithm>

ZT_Effect *ZT_ClipAddEffect(ZT_Clip *clip, std::string_view module)
{
    if (clip->neffects == kMaxEffects)
        return nullptr;
    // The slot may still hold an effect removed earlier, as removal only lowers the count, so it
    // is blanked before use.
    ZT_Effect *effect = &clip->effects[clip->neffects++];
    *effect = {};
    effect->module = module;
    return effect;
}

int ZT_ClipRemoveEffect(ZT_Clip *clip, int effect)
{
    if (effect < 0 || effect >= clip->neffects)
        return -1;
    // Keeps the order of the rest. Pointers to this effect or later ones no longer point to what
    // they did.
    std::shift_left(clip->effects + effect, clip->effects + clip->neffects, 1);
    clip->neffects--;
    return 0;
}

int ZT_ClipFindEffect(const ZT_Clip *clip, std::string_view module)
{
    // A module can be on the clip more than once, since adding doesn't look for it; the first is
    // found.
    for (int i = 0; i < clip->neffects; i++)
        if (clip->effects[i].module == module)
            return i;
    return -1;
}

int ZT_EffectSetParam(ZT_Effect *effect, std::string_view name, double value)
{
    // Looked for as it would be stored, or a long name would be added anew each time.
    const ZT_Name stored = name;
    for (ZT_EffectParam &param : ZT_Params(effect)) {
        if (param.name == stored) {
            param.value = value;
            return 0;
        }
    }
    // Tested only after the search, so a parameter that is already there can be changed even when
    // the list is full.
    if (effect->nparams == kMaxEffectParams)
        return -1;
    effect->params[effect->nparams++] = {stored, value};
    return 0;
}

double ZT_EffectGetParam(const ZT_Effect *effect, std::string_view name, double fallback)
{
    for (const ZT_EffectParam &param : ZT_Params(effect))
        if (param.name == name)
            return param.value;
    return fallback;
}
