// Full-screen frame animations ("Video\" files): LZO-packed pixel segments
// shown over a black letterbox, played inside the map frame by RenderScene.
#pragma once
#include <cstdint>

// Options of AniOpen.
constexpr uint32_t ANI_FADE_OUT = 0x01;   // darken the last frame at the end instead of closing bars
constexpr uint32_t ANI_NO_BARS = 0x02;    // start without the opening bars
constexpr uint32_t ANI_PAUSE = 0x10;      // hold the current frame

constexpr uint32_t kAniBufferBytes = 640000;
constexpr int kAniHeaderBytes = 36;
constexpr int kAniOpeningStart = -13;
constexpr int kAniClosing = 10000;

// One frame reached in the file: where its record lies and the trailer words
// that lead to the next one.
struct AniNode {
    uint32_t offset;     // record position less 12
    uint32_t size;       // record size
    uint32_t segments;   // segment count
    uint32_t trailerUnused;
    uint32_t nextSize;
    uint32_t nextSegments;
    int32_t frame;
    AniNode* next;
};

// The player's state; one animation at a time.
extern uint16_t AniActive;       // the header's active word; 0 = closed
extern int AniHeight;            // H, rows of the frame area
extern uint32_t AniFrameCount;   // N
extern int AniBitsPerPixel;
extern int AniPaletteCount;   // P
extern int AniCounter;        // -13..0 opening, 1..9,999 the frame, 10,000 and above closing
extern uint32_t AniOptions;
extern int AniSavedScreen;
extern AniNode* AniCurrent;
extern uint8_t* AniFrameBuffer;
extern uint32_t AniFrameBytes;   // unpacked bytes of the current frame

// Opens "Video\" + name under the install folder and starts it (MainFlags bit 0x02).
// 1 when it plays, 0 when the file cannot be played (the player stays closed).
int AniOpen(const char* name, uint32_t options);
// Loads frame AniCounter into the frame buffer: 0 loaded, 1 past the last frame.
int SeekAniFrame();
// One frame of the player; 1 in the frame it ends (everything released), else 0.
int AniFrameStep();
void DrawAniFrame();
// Releases everything of the player and clears MainFlags bit 0x02.
void AniClose();
