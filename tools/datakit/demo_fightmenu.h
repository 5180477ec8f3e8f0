// The fight menu's pictures for the demo: act 10002 (the command cross, its
// dimmers, the pointer, the page pictures and the status marks) and the
// frames of act 10000 the fight menu shows (panel, highlight, list frame,
// MP box, page arrows, skill kind icons), in the system packs.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace datakit {

constexpr int kFightMarkLocal = 1002;         // act 10002
constexpr int kFightMenuFramesLocal = 1000;   // act 10000
// Local sprite ids of the pictures (PackId 9000 + local).
constexpr int kFightMarkSpriteLocal = 1102;
constexpr int kFightMenuSpriteLocal = 1103;
// The act-10000 entries the fight menu uses.
extern const int kFightMenuFrameEntries[];
extern const int kFightMenuFrameEntryCount;

// Replaces act 10002 and the fight menu's entries of act 10000 (the other
// entries keep the sprite and frame 0 of boxSprite) and adds their sprites.
void AddFightMenuArt(std::map<int, std::vector<uint8_t>>& sprites, std::map<int, std::vector<uint8_t>>& acts,
                     int boxSprite);

}   // namespace datakit
