#pragma once
// Starting a program that lives on by itself, and the process's file-creation
// mask.
#include <string>
#include <sys/types.h>

namespace platform {

// Starts `path` with `argv` (ending in nullptr) and this process's environment
// in a session of its own, so a signal to our process group does not reach it,
// with default signal handling, an empty signal mask and none of our
// descriptors above standard error. With `workDir` it starts in that folder.
// Returns 0 and sets *pid, or the error number of the failed start.
int spawnDetached(const std::string& path, char* const argv[], const char* workDir = nullptr,
                  pid_t* pid = nullptr);

// The process's file-creation mask, read once (on first use from the
// kernel's process status, never changed by reading it): new files get 0666
// less these bits.
mode_t fileCreationMask();

} // namespace platform
