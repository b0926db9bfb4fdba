// Which encoders a file gets and what each of them takes: plain functions of the output's name and
// settings, which the runner follows and the logged command names alike.
#pragma once

#include "engine/ffmpeg/libraries.h"
#include "engine/job.h"

#include <optional>
#include <string>

namespace encoding {

// The container that a file of that name is written in: the one that its suffix stands for, else
// MP4.
const AVOutputFormat *container_for(const char *path);
// Whether the library knows the container from the name's suffix alone.
bool names_its_container(const char *path);

// The encoder of that kind for the file at `path` in `container`: the one asked for where the
// container can hold it, else the container's own, else a common one. None when none fits.
const AVCodec *find_encoder(const AVOutputFormat *container, const char *path, AVMediaType type,
                            const ZT_Name &wanted);
// A container for pictures only, such as GIF, gets the pictures only.
bool takes_sound(const AVOutputFormat *container, const ZT_Job &job);

// The pixel format that the encoder is given: 4:2:0 where it takes that.
AVPixelFormat pixel_format_for(const AVCodec *codec);

// ---- The conversions to what an encoder takes, as filters

// Of a picture encoder: the output's size, a JPEG's full range (from BT.709 when `bt709`), and
// 4:2:0 where the encoder takes it.
std::string picture_tail(const ZT_JobOutput &out, const AVCodec *codec, bool bt709);
// Of a sound encoder: planar floats, the output's rate and stereo, each where the encoder takes it.
std::string sound_tail(const ZT_JobOutput &out, const AVCodec *codec);
// The rate that MPEG-1 and -2 or GIF pictures at `rate` are converted to, when the encoder
// refuses that one.
std::optional<AVRational> substitute_rate(AVCodecID codec, AVRational rate);
// The filter that converts to it, followed by a comma; "" when the encoder takes the rate.
std::string rate_tail(AVCodecID codec, AVRational rate);

} // namespace encoding
