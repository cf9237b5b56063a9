/*
 * The PLC tasks' calls of the IEC externals, counted while they run.
 *
 * The library may be unloaded while PLC tasks are inside the externals:
 * the unload waits for them (a sysexecute that waits for its command lets
 * it go), and a task cancelled inside sysexecute lets go of its command
 * in a cancellation clean-up. New calls return at once from then on.
 *
 * C++98; private to the library.
 */
#ifndef PLCSHELL_EXTERNALCALLS_H
#define PLCSHELL_EXTERNALCALLS_H

/* A sysexecute that waits for its command looks this often (ms) whether
   the library is going away. */
const int kCallPollMs = 100;

/* A call enters; false when the library is going away, and then the call
   does not count and must return at once. */
bool enterCall();
void leaveCall();

/* The library is going away: calls inside are to leave. */
bool externalCallsRefused();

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
