#include "eventdevice.h"

#include <linux/input.h>
#include <stdarg.h>
#include <sys/ioctl.h>

#include <cstring>

namespace eventdevice {

std::optional<std::vector<uint16_t>> keysDown;
std::optional<std::array<unsigned, 2>> repeat;
std::vector<Request> requests;

void reset()
{
    keysDown.reset();
    repeat.reset();
    requests.clear();
}

} // namespace eventdevice

namespace {

bool isRequest(unsigned long request, unsigned long like)
{
    return _IOC_TYPE(request) == _IOC_TYPE(like) && _IOC_NR(request) == _IOC_NR(like)
           && _IOC_DIR(request) == _IOC_DIR(like);
}

} // namespace

extern "C" int __real_ioctl(int fd, unsigned long request, ...);
extern "C" int __wrap_ioctl(int fd, unsigned long request, ...)
{
    using namespace eventdevice;
    va_list ap;
    va_start(ap, request);
    void *argument = va_arg(ap, void *);
    va_end(ap);
    if (isRequest(request, EVIOCGKEY(0)) && keysDown) {
        unsigned char *bits = static_cast<unsigned char *>(argument);
        const size_t size = _IOC_SIZE(request);
        std::memset(bits, 0, size);
        for (uint16_t code : *keysDown) {
            if (code / 8 < size)
                bits[code / 8] |= 1 << (code % 8);
        }
        return int(size);
    }
    if (request == EVIOCGREP && repeat) {
        std::memcpy(argument, repeat->data(), 2 * sizeof(unsigned));
        return 0;
    }
    if (request == EVIOCSREP && repeat) {
        std::memcpy(repeat->data(), argument, 2 * sizeof(unsigned));
        requests.push_back(Request{Request::setRepeat, (*repeat)[0], (*repeat)[1]});
        return 0;
    }
    if (request == EVIOCGRAB && repeat) {
        requests.push_back(Request{Request::grab, unsigned(reinterpret_cast<uintptr_t>(argument)), 0});
        return 0;
    }
    return __real_ioctl(fd, request, argument);
}
