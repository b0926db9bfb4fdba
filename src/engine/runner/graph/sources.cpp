#include "engine/runner/graph/sources.h"

namespace runner {

int Sources::push(AVFrame *frame) const
{
    for (AVFilterContext *source : sources_) {
        const int error = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (error < 0 && error != AVERROR_EOF)
            return error;
    }
    return 0;
}

int Sources::close(int64_t end) const
{
    // Without the time at which the last picture ends, the fps filter would drop it.
    for (AVFilterContext *source : sources_) {
        const int error = av_buffersrc_close(source, end, 0);
        if (error < 0 && error != AVERROR_EOF)
            return error;
    }
    return 0;
}

unsigned Sources::hunger() const
{
    unsigned requests = 0;
    for (AVFilterContext *source : sources_)
        requests += av_buffersrc_get_nb_failed_requests(source);
    return requests;
}

} // namespace runner
