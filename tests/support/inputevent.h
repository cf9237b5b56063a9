#ifndef TEST_SUPPORT_INPUTEVENT_H
#define TEST_SUPPORT_INPUTEVENT_H

#include <cstdint>
#include <string>

// The 16-byte input event of the board's 32-bit kernel, little endian; the
// time stamp is filler the handler skips.
inline std::string inputEvent(uint16_t type, uint16_t code, int32_t value)
{
    unsigned char e[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    e[8] = type & 0xFF;
    e[9] = type >> 8;
    e[10] = code & 0xFF;
    e[11] = code >> 8;
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        e[12 + i] = (v >> (8 * i)) & 0xFF;
    return std::string(reinterpret_cast<const char *>(e), sizeof e);
}

#endif
