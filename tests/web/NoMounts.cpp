// Node gives a program no mounts, and Emscripten's C library declares umount2 without defining
// it: the test folder's mount calls then fail as they do for a user who may not mount, and the
// tests that need one skip.
#include <sys/mount.h>

#include <cerrno>

extern "C" int umount2(const char*, int)
{
    errno = ENOSYS;
    return -1;
}
