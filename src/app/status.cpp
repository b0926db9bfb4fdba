#include "app/status.h"

#include "app/catalog.h"

void edit_changed()
{
    App.modified = true;
    App.edit_gen++;
    // Many edits have no status text, and an earlier refusal would seem to be theirs for good.
    App.status_is_failure = false;
}

ZT_TimeText time_text(int64_t ms)
{
    return ZT_FormatTimecode(ms * kUsPerMs, kTenthUs, 0, Locale_DecimalPoint());
}
