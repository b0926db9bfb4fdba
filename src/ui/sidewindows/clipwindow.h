// The window with every setting of the clip that is selected in the main window.
#pragma once

// An open window comes to the front.
void ClipWindow_Open();
void ClipWindow_Refresh();
void ClipWindow_SetWorking(bool working);
void ClipWindow_Close();
