/*
 * Tests the effects on a clip, the registry of modules and the filter text that the fade module
 * builds. The registry test counts on fade being the only module there at first, and it leaves the
 * table full for whatever runs later in the same process.
 */
#include "model/fade.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Effects, AClipHoldsEightInOrder)
{
    ZT_Clip clip;
    for (const char *module : {"a", "b", "c", "b", "e", "f", "g", "h"})
        ZT_EffectSetParam(ZT_ClipAddEffect(&clip, module), "p", 1);
    EXPECT_EQ(ZT_ClipAddEffect(&clip, "i"), nullptr);
    EXPECT_EQ(ZT_ClipRemoveEffect(&clip, 8), -1);
    EXPECT_EQ(ZT_ClipRemoveEffect(&clip, 1), 0);
    // Removing index 1 moved the later effects down, so the second "b" went from 3 to 2.
    EXPECT_EQ(ZT_ClipFindEffect(&clip, "b"), 2);
    EXPECT_EQ(ZT_ClipFindEffect(&clip, "B"), -1);
    // Nothing is left of the effect that had this place.
    EXPECT_EQ(ZT_EffectGetParam(ZT_ClipAddEffect(&clip, "i"), "p", 5), 5);
}

TEST(Effects, ALongParameterNameIsStoredOnce)
{
    ZT_Effect effect;
    ZT_EffectSetParam(&effect, std::string(40, 'p'), 1);
    ZT_EffectSetParam(&effect, std::string(40, 'p'), 2);
    EXPECT_EQ(effect.nparams, 1);
    EXPECT_EQ(effect.params[0].value, 2);
}

TEST(Modules, Registry)
{
    ZT_RegisterBuiltinModules();
    EXPECT_EQ(ZT_FindModule("fade"), &ZT_Module_Fade);
    EXPECT_EQ(ZT_FindModule("Fade"), nullptr);
    EXPECT_EQ(ZT_RegisterModule(&ZT_Module_Fade), -1);
    ZT_Module newer = ZT_Module_Fade;
    newer.name = "newer";
    newer.version = 2;
    // The version alone is refused: the modules below differ from fade only in name and are taken.
    EXPECT_EQ(ZT_RegisterModule(&newer), -1);

    // Static because the registry keeps the pointers it is given, and each module points to its
    // name in turn.
    static std::string names[kMaxModules];
    static ZT_Module others[kMaxModules];
    for (int i = 0; i < kMaxModules; i++) {
        names[i] = std::to_string(i);
        others[i] = ZT_Module_Fade;
        others[i].name = names[i].c_str();
        // Fade has the first of 64 places, so 63 more fit and others[62] ends up at index 63.
        EXPECT_EQ(ZT_RegisterModule(&others[i]), i < 63 ? 0 : -1);
    }
    EXPECT_EQ(ZT_NumModules(), 64);
    EXPECT_EQ(ZT_GetModule(63), &others[62]);
    EXPECT_EQ(ZT_GetModule(64), nullptr);
}

TEST(Fade, FilterText)
{
    ZT_Effect effect;
    char text[100];
    EXPECT_EQ(ZT_Module_Fade.build_video(&effect, 5000, std::span(text)), 0);
    EXPECT_STREQ(text, "fade=t=in:st=0:d=1.000");
    // The text has 22 characters and needs one more byte for its terminator.
    EXPECT_EQ(ZT_Module_Fade.build_video(&effect, 5000, std::span(text, 22)), -1);

    // The clip lasts 5 s, so a fade-out of 2 s starts at 3, and one of 8 s starts at 0 and keeps
    // its length. 0.0004 would print as 0.000 and is left out, while 0.0005 rounds up to 0.001.
    const struct {
        double in, out;
        const char *text;
    } cases[] = {
        {0, 2, "afade=t=out:st=3.000:d=2.000"},
        {1.5, 2, "afade=t=in:st=0:d=1.500,afade=t=out:st=3.000:d=2.000"},
        {0, 8, "afade=t=out:st=0.000:d=8.000"},
        {0, 0, ""},
        {0.0005, 0.0004, "afade=t=in:st=0:d=0.001"},
    };
    for (const auto &c : cases) {
        ZT_EffectSetParam(&effect, "in", c.in);
        ZT_EffectSetParam(&effect, "out", c.out);
        EXPECT_EQ(ZT_Module_Fade.build_audio(&effect, 5000, std::span(text)), 0);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
