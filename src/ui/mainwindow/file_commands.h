// The main window's commands that ask for a file or put unsaved changes at risk, and dropped files.
// The caller refreshes.
#pragma once

#include <span>
#include <string>

void new_project();
void open_project();
// These return whether the project was saved.
bool save_project();
bool save_project_as();
void quit_program();

void add_file();
void append_file(); // to the selected track

void export_edit();
void export_range();
void save_frame();

// Opens projects. Media goes to the end of `track`, or on a new one when that is -1 or won't do.
void take_dropped_files(std::span<const std::string> paths, int track);
