// Decoding through DevIL, after the header check: the picture DevIL makes is
// copied out as RGBA, 8 bits a channel, rows tightly packed, bottom row first
// (DevIL set up with its origin at the lower left, as the game does).
#pragma once

#include "image/ImageHeader.h"

#include <cstddef>

// Decodes the bytes of an image file whose header `checked` passed
// checkImage into rgba, which holds checked.width x checked.height pixels of
// four bytes. False, with rgba left unspecified, when DevIL cannot read the
// file or makes a picture other than the one its header declared.
bool decodeImage(const unsigned char* data, std::size_t size, const ImageHeader& checked, unsigned char* rgba);

// What decoding asks of its caller between its steps, so that the caller
// holds no more than it must at each.
class DecodeSteps {
public:
    virtual ~DecodeSteps() = default;
    // DevIL holds its pictures: the file's bytes are not read again.
    virtual void loaded() {}
    // Memory for the RGBA copy (checked.width x checked.height pixels of four
    // bytes), asked for once DevIL's picture is checked; null stops decoding.
    virtual unsigned char* output() = 0;
};

// The same, with the steps told as they come.
bool decodeImage(const unsigned char* data, std::size_t size, const ImageHeader& checked, DecodeSteps& steps);

// What the copy into RGBA holds at most besides the two pictures: DevIL
// converts a band of rows at a time, through buffers of its own.
std::uint64_t decodeCopyBytes(std::uint32_t width);

// The files DevIL has been asked to decode in this process.
std::uint64_t decodeCount();
