#pragma once

#include <exception>
#include <functional>
#include <string>

// Nothing on a timer service's thread catches what a tick handler lets escape, and the error box
// serves the window thread only. So the service stops the tick there, leaves one line on stderr
// rather than ending the process, and hands the error to whoever reports errors to the player
// (the application, which shows it on the window thread).

// The one line (no newline) naming the error in flight and its message. Call inside a catch block.
std::string CurrentTickErrorLine();
// Writes that line to stderr in a single write, so that lines from two threads never mix.
void ReportTickErrorLine(const std::string& line);

// Takes each distinct error (by its line) once per handler installed, on the tick's thread with
// the UI lock held; it must not block. Empty to remove.
void SetTickErrorHandler(std::function<void(std::exception_ptr error)> handler);
// The line for the error in flight on stderr, every time, and the error to the handler the first
// time its line is seen. Call inside a catch block; returns the line.
std::string ReportCurrentTickError();
