#pragma once

#include <windows.h>

// The application's own window, on the <windows.h> side of the backend. Never seen (it has no
// size), it carries the program's task-bar button and owns the main window and the boxes. The
// main window has no minimise box: the task-bar button minimises this window, which takes the
// main window out of sight with it and brings it back on restore.
namespace win32 {

// Made with the main window, before it, with the same caption; once per process at a time.
HWND CreateApplicationWindow(const wchar_t* caption);
// The window it owns, for the close and the activation it hands on.
void SetApplicationMainWindow(HWND main);
void DestroyApplicationWindow();
HWND ApplicationWindow();
bool ApplicationIconic();

// The main window's show commands go through here: a minimise is the application's.
void ShowMainWindow(HWND main, UINT showCmd);
void MinimiseApplication();
void RestoreApplication();

}  // namespace win32
