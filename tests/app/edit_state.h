// For tests of what an operation does to the edit, its modified flag and its generation.
#pragma once

#include "app/app.h"
#include "model/project.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// All that a project file would hold, with the paths in full.
inline std::string edit_text()
{
    std::string text(1 << 20, '\0');
    text.resize(ZT_ProjectWrite(&App.timeline, "", text));
    return text;
}

// The operation fails with this status text ("" for none) and changes nothing else.
inline void expect_refused(const std::function<int64_t()> &operation, const std::string &status)
{
    const auto state = [] {
        return std::tuple(edit_text(), std::string(App.project_path), App.modified, App.edit_gen,
                          App.cache.count);
    };
    for (const bool modified : {false, true}) {
        App.modified = modified;
        App_SetStatus("");
        const auto before = state();
        EXPECT_EQ(operation(), -1) << status;
        EXPECT_EQ(App.status.view(), status.substr(0, App.status.kMaxLength));
        EXPECT_EQ(state(), before) << status;
    }
}

#define EXPECT_REFUSED(call, status)                                                               \
    do {                                                                                           \
        SCOPED_TRACE(#call);                                                                       \
        expect_refused([&] { return call; }, status);                                              \
    } while (false)
