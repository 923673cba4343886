#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// The font a text asks for, in the face ResolveFace gives for it; made once and kept for the
// process's life. Any thread.
HFONT FontFor(const std::string& face, int em, bool bold);

}  // namespace win32
