#include "engine/runner/output/output_file.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace runner {
namespace {

// Fewer and larger writes than the library's own files make: a film is written in one stream.
constexpr int kBufferSize = 256 << 10;
// The system is asked to start writing each such stretch out, without waiting for it, so that the
// sync before the finished film takes its name has little left to do and holds nothing up.
constexpr int64_t kWriteOutBytes = 16 << 20;

struct OutputFile {
    int fd = -1;
    bool seekable = false;
    int64_t end = 0;         // the furthest written
    int64_t written_out = 0; // up to where the system was asked to write it out
    bool opened = false;     // by the muxer itself, and not closed yet
    ~OutputFile()
    {
        if (fd >= 0)
            close(fd);
    }
};

OutputFile *file_of(const AVFormatContext *muxer)
{
    return muxer->flags & AVFMT_FLAG_CUSTOM_IO ? static_cast<OutputFile *>(muxer->opaque) : nullptr;
}

#if !defined(FF_API_AVIO_WRITE_NONCONST) || FF_API_AVIO_WRITE_NONCONST
int write_bytes(void *opaque, uint8_t *bytes, int size)
#else
int write_bytes(void *opaque, const uint8_t *bytes, int size)
#endif
{
    auto *file = static_cast<OutputFile *>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t written = write(file->fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return AVERROR(written < 0 ? errno : EIO);
        done += static_cast<int>(written);
    }
    if (file->seekable)
        file->end = std::max<int64_t>(file->end, lseek(file->fd, 0, SEEK_CUR));
    if (file->end - file->written_out >= kWriteOutBytes) {
        sync_file_range(file->fd, file->written_out, file->end - file->written_out,
                        SYNC_FILE_RANGE_WRITE);
        file->written_out = file->end;
    }
    return size;
}

int64_t seek_to(void *opaque, int64_t offset, int whence)
{
    auto *file = static_cast<OutputFile *>(opaque);
    // The size is what the muxer has written, whatever the system's count says meanwhile.
    if (whence == AVSEEK_SIZE)
        return file->end;
    const off_t at = lseek(file->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

AVIOContext *new_context(OutputFile *file)
{
    auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferSize));
    AVIOContext *context = buffer
                               ? avio_alloc_context(buffer, kBufferSize, 1, file, nullptr,
                                                    write_bytes, file->seekable ? seek_to : nullptr)
                               : nullptr;
    if (!context)
        av_free(buffer);
    return context;
}

// Returns the first error of a write, or 0.
int free_context(AVIOContext **context)
{
    if (!*context)
        return 0;
    avio_flush(*context);
    const int error = (*context)->error;
    av_freep(&(*context)->buffer);
    avio_context_free(context);
    return std::min(error, 0);
}

int open_again(AVFormatContext *muxer, AVIOContext **context, const char *, int flags,
               AVDictionary **)
{
    OutputFile *file = file_of(muxer);
    if (!file || file->opened || !(flags & AVIO_FLAG_WRITE) || (flags & AVIO_FLAG_READ))
        return AVERROR(EPERM);
    if (file->seekable && (lseek(file->fd, 0, SEEK_SET) != 0 || ftruncate(file->fd, 0) != 0))
        return AVERROR(errno);
    file->end = file->written_out = 0;
    *context = new_context(file);
    if (!*context)
        return AVERROR(ENOMEM);
    file->opened = true;
    return 0;
}

int close_again(AVFormatContext *muxer, AVIOContext *context)
{
    if (OutputFile *file = file_of(muxer))
        file->opened = false;
    return free_context(&context);
}

} // namespace

int attach_output_file(AVFormatContext *muxer, int fd)
{
    auto file = std::make_unique<OutputFile>();
    file->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (file->fd < 0)
        return AVERROR(errno);
    // A device such as the null one may not seek; the muxers then write what needs none.
    file->seekable = lseek(file->fd, 0, SEEK_CUR) >= 0;
    if (!(muxer->oformat->flags & AVFMT_NOFILE)) {
        muxer->pb = new_context(file.get());
        if (!muxer->pb)
            return AVERROR(ENOMEM);
    }
    muxer->opaque = file.release();
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    muxer->io_open = open_again;
    muxer->io_close2 = close_again;
    return 0;
}

int64_t output_file_end(const AVFormatContext *muxer)
{
    const OutputFile *file = file_of(muxer);
    return file ? file->end : 0;
}

int close_output_file(AVFormatContext *muxer)
{
    const std::unique_ptr<OutputFile> file(file_of(muxer));
    if (!file)
        return 0;
    muxer->opaque = nullptr;
    return free_context(&muxer->pb);
}

} // namespace runner
