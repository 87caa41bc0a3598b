#pragma once

#include <cstdint>

// The µ-law and A-law byte codes, one byte per sample. Decoding gives the
// lower edge of the encoder's interval.
namespace Law {

uint8_t muLawEncode(float x);
float muLawDecode(uint8_t byte);
uint8_t aLawEncode(float x);
float aLawDecode(uint8_t byte);
// A-law as ISDN lines carry it: the bit order of each byte reversed.
uint8_t isdnALawEncode(float x);
float isdnALawDecode(uint8_t byte);

uint8_t reverseBits(uint8_t byte);

} // namespace Law
