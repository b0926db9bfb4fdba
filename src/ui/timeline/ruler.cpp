/*
 * Draws the time scale: a line along the bottom, a tick for each step, and a timecode at the major
 * ones. TrackClass paints the flags and the playhead over it afterwards.
 */
#include "ui/timeline/ruler.h"

#include "app/catalog.h"
#include "model/timetext.h"
#include "ui/common/text.h"

#include <algorithm>

namespace {

constexpr int kRulerPadding = 17; // added to the font's height
constexpr const char *kWidestLabel = "0:00:00:00";
constexpr int kLabelGap = 8;
constexpr int kLabelIndent = 3;

} // namespace

RulerClass::RulerClass(QWidget *parent) : TrackClass(TrackKind::Ruler, parent) {}

QSize RulerClass::sizeHint() const
{
    return {kNominalWidth, fontMetrics().height() + kRulerPadding};
}

QSize RulerClass::minimumSizeHint() const
{
    return {kMinimumWidth, sizeHint().height()};
}

void RulerClass::draw_content(Canvas *canvas, const Box &content)
{
    const ZT_View *view = &timebase()->view;
    const int64_t frame = timebase()->frame;
    int64_t major = 0, minor = 0;
    ZT_ViewRulerSteps(view, canvas->font.horizontalAdvance(kWidestLabel) + kLabelGap, frame, &major,
                      &minor);
    // Without a minor step, only the labelled ticks are drawn.
    const int64_t step = minor > 0 ? minor : major;
    const int64_t limit = std::min(view->length, ZT_ViewEnd(view));

    Track_SetPen(canvas, Pen::Shadow);
    Track_Fill(canvas, content.rows(content.y1, content.y1));
    // Rounding down to a multiple of the step ties the ticks to fixed times while the view
    // scrolls: a start of 2,500,000 with steps of 1,000,000 begins at 2,000,000. That first tick
    // may lie left of the content, and is then skipped.
    for (int64_t t = view->start / step * step; t <= limit; t += step) {
        const int64_t x = content.x0 + ZT_ViewTimeToX(view, t);
        if (x < content.x0)
            continue;
        const bool labelled = t % major == 0;
        Track_SetPen(canvas, Pen::Shadow);
        Track_Hairline(canvas, x, content.y1 - content.height() / (labelled ? 2 : 4), content.y1);
        if (labelled) {
            Track_SetPen(canvas, Pen::Text);
            Track_Text(canvas, x + kLabelIndent, content.y0 + 1, content.x1 + 1 - x - kLabelIndent,
                       to_qt(ZT_FormatTimecode(t, major, frame, Locale_DecimalPoint())));
        }
    }
}
