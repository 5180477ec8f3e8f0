// Plain 5 x 7 capital letters and digits for the words baked into the demo's
// menu pictures (the engine draws its own texts with the game's font).
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

// Writes text (A-Z, 0-9, space; lower case is drawn as capitals, anything else
// as a space) into a picture of w x h pixels with its top-left corner at
// (x, y), each font pixel scale x scale; pixels outside the picture are
// skipped. Returns the width drawn.
int DrawLetters(std::vector<uint16_t>& px, int w, int h, int x, int y, const char* text, uint16_t colour, int scale);

// The width DrawLetters would draw.
int LettersWidth(const char* text, int scale);

}   // namespace datakit
