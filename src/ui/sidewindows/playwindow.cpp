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
#include <memory>

namespace {

constexpr QSize kDefaultPicture(320, 180);
constexpr QSize kSmallestPicture(160, 90);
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

class PictureBox : public QWidget {
public:
    explicit PictureBox(const Content *content) : content_(content)
    {
        setObjectName("picture");
        setToolTip(tool_tip(Msg::HintPreviewPicture));
        setMinimumSize(kSmallestPicture);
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
        while (fontMetrics().horizontalAdvance(shown) > width() - 2 * kMessageMargin)
            shown.chop(1);
        painter->setPen(kMessageColour);
        painter->drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

    void draw_picture(QPainter *painter) const
    {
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
        column->setContentsMargins(kMargin, kMargin, kMargin, 0);
        column->setSpacing(0);
        column->addWidget(box_, 1);
        column->addWidget(time_);
        time_->setMinimumHeight(
            std::max(kAroundPicture.height() - kMargin, time_->minimumSizeHint().height()));
    }

    void refresh()
    {
        time_->setText(content_->time);
        box_->update();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space)
            stop_playing();
        else
            SideWindow::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent *event) override
    {
        SideWindow::closeEvent(event);
        stop_playing(); // or the next picture would open the window again
    }

private:
    static void stop_playing()
    {
        App_PlayStop();
        MainWindow_Refresh();
    }

    const Content *content_;
    PictureBox *box_;
    TextLine *time_;
};

Content content;
std::unique_ptr<PlayWindow> window;

void open_window(QSize picture)
{
    window = std::make_unique<PlayWindow>(&content);
    window->open_around(window->screen()->availableGeometry().center(), picture + kAroundPicture);
    window->to_front();
    ZT_Log(ZT_LogLevel::Info, "gui", "Preview window open: %d,%d %dx%d", window->x(), window->y(),
           window->width(), window->height());
}

void refresh()
{
    if (window)
        window->refresh();
}

} // namespace

void PlayWindow_Prepare(int width, int height)
{
    content.message = ui_text(Msg::PreparingPreview);
    content.picture = {};
    if (PlayWindow_IsOpen())
        window->to_front();
    else
        open_window({width > 0 ? width : kDefaultPicture.width(),
                     height > 0 ? height : kDefaultPicture.height()});
    refresh();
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
    PlayWindow_Prepare(width, height);
    const int result = App_PlayStart(from);
    if (result != 0)
        PlayWindow_SetMessage(App.status);
    return result;
}

void PlayWindow_Show(const ZT_Picture *picture)
{
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return;
    content.picture = to_image(picture->view());
    content.message.clear();
    if (!PlayWindow_IsOpen())
        open_window(content.picture.size());
    refresh();
}

void PlayWindow_Clear()
{
    content = {};
    refresh();
}

void PlayWindow_SetMessage(std::string_view text)
{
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
    return window && window->isVisible();
}

bool PlayWindow_HasPicture()
{
    return !content.picture.isNull();
}

void PlayWindow_Close()
{
    if (PlayWindow_IsOpen())
        window->close();
    window.reset();
    PlayWindow_Clear();
}
