// The pictures of the dialogue boxes: 9-piece frame sets for the four box
// frames and the caption plate, and the next-page / end button, as sprite
// blocks and act sets of the system packs ("all_sys.qhv", "all_sys.act").
#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace datakit {

// Local ids in the system packs (PackId 9000 + local).
constexpr int kDialogFrameLocals[4] = {5, 7, 9, 11};   // frame acts 9005, 9007, 9009, 9011
constexpr int kCaptionLocal = 15;                      // caption plate 9015
constexpr int kButtonLocal = 105;                      // next-page and end button 9105
constexpr int kFramePiece = 16;                        // side of a frame piece

// Sprite blocks by local id: frames 0..8 of each frame set (corners, edges,
// centre), one frame for the button.
std::map<int, std::vector<uint8_t>> DialogSpriteBlocks();
// Act sets by local id: entry 0 shows frame 0 of the act's own sprite.
std::map<int, std::vector<uint8_t>> DialogActSets();

}   // namespace datakit
