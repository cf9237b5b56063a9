/*
 * Counting the PLC tasks inside the IEC externals, which the unload waits
 * for: its code must not go while a task still runs it.
 */
#include "externalcalls.h"
#include "msticks.h"
#include "plcShell_p.h"

#include <stdint.h>
#include <unistd.h>

namespace {

int32_t s_callsInside;
int32_t s_callsRefused;      /* the library is going away */
/* How long the unload waits for them; a waiting sysexecute gives up
   within kCallPollMs. */
const uint32_t kCallsLeaveMs = 2000;

} // namespace

bool enterCall()
{
    atomicAdd(&s_callsInside, 1);
    if (!atomicLoad(&s_callsRefused))
        return true;
    atomicAdd(&s_callsInside, -1);
    return false;
}

void leaveCall()
{
    atomicAdd(&s_callsInside, -1);
}

bool externalCallsRefused()
{
    return atomicLoad(&s_callsRefused) != 0;
}

void endCommandCalls()
{
    atomicStore(&s_callsRefused, int32_t(1));
    const uint32_t since = msTick();
    bool waited = false;
    while (atomicLoad(&s_callsInside) > 0 && !silentFor(since, msTick(), kCallsLeaveMs)) {
        waited = true;
        usleep(1000);
    }
    /* The last to leave may still be on its way out of our code. */
    if (waited)
        usleep(1000);
}
