// The built-in effect: picture and sound fade in at a clip's start and out at its end.
#pragma once

#include "model/module.h"

// In seconds.
inline constexpr ZT_ModuleParam kFadeIn = {"in", "Fade in (s)", 0, 10, 1};
inline constexpr ZT_ModuleParam kFadeOut = {"out", "Fade out (s)", 0, 10, 0};

extern const ZT_Module ZT_Module_Fade;
