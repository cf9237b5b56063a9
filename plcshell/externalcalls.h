/*
 * The PLC tasks' calls of the IEC externals, counted while they run, so
 * that the unload can wait for them.
 *
 * C++98; private to the library.
 */
#ifndef PLCSHELL_EXTERNALCALLS_H
#define PLCSHELL_EXTERNALCALLS_H

#include <stdint.h>

extern int32_t s_callsRefused;      /* the library is going away */
/* How long the unload waits for them: a waiting sysexecute looks every
   kCallPollMs whether to give up. */
const uint32_t kCallsLeaveMs = 2000;
const int kCallPollMs = 100;

bool enterCall();
void leaveCall();

/* An execution of a block body, counted while it runs. */
class CallInside {
public:
    CallInside() : admitted_(enterCall()) {}
    ~CallInside()
    {
        if (admitted_)
            leaveCall();
    }
    bool admitted() const { return admitted_; }

private:
    CallInside(const CallInside &);
    CallInside &operator=(const CallInside &);
    bool admitted_;
};

#endif
