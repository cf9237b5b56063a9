#ifndef TESTS_KBDPLUGIN_EVENTDEVICE_H
#define TESTS_KBDPLUGIN_EVENTDEVICE_H

// The keypad's event device as the handler asks it, answered by the test
// (the test program is linked with --wrap=ioctl): which keys are down
// (EVIOCGKEY), the kernel's auto-repeat (EVIOCGREP, EVIOCSREP) and the grab
// (EVIOCGRAB). What a test leaves unset goes to the descriptor, a FIFO or
// a pty here, which refuses it as no event device.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace eventdevice {

// The keys the device has down; none: it cannot tell.
extern std::optional<std::vector<uint16_t>> keysDown;

// The auto-repeat times the device has (delay, period in milliseconds);
// none: it has no auto-repeat to set. EVIOCSREP sets them, EVIOCGRAB is
// taken while they are set.
extern std::optional<std::array<unsigned, 2>> repeat;

// The settings asked for while `repeat` is set, in order.
struct Request
{
    enum Kind { setRepeat, grab } kind;
    unsigned first;  // delay; for a grab, 1 to take the device and 0 to let go
    unsigned second; // period
    bool operator==(const Request &o) const
    {
        return kind == o.kind && first == o.first && second == o.second;
    }
};
extern std::vector<Request> requests;

// Every answer unset again, no request written down.
void reset();

} // namespace eventdevice

#endif
