// Process starts of the component that fail on request. The test program
// exports its own fork and vfork (it is linked with ENABLE_EXPORTS), which
// the component's calls reach first; they count the starts made in this
// process. The vfork is a plain fork, as a vfork may always be: a function
// that returns in a vfork child would leave its parent a broken stack.
// Include it in one source file of the program.
#pragma once

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <atomic>

inline std::atomic<bool> g_startsFail{false};
inline std::atomic<int> g_starts{0};

namespace startfaults {

inline const pid_t testProcess = getpid();

inline pid_t start()
{
    // Looked up in this process before any child makes the call.
    static auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
    if (getpid() == testProcess) {
        g_starts++;
        if (g_startsFail.load()) {
            errno = EAGAIN;
            return -1;
        }
    }
    return real();
}

} // namespace startfaults

extern "C" pid_t fork(void)
{
    return startfaults::start();
}

extern "C" pid_t vfork(void)
{
    return startfaults::start();
}
