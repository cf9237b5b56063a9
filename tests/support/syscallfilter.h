// System calls that a process refuses itself, answered as an older kernel
// answers them (ENOSYS for a call it lacks, EINVAL for a flag it does not
// know), through a seccomp filter that the process's later programs keep:
// how the tests take the fallbacks that the build machine's kernel never
// needs.
#ifndef TEST_SUPPORT_SYSCALLFILTER_H
#define TEST_SUPPORT_SYSCALLFILTER_H

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <vector>

#if defined(__x86_64__)
inline const uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
inline const uint32_t kArch = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
inline const uint32_t kArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
inline const uint32_t kArch = AUDIT_ARCH_ARM;
#else
inline const uint32_t kArch = 0;
#endif

// A system call that the filter answers with `error` instead of the
// kernel: always, or when its argument `arg` has the value `value` (the
// low 32 bits).
struct Refusal {
    long nr;
    int error;
    int arg = -1;
    uint32_t value = 0;
};

inline Refusal refused(long nr, int error) { return Refusal{nr, error}; }
inline Refusal refusedWith(long nr, int arg, uint32_t value, int error) { return Refusal{nr, error, arg, value}; }

inline uint32_t argLow(int arg)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return uint32_t(offsetof(seccomp_data, args) + 8 * arg);
#else
    return uint32_t(offsetof(seccomp_data, args) + 8 * arg + 4);
#endif
}

// Installs the filter in this process; false where none can be (user-mode
// emulation refuses filters, whose numbers would be the host's). Nothing
// to refuse needs no filter.
inline bool refuse(const std::vector<Refusal> &calls)
{
    if (calls.empty())
        return true;
    if (!kArch)
        return false;
    std::vector<sock_filter> f;
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    for (const Refusal &r : calls) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        if (r.arg < 0) {
            f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(r.nr), 0, 1));
        } else {
            f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(r.nr), 0, 3));
            f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(r.arg)));
            f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.value, 0, 1));
        }
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(r.error) & SECCOMP_RET_DATA)));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program = {static_cast<unsigned short>(f.size()), f.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether this machine lets a process refuse itself a system call.
inline bool refusalsWork()
{
    static const int works = [] {
        const pid_t child = fork();
        if (child == 0) {
            // getppid never fails on its own.
            const bool ok = refuse({refused(SYS_getppid, ENOSYS)}) && syscall(SYS_getppid) == -1 && errno == ENOSYS;
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return works;
}

// A row of a table that runs with some calls refused (none: as the
// build machine's kernel answers them).
struct RefusalCase {
    const char *what;
    std::vector<Refusal> refusals;
};

inline void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.what;
}

// In a test: skipped where the row refuses calls and this machine lets no
// process refuse itself any.
#define SKIP_UNLESS_REFUSALS_WORK(row)                                                             \
    if (!(row).refusals.empty() && !refusalsWork())                                                \
    GTEST_SKIP() << "this machine does not let a process refuse itself system calls"

#endif
