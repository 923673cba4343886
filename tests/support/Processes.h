#pragma once

#include <map>
#include <string>
#include <vector>

// Child processes of the real-window suites: the X server, the window manager, the program.

// Starts `argv` (searched in PATH) with these variables set over the test's own, in `workDir`
// (empty: here), its stderr in `stderrPath` (empty: none) and no open descriptor but 0 to 2 and
// `keepFd`. Gives its pid.
int Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
          const std::string& workDir, const std::string& stderrPath, int keepFd = -1);
// Ends a child: SIGTERM, then SIGKILL when it has not ended within two seconds.
void Stop(int pid);
