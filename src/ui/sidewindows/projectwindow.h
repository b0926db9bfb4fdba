// The window with the output frame and the export settings.
#pragma once

// An open window comes to the front.
void ProjectWindow_Open();
void ProjectWindow_Refresh();
void ProjectWindow_SetWorking(bool working);
void ProjectWindow_Close();
