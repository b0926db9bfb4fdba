// The windows' places, kept in the settings from one run to the next: the corner of the frame and
// the size inside it, as a frame's own size is not known before its window shows.
#pragma once

class QWidget;

// Before the window is shown: puts it where it was. False when no place is saved or the saved one
// no longer lies on a screen; the caller then places the window.
bool WinPrefs_Tags(const char *key, QWidget *window);
void WinPrefs_Save(const char *key, const QWidget *window);
