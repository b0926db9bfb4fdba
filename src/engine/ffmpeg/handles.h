// Owners for the FFmpeg libraries' handles.
#pragma once

#include "engine/ffmpeg/libraries.h"

#include <memory>

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T *handle) const
    {
        Free(&handle);
    }
};

// We open a demuxer's file ourselves, so the library leaves the closing to us.
inline void close_demuxer(AVFormatContext **demuxer)
{
    AVIOContext *file = (*demuxer)->pb;
    avformat_close_input(demuxer);
    avio_closep(&file);
}

using CodecPtr = std::unique_ptr<AVCodecContext, FreeWith<avcodec_free_context>>;
using DemuxerPtr = std::unique_ptr<AVFormatContext, FreeWith<close_demuxer>>;
using FramePtr = std::unique_ptr<AVFrame, FreeWith<av_frame_free>>;
using GraphPtr = std::unique_ptr<AVFilterGraph, FreeWith<avfilter_graph_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeWith<av_packet_free>>;
using PadListPtr = std::unique_ptr<AVFilterInOut, FreeWith<avfilter_inout_free>>;
