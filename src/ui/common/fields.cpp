/*
 * Keeps what the user types apart from what the program shows. A Field remembers the last shown
 * value and uses Qt's modified mark to tell typing from it; keys and focus changes then either
 * apply the text or put the value back. After a Field or Chooser is used, the main window's
 * refresh is called, which is expected to show the values anew. TextLine shortens its text only
 * while painting.
 */
#include "ui/common/fields.h"

#include "ui/common/text.h"
#include "ui/mainwindow/mainwindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Widths in digits: room for a time of hours with its fraction, and for the start of a name.
constexpr int kFieldDigits = 12;
constexpr int kLineDigits = 24;
constexpr int kShortestLineDigits = 8;

constexpr int kBoxMargin = 3;

int digits_width(const QWidget *widget, int digits)
{
    return widget->fontMetrics().horizontalAdvance('0') * digits;
}

bool applies_field(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
           key == Qt::Key_Backtab;
}

// A menu or another window borrows the keyboard; the user is still in the field.
bool leaves_field(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

Field::Field(Msg hint, int max_length, Apply apply) : apply_(std::move(apply))
{
    setToolTip(tool_tip(hint));
    setMaxLength(max_length);
    setAcceptDrops(false); // a dropped file is for the window
}

void Field::show_value(std::string_view value, bool enabled)
{
    const QString shown = to_qt(value);
    // Typing survives only while the value beneath it is the same; once that changes, the typed
    // text is replaced.
    const bool typing = isModified() && enabled && shown == value_;
    value_ = shown;
    if (!typing)
        drop_typing();
    setEnabled(enabled);
}

void Field::drop_typing()
{
    // setText() moves the cursor and clears the undo history, so it is left out when nothing
    // differs.
    if (text() != value_)
        setText(value_);
    setModified(false);
    held_ = false;
}

void Field::pair_with(Field *other)
{
    partner_ = other;
    other->partner_ = this;
}

// To be called from within `apply_`: the mark was cleared just before, and setting it again makes
// the following refresh keep the text.
void Field::hold_typing()
{
    setModified(true);
    held_ = true;
}

QSize Field::sizeHint() const
{
    return {digits_width(this, kFieldDigits), QLineEdit::sizeHint().height()};
}

bool Field::event(QEvent *event)
{
    // Applied before QLineEdit sees the key, because Tab moves the focus there and leave() would
    // then drop the text. Qt has already moved the focus when the focus-out event arrives, so a
    // partner that takes over is recognized.
    if (applies_field(event))
        apply();
    else if (leaves_field(event) && !partner_->hasFocus())
        leave();
    return QLineEdit::event(event);
}

void Field::apply()
{
    if (!isModified() && !partner_->isModified())
        return;
    setModified(false);
    partner_->setModified(false);
    // Only this field's function runs, with this field's text; for a pair it has to fetch the
    // other's text itself.
    apply_(text().toStdString());
    MainWindow_Refresh();
}

void Field::leave()
{
    for (Field *field : {this, partner_}) {
        if (!field->held_)
            field->drop_typing();
    }
}

Chooser::Chooser(Msg hint, const QStringList &labels, std::function<void(int)> apply)
    : offered_(static_cast<int>(labels.size()))
{
    setToolTip(tool_tip(hint));
    addItems(labels);
    // activated() comes only from the user, so setCurrentIndex() in a refresh doesn't apply
    // anything.
    connect(this, &QComboBox::activated, this, [this, apply = std::move(apply)](int choice) {
        if (choice < offered_)
            apply(choice);
        MainWindow_Refresh();
    });
}

void Chooser::show_extra(const QString &label)
{
    // There is at most one extra entry, right after the offered ones: with 8 labels it has index
    // 8, and later calls rename it.
    if (count() == offered_)
        addItem(label);
    else
        setItemText(offered_, label);
    setCurrentIndex(offered_);
}

TextLine::TextLine(Msg hint)
{
    setTextFormat(Qt::PlainText);
    setToolTip(tool_tip(hint));
}

void TextLine::show_text(std::string_view text)
{
    setText(to_qt(text));
}

void TextLine::show_whole(Msg text)
{
    setText(ui_text(text));
    // QLabel's own hint measures the text, while ours is a fixed number of digits.
    setMinimumWidth(QLabel::sizeHint().width() + 1);
}

void TextLine::put_in_box()
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMargin(kBoxMargin);
    setIndent(0);
}

QSize TextLine::sizeHint() const
{
    return {digits_width(this, kLineDigits), minimumSizeHint().height()};
}

QSize TextLine::minimumSizeHint() const
{
    // A font height of 16 with a frame of 2 and a margin of 3 gives 16 + 2 * 5 = 26.
    return {digits_width(this, kShortestLineDigits),
            fontMetrics().height() + 2 * (frameWidth() + margin())};
}

void TextLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    // contentsRect() leaves out the frame but not the label's margin.
    const QRect room = contentsRect().adjusted(margin(), 0, -margin(), 0);
    // Most texts end in what matters: a file's name or the reason for a failure.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
    style()->drawItemText(&painter, room, alignment().toInt() | Qt::TextSingleLine, palette(),
                          isEnabled(), shown, foregroundRole());
}
