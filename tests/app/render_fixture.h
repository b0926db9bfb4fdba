// A fixture that does the main loop's part in rendering: it polls until the work is done.
#pragma once

#include "app/app.h"
#include "app/cache_work.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/playback.h"
#include "support/application.h"
#include "support/media.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class RenderTest : public ApplicationTest {
protected:
    static constexpr uint32_t kBarColor = 0x2060C0;

    // Makes a movie and appends it to the first track. Returns its path.
    std::string add_movie(std::string_view name, const MovieOptions &options);

    // Calls `poll` until `done`, and throws when that takes minutes.
    static void poll_until(const std::function<bool()> &done, const std::function<void()> &poll);

    static ZT_JobState finish_render();
    static void fill_cache();
    // Works on the cache until that many pieces are rendered.
    static void render_pieces(int count);
    static int rendered_pieces();

    // The cache's files with that text in their names.
    static std::vector<std::string> cache_files(std::string_view part);

    static Stamp stamp_of(const ZT_Picture &picture);
    static uint32_t center_color(const ZT_Picture &picture);
};
