/* Preloaded into arm64 programs run by qemu-user 7.2, which fails clone(CLONE_PIDFD) with EINVAL:
 * Qt's process launcher first asks the kernel whether it can wait on a pidfd (waitid with P_PIDFD,
 * through syscall() or waitid()), and on ENOSYS falls back to plain fork(), which qemu runs. So
 * every such question is answered with ENOSYS; every other call goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

long syscall(long number, ...)
{
    static long (*real)(long, ...);
    va_list args;
    long a[6];
    va_start(args, number);
    for (int k = 0; k < 6; ++k)
        a[k] = va_arg(args, long);
    va_end(args);
    if (number == SYS_waitid && a[0] == P_PIDFD) {
        errno = ENOSYS;
        return -1;
    }
    if (!real)
        real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int waitid(idtype_t type, id_t id, siginfo_t *info, int options)
{
    static int (*real)(idtype_t, id_t, siginfo_t *, int);
    if ((int)type == P_PIDFD) {
        errno = ENOSYS;
        return -1;
    }
    if (!real)
        real = (int (*)(idtype_t, id_t, siginfo_t *, int))dlsym(RTLD_NEXT, "waitid");
    return real(type, id, info, options);
}
