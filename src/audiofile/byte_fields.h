/*
 * Reads and writes 16-, 32- and 64-bit unsigned fields at byte pointers in big- or little-endian
 * order, byte by byte, so alignment and host order never matter.
 */
#pragma once

#include <cstdint>
#include <cstring>

// Multi-byte header fields in either byte order, read from and written to
// byte buffers.
namespace ByteFields {

inline uint16_t get16be(const uint8_t* p)
{
    // Bytes 0x12 0x34 give 0x1234.
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t get32be(const uint8_t* p)
{
    // Each byte is widened to uint32_t first, so shifting 0x80 by 24 does not overflow a signed
    // int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8
        | p[3];
}
inline uint16_t get16le(const uint8_t* p)
{
    // Bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t get32le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8
        | p[0];
}
inline void put16be(uint8_t* p, uint32_t v)
{
    // Only the low 16 bits of v are stored; higher bits are dropped.
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put32be(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void put16le(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32le(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t get64le(const uint8_t* p)
{
    // The high half is widened to 64 bits before the shift.
    return get32le(p) | static_cast<uint64_t>(get32le(p + 4)) << 32;
}
inline void put64le(uint8_t* p, uint64_t v)
{
    put32le(p, static_cast<uint32_t>(v));
    put32le(p + 4, static_cast<uint32_t>(v >> 32));
}
inline bool isId(const uint8_t* p, const char* id)
{
    // Compares exactly four bytes; id needs no terminator, but both sides must hold four.
    return std::memcmp(p, id, 4) == 0;
}

} // namespace ByteFields
