/*
 * Drives the application's rendering by hand for the tests. poll_until alternates a condition with
 * one polling call, and the helpers for renders and for the cache differ only in the pair they
 * pass to it. The state they watch lives in the global App, and a file that can't be added or work
 * that runs too long ends the test by an exception with the status text.
 */
#include "render_fixture.h"

#include "platform/clock.h"

#include <stdexcept>

namespace {

constexpr int64_t kPatienceMs = 200'000;

} // namespace

std::string RenderTest::add_movie(std::string_view name, const MovieOptions &options)
{
    const std::string path = make_movie(dir / name, options);
    // Without a track there is no track 0 to append to, so the first file takes the other call.
    if ((App.timeline.ntracks == 0 ? App_AddFile(path) : App_AppendFile(0, path)) != 0)
        throw std::runtime_error(status());
    return path;
}

void RenderTest::poll_until(const std::function<bool()> &done, const std::function<void()> &poll)
{
    const int64_t deadline = Clock_Ms() + kPatienceMs;
    while (!done()) {
        // Looked at only between polls: a poll that blocks is not cut short.
        if (Clock_Ms() > deadline)
            throw std::runtime_error("The work never ends: " + status());
        poll();
    }
}

ZT_JobState RenderTest::finish_render()
{
    ZT_JobState state = ZT_JobState::Idle;
    // If nothing is rendering on entry, no poll is made and the result stays Idle.
    poll_until([] { return !App_Rendering(); }, [&] { state = App_PollRender().state; });
    return state;
}

void RenderTest::fill_cache()
{
    poll_until([] { return !App_CacheBusy(); }, App_PollCache);
}

void RenderTest::render_pieces(int count)
{
    poll_until([=] { return rendered_pieces() >= count; }, App_PollCache);
}

int RenderTest::rendered_pieces()
{
    int done = 0, total = 0;
    App_RenderedPieces(&done, &total);
    return done;
}

std::vector<std::string> RenderTest::cache_files(std::string_view part)
{
    std::vector<std::string> names = list_dir(App.cache.dir.c_str());
    // Beside them, the folder's note of the names that it was cleared for.
    std::erase_if(names, [&](const std::string &name) {
        return name.find(part) == name.npos || name == "version";
    });
    return names;
}

Stamp RenderTest::stamp_of(const ZT_Picture &picture)
{
    return read_stamp(picture.pixels.data(), picture.width, picture.height, picture.stride);
}

uint32_t RenderTest::center_color(const ZT_Picture &picture)
{
    const DecodedPicture copy{picture.width, picture.height, 0, picture.pixels};
    return copy.rgb(picture.width / 2, picture.height / 2);
}
