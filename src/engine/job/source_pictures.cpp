// The start of every chain that reads a source's pictures or sound.
#include "engine/job.h"

namespace {

// Each ends in a comma. The stored picture, taken through these, is the one that is seen.
constexpr const char *kTurnFilters[] = {
    "",
    "hflip,",
    "hflip,vflip,",
    "vflip,",
    "transpose=cclock_flip,",
    "transpose=clock,",
    "transpose=clock_flip,",
    "transpose=cclock,",
};

} // namespace

void ZT_JobReadPictures(ZT_OutBuf *text, const ZT_Source &source, int input)
{
    buf_printf(text, "[%d:v]", input);
    // Before anything scales or turns a picture, which would blend its two moments into each
    // other. One picture comes out for each that goes in, so the source keeps its rate.
    if (source.fields != ZT_Fields::Progressive) {
        buf_printf(text, "bwdif=mode=send_frame:parity=%s:deint=all,",
                   source.fields == ZT_Fields::TopFirst ? "tff" : "bff");
    }
    buf_printf(text, "%s", kTurnFilters[static_cast<int>(source.turn)]);
}

void ZT_JobReadSound(ZT_OutBuf *text, int input, ZT_GraphForm form)
{
    buf_printf(text, "[%d:a]%s", input,
               form == ZT_GraphForm::Command ? "asetpts=STARTPTS+round(N/SR/TB)," : "");
}
