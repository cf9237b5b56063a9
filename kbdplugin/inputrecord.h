#ifndef INPUTRECORD_H
#define INPUTRECORD_H

#include <QtGlobal>

// One record of the keypad's event device as the board's 32-bit kernel
// hands it out (its input_event), 16 bytes, little endian: the time stamp
// (8 bytes, which nothing here uses), the type (u16), the code (u16) and
// the value (s32). A recording or a pipe fed from the device on the panel
// carries the same records.
struct InputRecord
{
    enum { size = 16 };

    quint16 type;
    quint16 code;
    qint32 value; // of a key event: 0 release, 1 press, 2 auto-repeat
};

// EV_KEY, the type of key events; the kernel's other types carry no key.
const quint16 inputKeyEvent = 1;

// The record in the InputRecord::size bytes at `bytes`.
inline InputRecord decodeInputRecord(const unsigned char *bytes)
{
    InputRecord record;
    record.type = quint16(bytes[8] | (bytes[9] << 8));
    record.code = quint16(bytes[10] | (bytes[11] << 8));
    record.value = qint32(quint32(bytes[12]) | (quint32(bytes[13]) << 8)
                          | (quint32(bytes[14]) << 16) | (quint32(bytes[15]) << 24));
    return record;
}

// The InputRecord::size bytes of `record`, with a time stamp of zero.
inline void encodeInputRecord(const InputRecord &record, unsigned char *bytes)
{
    const quint32 value = quint32(record.value);
    for (int i = 0; i < 8; ++i)
        bytes[i] = 0;
    bytes[8] = quint8(record.type);
    bytes[9] = quint8(record.type >> 8);
    bytes[10] = quint8(record.code);
    bytes[11] = quint8(record.code >> 8);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = quint8(value >> (8 * i));
}

#endif // INPUTRECORD_H
