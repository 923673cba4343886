#pragma once

struct SDL_Window;

// What the SDL backend asks of X11 itself, beyond SDL: Xlib's headers stay in SdlX11.cpp.

// From here an error the X server reports is said on stderr and counted (SdlXErrorCount), and the
// program goes on.
void InstallXErrorReport();

// A fixed single frame with the system menu and the close box only: ask the window manager
// for no minimise or maximise buttons and no resizing (the Motif hints most of them read).
// Nothing on a window that is not X11's.
void AskForFixedFrame(SDL_Window* window);
