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
