// How the operations of this layer tell the user of what they did; not for the layers above.
#pragma once

#include "app/app.h"
#include "model/timetext.h"

#include <cstdint>

// Marks the project as modified and what was rendered as stale.
void edit_changed();

// App_SetStatus for what the user must not miss: until the next edit, news of the cache's work does
// not replace it.
template <typename... Args>
void report_failure(const Args &...args)
{
    App_SetStatus(args...);
    App.status_is_failure = true;
}

// Shows why an operation is refused, and returns its result.
template <typename... Args>
int refuse(Msg id, const Args &...args)
{
    report_failure(id, args...);
    return -1;
}

// A time as the status texts of edits show it: to a tenth of a second, with the user's decimal
// point.
ZT_TimeText time_text(int64_t ms);
