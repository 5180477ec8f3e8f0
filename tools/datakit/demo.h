// The demo install folder that `make run` plays and the end-to-end tests use.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

// What the demo holds beyond its fixed parts.
struct DemoOptions {
    int width = 64;   // map size in cells (at least 48 x 36 for the demo)
    int height = 48;
    int extraRoles = 0;   // further standing roles scattered over open cells
    int roleLeft = 1, roleTop = 1, roleRight = -1, roleBottom = -1;   // their cell area (-1: to the map's edge)
    bool rowScales = false;   // a row scale section (roles grow towards the bottom)
    int mapStyle = 1;         // shadow style of the map record
    uint32_t seed = 7;
    bool walkers = true;            // the roles that walk path scripts and the companion
    bool rain = true;               // the demo map's weather
    bool openingAnimation = true;   // the opening talk plays "Video\opening.ani" before its words
};

// Writes every file of the demo into dir (created when missing); false and a
// message on stderr when a file cannot be written.
bool WriteDemo(const std::string& dir);
bool WriteDemo(const std::string& dir, const DemoOptions& options);

// Demo facts the tests rely on.
constexpr int kDemoHeroGuid = 1;
constexpr int kDemoHeroCellX = 10, kDemoHeroCellY = 10;
constexpr int kDemoZone = 1;   // zone number of the trigger zone
constexpr int kDemoZoneTalk = 2;
constexpr int kDemoZoneCellX = 30, kDemoZoneCellY = 11;   // top-left cell of the zone (2 x 1)
constexpr int kDemoTouchGuid = 102;                       // a role with a touch trigger
// A standing role drawn unscaled (flags 0x9108) from an 8-bit sprite block.
constexpr int kDemoLanternGuid = 104;
constexpr int kDemoLanternSprite = 5;   // all_char sprite and act
constexpr int kDemoLanternCellX = 4, kDemoLanternCellY = 16;

// The lantern's picture: stored 5-5-5 colours, 0x026B where it is clear.
std::vector<uint16_t> DemoLanternImage(int* width, int* height);
constexpr int kDemoTalkGuid = 100;   // a role addressed with confirm (talk 3)
constexpr int kDemoTalkCellX = 16, kDemoTalkCellY = 15;
// Story flags the conversation with that role sets: its first and its second answer.
constexpr int kDemoFlagLovely = 2000;
constexpr int kDemoFlagWhere = 2001;
// Name texts of "namex.dat" used as captions.
constexpr int kDemoNameNarrator = 1, kDemoNameMara = 2, kDemoNameBoy = 3, kDemoNameTeller = 4;
constexpr int kDemoTellerGuid = 103;   // addressed with confirm (talk 5): hands over to a GE scene
constexpr int kDemoTellerTalk = 5;
constexpr int kDemoTaleScene = 2501;   // the GE script scene of talk 5

// The second map behind the house door (map and archive code 2): the door
// zone's talk moves the hero there; its own door leads back before the house.
constexpr int kDemoRoomMap = 2;
constexpr int kDemoRoomWidth = 40, kDemoRoomHeight = 30;
constexpr int kDemoRoomCellX = 19, kDemoRoomCellY = 25;   // where the hero enters
constexpr int kDemoRoomDoorX = 19;                        // the door's left cell on the bottom row
constexpr int kDemoRoomDoorZone = 1, kDemoRoomDoorTalk = 7;
constexpr int kDemoRugZone = 2, kDemoRugTalk = 8, kDemoRugCellY = 15;
constexpr int kDemoBackCellX = 30, kDemoBackCellY = 13;   // before the house, out of the room
constexpr const char* kDemoMusicFile = "room.wav";        // music track 1

class TalkScript;
// The story scripts of "Talk1.dat" by entry, and the writer of it and "namex.dat".
std::map<int, TalkScript> DemoTalkScripts(bool openingAnimation = true);
bool WriteDemoTalks(const std::string& root, bool openingAnimation = true);

// The demo's ground tiles (16 x 16, stored 5-5-5), tile t at 512 t bytes.
std::vector<uint8_t> DemoTileSet();

}   // namespace datakit
