/*
 * Shows the preview picture with its time below it, or a message while there is no picture.
 * Everything shown is kept in one Content object outside the window: the public functions change
 * it first and then call refresh(), and the widgets read it through a pointer when they paint.
 * That way a window can be hidden, destroyed or made anew without losing the picture. Closing by
 * the user only hides the window and stops playback, while PlayWindow_Close() destroys it and
 * empties the content.
 */
#include "ui/sidewindows/playwindow.h"

#include "app/app.h"
#include "app/playback.h"
#include "model/log.h"
#include "ui/common/fields.h"
#include "ui/common/image.h"
#include "ui/common/text.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sidewindows/side_window.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cinttypes>
#include <memory>

namespace {

constexpr ZT_LogLevel kTrace = ZT_LogLevel::Trace;

constexpr QSize kDefaultPicture(320, 180);
constexpr QSize kSmallestPicture(160, 90);
// What the window adds to the picture: 16 is the margin on the left and right, 40 is the top
// margin of 8 and 32 for the time. A picture of 320x180 therefore asks for an inner size of
// 336x220.
constexpr QSize kAroundPicture(16, 40);
constexpr int kMargin = 8;
constexpr int kMessageMargin = 4;
constexpr QColor kMessageColour(0xD0, 0xD0, 0xD0);

// What the window shows outlives it, for when it opens again.
struct Content {
    QImage picture; // null = none
    QString message;
    QString time;
};

// Keeps a pointer to the content, not a copy, so the content must outlive the box.
class PictureBox : public QWidget {
public:
    explicit PictureBox(const Content *content) : content_(content)
    {
        setObjectName("picture");
        setToolTip(tool_tip(Msg::HintPreviewPicture));
        setMinimumSize(kSmallestPicture);
        // Qt no longer clears the background before painting, so paintEvent() has to cover the
        // whole box; its black fill does that and also makes the bars around the picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (content_->picture.isNull())
            draw_message(&painter);
        else
            draw_picture(&painter);
    }

private:
    void draw_message(QPainter *painter) const
    {
        QString shown = content_->message;
        // Drops characters from the end until the message fits on one line. The minimum width of
        // 160 leaves at least 152 for the text, so the loop ends at the latest with an empty
        // string.
        while (fontMetrics().horizontalAdvance(shown) > width() - 2 * kMessageMargin)
            shown.chop(1);
        painter->setPen(kMessageColour);
        painter->drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

    void draw_picture(QPainter *painter) const
    {
        // The largest size of the same shape that fits. In a box of 400x300, a picture of
        // 1920x1080 becomes 400x225 and starts at 0,37.
        const QSize scaled = content_->picture.size().scaled(size(), Qt::KeepAspectRatio);
        const QPoint corner((width() - scaled.width()) / 2, (height() - scaled.height()) / 2);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRect(corner, scaled), content_->picture);
    }

    const Content *content_;
};

class PlayWindow : public SideWindow {
public:
    explicit PlayWindow(const Content *content)
        : SideWindow(Msg::PreviewTitle, "PreviewWindow"), content_(content),
          box_(new PictureBox(content)), time_(new TextLine(Msg::HintPreviewTime))
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        time_->setAlignment(Qt::AlignCenter);
        auto *column = new QVBoxLayout(this);
        // No margin at the bottom, because the time line below fills that space itself.
        column->setContentsMargins(kMargin, kMargin, kMargin, 0);
        column->setSpacing(0);
        column->addWidget(box_, 1);
        column->addWidget(time_);
        // Normally 40 - 8 = 32, which together with the top margin makes up kAroundPicture, so the
        // picture opens at its own size. A large font may need more.
        time_->setMinimumHeight(
            std::max(kAroundPicture.height() - kMargin, time_->minimumSizeHint().height()));
        ZT_Log(kTrace, "gui", "  picture gadget %p, time gadget %p", static_cast<void *>(box_),
               static_cast<void *>(time_));
    }

    void refresh()
    {
        time_->setText(content_->time);
        // Only asks for a repaint; Qt merges requests that come before the next paint.
        box_->update();
    }

    void close_window()
    {
        ZT_Log(kTrace, "gui", "> %s", __func__);
        // The window object stays alive, so this can be called from its own closeEvent().
        save_and_hide();
        ZT_LogLeave("gui", __func__, "closed");
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space) {
            // Space works here as a switch for playback; other keys go to the base class.
            App_PlayStop();
            MainWindow_Refresh();
        } else {
            SideWindow::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent *) override
    {
        ZT_Log(kTrace, "gui", "  preview window closed by the user");
        App_PlayStop(); // or the next picture would open the window again
        close_window();
        MainWindow_Refresh();
    }

private:
    const Content *content_;
    PictureBox *box_;
    TextLine *time_;
};

// Declared before the window and so destroyed after it, which keeps the window's pointers to it
// valid.
Content content;
std::unique_ptr<PlayWindow> window;

void open_window(QSize picture)
{
    ZT_Log(kTrace, "gui", "> %s", __func__);
    ZT_Log(kTrace, "gui", "  picture %dx%d", picture.width(), picture.height());
    // Replaces a window that was only hidden; the old object is deleted here.
    window = std::make_unique<PlayWindow>(&content);
    ZT_Log(kTrace, "gui", "  window object %p", static_cast<void *>(window.get()));
    const QScreen *screen = window->screen();
    ZT_Log(kTrace, "gui", "  screen %p, %dx%d, depth %d", static_cast<const void *>(screen),
           screen->size().width(), screen->size().height(), screen->depth());
    // False means that no earlier place was used and the window got the size asked for, in the
    // middle of the screen.
    if (!window->open_around(screen->availableGeometry().center(), picture + kAroundPicture))
        ZT_Log(kTrace, "gui", "  inner size %dx%d, centred", window->width(), window->height());
    window->to_front();
    ZT_Log(ZT_LogLevel::Info, "gui", "Preview window open: %d,%d %dx%d", window->x(), window->y(),
           window->width(), window->height());
    ZT_LogLeave("gui", __func__, "TRUE (window %p)", static_cast<void *>(window.get()));
}

void refresh()
{
    if (window)
        window->refresh();
}

} // namespace

void PlayWindow_Prepare(int width, int height)
{
    ZT_Log(kTrace, "gui", "> %s", __func__);
    content.message = ui_text(Msg::PreparingPreview);
    // The message is painted only while the picture is null, so the old picture must go for it to
    // be seen.
    content.picture = {};
    if (PlayWindow_IsOpen())
        window->to_front();
    else
        open_window({width > 0 ? width : kDefaultPicture.width(),
                     height > 0 ? height : kDefaultPicture.height()});
    // Needed after opening too, since a new window does not fill in its time line by itself.
    refresh();
    ZT_LogLeave("gui", __func__, "waiting for the first picture");
}

void PlayWindow_Open(int width, int height)
{
    if (PlayWindow_IsOpen())
        window->to_front();
    else
        PlayWindow_Prepare(width, height);
}

int PlayWindow_Play(int64_t from)
{
    int width, height;
    App_PlaySize(&width, &height);
    // Comes before the start, because it sets the waiting message and would otherwise overwrite
    // the reason for a refusal.
    PlayWindow_Prepare(width, height);
    const int result = App_PlayStart(from);
    if (result != 0)
        PlayWindow_SetMessage(App.status);
    return result;
}

void PlayWindow_Show(const ZT_Picture *picture)
{
    // A missing or empty picture is logged and ignored, and the one shown before stays.
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        ZT_Log(kTrace, "gui", "  PlayWindow_Show: no picture (%p, %dx%d)",
               static_cast<const void *>(picture), picture ? picture->width : 0,
               picture ? picture->height : 0);
        return;
    }
    // Has to be asked before the new picture is stored. It limits the log to the first picture
    // instead of one entry for each frame.
    if (!PlayWindow_HasPicture()) {
        ZT_Log(kTrace, "gui", "  PlayWindow_Show: first picture, %dx%d at %" PRId64 " ms",
               picture->width, picture->height, picture->time_ms);
    }
    content.picture = to_image(picture->view());
    content.message.clear();
    if (!PlayWindow_IsOpen())
        open_window(content.picture.size());
    refresh();
}

void PlayWindow_Clear()
{
    // Takes away the message as well. The object is overwritten in place, so the window's pointers
    // to it still hold.
    content = {};
    refresh();
}

void PlayWindow_SetMessage(std::string_view text)
{
    // The copy adds the closing zero that %s needs and a string_view need not have.
    ZT_Log(kTrace, "gui", "  preview window message: %s", std::string(text).c_str());
    content.message = to_qt(text);
    refresh();
}

void PlayWindow_SetText(std::string_view text)
{
    content.time = to_qt(text);
    refresh();
}

bool PlayWindow_IsOpen()
{
    // A window closed by the user still exists but is hidden, so the pointer alone does not tell.
    return window && window->isVisible();
}

bool PlayWindow_HasPicture()
{
    return !content.picture.isNull();
}

void PlayWindow_Close()
{
    ZT_Log(kTrace, "gui", "> %s", __func__);
    if (PlayWindow_IsOpen())
        window->close_window();
    // Destroys the window, so this must not be called from one of its own methods. The call after
    // it then only empties the content.
    window.reset();
    PlayWindow_Clear();
    ZT_LogLeave("gui", __func__, "done");
}
