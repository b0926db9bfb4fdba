// The editor's one permanent window. It never changes the edit itself: each action is an App_
// call, followed by a refresh that reads everything again.
//
// While the window is closed these do nothing.
#pragma once

#include "engine/backend.h"

#include <cstdint>

// -1 when there is no screen.
int MainWindow_Open();
// Closes the other windows too, and saves the places of all.
void MainWindow_Close();

// Shows the application's state in this window and in the two settings windows.
void MainWindow_Refresh();
// The busy pointer, here and in the settings windows.
void MainWindow_SetWorking(bool working);
// The progress of the render that runs, or how it has just ended, as App_PollRender tells them.
void MainWindow_SetProgress(const ZT_JobProgress *progress);
void MainWindow_ThumbsLoaded();
void MainWindow_WavesLoaded();

// In milliseconds. Setting it scrolls it into view.
int64_t MainWindow_Playhead();
void MainWindow_SetPlayhead(int64_t ms);
// -1 for none.
int MainWindow_SelectedClip();
