/*
 * Builds the main window's toolbar from one constant table and keeps its actions in step with the
 * commands. Toolbar_New makes one action for each row and names it after the row's command;
 * Toolbar_Apply finds the actions again by that name and sets their face, enabled state and check
 * mark. Both dress an action through set_face, which notes in the action's data which picture it
 * wears. The style is read from the preferences while the bar is being built, so it must be set
 * before the first button is added.
 */
#include "ui/mainwindow/toolbar.h"

#include "app/export.h"
#include "app/playback.h"
#include "app/prefs.h"
#include "ui/common/text.h"
#include "ui/mainwindow/commands.h"
#include "ui/pictures/pictures.h"

#include <QToolBar>

#include <algorithm>

namespace {

constexpr int kGapWidth = 8;

struct ButtonFace {
    Msg label;
    Msg hint;
    const char *picture;
};

struct ToolbarButton {
    MainCommand id;
    ButtonFace face;
    bool toggle = false;
    bool gap = false; // after it
    // While its work runs the button stops that, and wears the alternate face.
    bool (*running)() = nullptr;
    ButtonFace alternate = {};
};

constexpr ToolbarButton ToolbarButtons[] = {
    {.id = MainCommand::AddFile,
     .face = {Msg::ButtonAddFile, Msg::HintAddFile, "add"},
     .gap = true},
    {.id = MainCommand::Split, .face = {Msg::ButtonSplit, Msg::HintSplit, "split"}},
    {.id = MainCommand::RemoveClip,
     .face = {Msg::ButtonRemove, Msg::HintRemove, "remove"},
     .gap = true},
    {.id = MainCommand::FadeIn, .face = {Msg::ButtonFade, Msg::HintFade, "fade"}},
    {.id = MainCommand::Crossfade,
     .face = {Msg::ButtonCrossfade, Msg::HintCrossfadeButton, "crossfade"},
     .toggle = true,
     .gap = true},
    {.id = MainCommand::Preview,
     .face = {Msg::ButtonPreview, Msg::HintPreview, "play"},
     .running = [] { return App_Playing() || App_Previewing(); },
     .alternate = {Msg::ButtonStop, Msg::HintStop, "stop"}},
    {.id = MainCommand::Export,
     .face = {Msg::ButtonExport, Msg::HintExport, "export"},
     .running = App_Rendering,
     .alternate = {Msg::ButtonCancel, Msg::HintCancel, "cancel"}},
};

Qt::ToolButtonStyle chosen_style()
{
    // Any value other than "icons" and "text" gives pictures with labels under them.
    const std::string style = Prefs_GetString("ToolbarStyle");
    if (style == "icons")
        return Qt::ToolButtonIconOnly;
    return style == "text" ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon;
}

void set_face(const QToolBar *bar, QAction *action, const ButtonFace &face)
{
    // The picture's name stands for the whole face, so the two faces of a row need different
    // pictures; with the same one the label and hint would never change.
    if (action->data() == face.picture)
        return;
    action->setData(face.picture);
    action->setIcon(load_icon(face.picture));

    const QString label = ui_text(face.label).remove('_');
    action->setText(literal_label(label));
    action->setIconText(literal_label(label));

    // A button without a label names itself in its tool tip, before the hint.
    const bool labelled = bar->toolButtonStyle() != Qt::ToolButtonIconOnly;
    action->setToolTip(tool_tip(labelled ? ui_text(face.hint) : label + ": " + ui_text(face.hint)));
}

// Returns the width that the button needs for either of its faces.
int add_button(QToolBar *bar, const ToolbarButton &row)
{
    // The lambda keeps a reference to the row, so the row must outlive the action. Rows of the
    // static table do.
    QAction *action = bar->addAction(QString(), [&row] { run_command(row.id); });
    action->setObjectName(command_name(row.id));
    action->setCheckable(row.toggle);

    const auto width_with = [&](const ButtonFace &face) {
        set_face(bar, action, face);
        return bar->widgetForAction(action)->sizeHint().width();
    };
    // The alternate face is measured first, so that the button is left wearing its normal one.
    const int alternate_width = row.running ? width_with(row.alternate) : 0;
    return std::max(alternate_width, width_with(row.face));
}

QAction *action_of(const QToolBar *bar, const ToolbarButton &row)
{
    return bar->findChild<QAction *>(command_name(row.id));
}

} // namespace

QToolBar *Toolbar_New()
{
    auto *bar = new QToolBar;
    bar->setObjectName("toolbar");
    bar->setMovable(false);
    bar->setToolButtonStyle(chosen_style());

    int widest = 0;
    for (const ToolbarButton &row : ToolbarButtons) {
        widest = std::max(widest, add_button(bar, row));
        if (row.gap) {
            auto *gap = new QWidget;
            gap->setFixedWidth(kGapWidth);
            bar->addWidget(gap);
        }
    }
    // No button moves from under the pointer when one of them changes its face.
    for (const ToolbarButton &row : ToolbarButtons)
        bar->widgetForAction(action_of(bar, row))->setMinimumWidth(widest);
    return bar;
}

void Toolbar_Apply(QToolBar *bar)
{
    for (const ToolbarButton &row : ToolbarButtons) {
        QAction *action = action_of(bar, row);
        const bool running = row.running && row.running();
        set_face(bar, action, running ? row.alternate : row.face);
        // A running command stays enabled whatever the menus say, since its button is now the way
        // to stop it.
        action->setEnabled(running || menu_enabled(row.id));
        // A click has already flipped a checkable action by itself, so this puts the mark back to
        // what the command reports. Setting it emits toggled, not triggered, so the command does
        // not run again.
        action->setChecked(is_checked(row.id));
    }
}
