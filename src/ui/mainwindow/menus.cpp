/*
 * Builds the menu bar from nested lists of MenuItem and later keeps its entries in step with the
 * program's state. Each entry holds its command's number as the action's data, which sync_menus()
 * reads back to ask menu_enabled() and is_checked(), so build_menus() has to come first.
 * Triggering an entry goes to run_command(), and so do the plain keys, which are shortcuts of the
 * window and not of the menus.
 */
#include "ui/mainwindow/menus.h"

#include "model/module.h"
#include "ui/common/clip_settings.h"
#include "ui/common/text.h"
#include "ui/mainwindow/commands.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QShortcut>

#include <span>
#include <vector>

namespace {

using enum MainCommand;

// Toggle and Radio both make an entry checkable; Radio also puts it in its menu's group, where one
// choice excludes the others.
enum class Mark { None, Toggle, Radio };

// The desktop's own key for a command, where it has one, so that the menus take none of the keys
// that it uses elsewhere; Ctrl and a letter otherwise.
struct Key {
    QKeyCombination usual = {};
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
};

// Without a command it is a separator; with items it opens a submenu.
struct MenuItem {
    QString label = {};
    MainCommand command = None;
    Key key = {};
    Mark mark = Mark::None;
    std::vector<MenuItem> items = {};
};

using Items = std::vector<MenuItem>;

MenuItem item(Msg label, MainCommand command, Key key = {})
{
    return {ui_text(label), command, key};
}

// Fills in `usual` alone. The standard key stays UnknownKey, for which Qt has no bindings, so
// add_command() falls back to the Ctrl key.
Key ctrl(Qt::Key letter)
{
    return {Qt::CTRL | letter};
}

// The arguments come in the opposite order to the fields of Key, whose first is the fallback.
Key standard(QKeySequence::StandardKey key, QKeyCombination otherwise)
{
    return {otherwise, key};
}

MenuItem separator()
{
    return {};
}

MenuItem toggle(Msg label, MainCommand command)
{
    return {.label = ui_text(label), .command = command, .mark = Mark::Toggle};
}

MenuItem radio(const QString &label, MainCommand command)
{
    return {.label = label, .command = command, .mark = Mark::Radio};
}

// A submenu needs a command although none is run for it: add_menu() looks at the command before
// the items, and None would turn the whole submenu into a separator.
MenuItem submenu(Msg label, MainCommand command, Items items)
{
    return {.label = ui_text(label), .command = command, .items = std::move(items)};
}

Items project_items()
{
    return {
        item(Msg::MenuNew, NewProject, standard(QKeySequence::New, Qt::CTRL | Qt::Key_N)),
        item(Msg::MenuOpen, OpenProject, standard(QKeySequence::Open, Qt::CTRL | Qt::Key_O)),
        item(Msg::MenuSave, SaveProject, standard(QKeySequence::Save, Qt::CTRL | Qt::Key_S)),
        item(Msg::MenuSaveAs, SaveProjectAs,
             standard(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
        item(Msg::MenuProjectSettings, ProjectSettings),
        separator(),
        item(Msg::MenuAddFile, AddFile, ctrl(Qt::Key_I)),
        separator(),
        item(Msg::MenuPreview, Preview, ctrl(Qt::Key_P)),
        item(Msg::MenuExport, Export, ctrl(Qt::Key_E)),
        item(Msg::MenuExportRange, ExportRange),
        item(Msg::MenuSaveFrame, SaveFrame),
        item(Msg::MenuShowPreview, ShowPreview),
        item(Msg::MenuCancelRender, CancelRender),
        separator(),
        item(Msg::MenuAbout, About, ctrl(Qt::Key_Question)),
        separator(),
        item(Msg::MenuQuit, Quit, standard(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q)),
    };
}

Items edit_items()
{
    Items kinds;
    // The place in XfadeKinds decides the number: the third kind, i = 2, is command 152. The
    // numbers from 200 on belong to effects, which leaves room for 50 kinds.
    for (int i = 0; i < std::ssize(XfadeKinds); ++i)
        kinds.push_back(item(XfadeKinds[i].label, FirstCrossfadeKind + i));
    return {
        item(Msg::MenuSplit, Split),
        item(Msg::MenuSetIn, SetIn),
        item(Msg::MenuSetOut, SetOut),
        item(Msg::MenuRemoveClip, RemoveClip),
        separator(),
        item(Msg::MenuRangeStart, RangeStart),
        item(Msg::MenuRangeEnd, RangeEnd),
        item(Msg::MenuRangeAll, RangeAll),
        separator(),
        item(Msg::MenuClipSettings, ClipSettings),
        item(Msg::MenuCrossfade, Crossfade),
        submenu(Msg::MenuCrossfadeKind, CrossfadeKindMenu, kinds),
    };
}

Items track_items()
{
    return {
        item(Msg::MenuAppendFile, AppendFile), toggle(Msg::MenuMute, MuteTrack),
        toggle(Msg::MenuHide, HideTrack),      separator(),
        item(Msg::RemoveTrack, RemoveTrack),
    };
}

Items effect_items()
{
    Items items;
    // Asks for modules 0, 1, 2 and so on until it gets null; module 3 becomes command 203. With no
    // module the list is empty and add_menu() disables the menu.
    for (int i = 0; const ZT_Module *module = ZT_GetModule(i); ++i)
        items.push_back({to_qt(module->label ? module->label : module->name), FirstEffect + i});
    return items;
}

Items settings_items()
{
    const Items fits = {
        radio(ui_text(Msg::FitInside), FitInside),
        radio(ui_text(Msg::FitFill), FitFill),
        radio(ui_text(Msg::FitStretch), FitStretch),
    };
    Items widths = {radio(ui_text(Msg::MenuProxyAuto), ProxyWidthAuto)};
    // The three widths take the numbers 121 to 123, and 124 is already CrossfadeKindMenu, so a
    // fourth width needs other numbers.
    for (int i = 0; i < std::ssize(ProxyWidths); ++i)
        widths.push_back(radio(ui_text(Msg::MenuProxyWidth, ProxyWidths[i]), FirstProxyWidth + i));
    return {
        submenu(Msg::MenuFit, FitMenu, fits),
        toggle(Msg::MenuShowPictures, ShowPictures),
        toggle(Msg::MenuMakeProxies, MakeProxies),
        toggle(Msg::MenuRenderAhead, BackgroundRender),
        submenu(Msg::MenuProxySize, ProxyWidthMenu, widths),
        toggle(Msg::MenuWriteLog, WriteLog),
    };
}

// The lists are made by functions, so the labels and the registered modules are looked up when
// build_menus() runs and not when the program starts.
constexpr struct {
    Msg title;
    Items (*items)();
} kMenus[] = {
    {Msg::MenuProject, project_items},   {Msg::MenuEdit, edit_items},
    {Msg::MenuTrack, track_items},       {Msg::MenuEffects, effect_items},
    {Msg::MenuSettings, settings_items},
};

constexpr struct {
    QKeyCombination key;
    MainCommand command;
} kPlainKeys[] = {
    {Qt::Key_Space, Preview},         {Qt::Key_I, SetIn},
    {Qt::SHIFT | Qt::Key_I, SetIn},   {Qt::Key_O, SetOut},
    {Qt::SHIFT | Qt::Key_O, SetOut},  {Qt::Key_BracketLeft, RangeStart},
    {Qt::Key_BracketRight, RangeEnd},
};

QAction *add_command(QMenu *menu, const MenuItem &item)
{
    QAction *action = menu->addAction(literal_label(item.label));
    action->setCheckable(item.mark != Mark::None);
    // Preview and Export also stop what they started, so a key held down would switch them on and
    // off in turn.
    action->setAutoRepeat(false);
    const QList<QKeySequence> keys = QKeySequence::keyBindings(item.key.standard);
    if (!keys.empty())
        action->setShortcuts(keys);
    else if (item.key.usual != QKeyCombination())
        action->setShortcut(item.key.usual);
    // setChecked() does not emit `triggered`, so sync_menus() can set the check marks without
    // running any command.
    QObject::connect(action, &QAction::triggered, [id = item.command] { run_command(id); });
    return action;
}

// Returns the entry that opens the new menu.
QAction *add_menu(auto *parent, const QString &title, std::span<const MenuItem> items)
{
    QMenu *menu = parent->addMenu(literal_label(title));
    menu->setEnabled(!items.empty());
    auto *choices = new QActionGroup(menu);
    for (const MenuItem &item : items) {
        if (item.command == None) {
            menu->addSeparator();
            continue;
        }
        // A submenu is built by recursion. The entry that opens it gets a name and a number like
        // the others, so sync_menus() can disable the submenu as a whole.
        QAction *action =
            item.items.empty() ? add_command(menu, item) : add_menu(menu, item.label, item.items);
        action->setObjectName(command_name(item.command));
        action->setData(static_cast<int>(item.command));
        if (item.mark == Mark::Radio)
            choices->addAction(action);
    }
    return menu->menuAction();
}

} // namespace

void build_menus(QMenuBar *bar)
{
    for (const auto &menu : kMenus)
        add_menu(bar, ui_text(menu.title), menu.items());
}

void sync_menus(QMenuBar *bar)
{
    // The search goes down through all levels, so it finds the entries of submenus too.
    for (QAction *action : bar->findChildren<QAction *>()) {
        const auto command = static_cast<MainCommand>(action->data().toInt());
        // Separators and the entries of the top menus hold no data, which reads as 0, that is
        // None. Skipping them leaves an empty menu disabled, as add_menu() made it.
        if (command == None)
            continue;
        action->setEnabled(menu_enabled(command));
        if (action->isCheckable())
            action->setChecked(is_checked(command));
    }
}

void add_plain_keys(QWidget *window)
{
    for (const auto &row : kPlainKeys) {
        // The reference to `row` outlives this loop because kPlainKeys is static. The window owns
        // the shortcut.
        auto *shortcut = new QShortcut(row.key, window, [&row] { run_command(row.command); });
        shortcut->setAutoRepeat(false);
    }
}
