// Everything that the user can ask of the main window, by menu, toolbar or key.
#pragma once

#include <QString>

enum class MainCommand {
    None = 0,
    AddFile = 1,
    Split = 2,
    RemoveClip = 3,
    FadeIn = 4,
    Preview = 5, // or stop it
    Export = 6,  // or cancel the running render
    SetIn = 14,
    SetOut = 15,
    Crossfade = 22,
    CancelRender = 100,
    About = 101,
    Quit = 102,
    FitMenu = 103,
    NewProject = 104,
    OpenProject = 105,
    SaveProject = 106,
    SaveProjectAs = 107,
    FitInside = 108,
    FitFill = 109,
    FitStretch = 110,
    ShowPictures = 111,
    WriteLog = 112,
    AppendFile = 113,
    MuteTrack = 114,
    HideTrack = 115,
    RemoveTrack = 116,
    MakeProxies = 117,
    BackgroundRender = 118,
    ProxyWidthMenu = 119,
    ProxyWidthAuto = 120,
    FirstProxyWidth = 121, // one for each of ProxyWidths
    CrossfadeKindMenu = 124,
    ClipSettings = 125,
    ProjectSettings = 126,
    SaveFrame = 127,
    ShowPreview = 128,
    RangeStart = 129,
    RangeEnd = 130,
    RangeAll = 131,
    ExportRange = 132,
    FirstCrossfadeKind = 150, // one for each of XfadeKinds
    FirstEffect = 200,        // one for each registered module
};

inline constexpr int ProxyWidths[] = {320, 480, 640};

// The command that comes `index` places after `first`.
constexpr MainCommand operator+(MainCommand first, int index)
{
    return static_cast<MainCommand>(static_cast<int>(first) + index);
}

// Whether the command is available now: the one rule for menu items and toolbar buttons.
bool menu_enabled(MainCommand command);
// Whether the state that the command switches is on.
bool is_checked(MainCommand command);

// Carries the command out and refreshes. One that is not available says why in the status line.
void run_command(MainCommand command);

// The object name of the command's menu item, and of its toolbar button's action.
inline QString command_name(MainCommand command)
{
    return QString("command%1").arg(static_cast<int>(command));
}
