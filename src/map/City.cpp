// Entering a map, the camera, the map music and the state of a new game.
#include "map/City.h"
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include "audio/audio.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/PixelFormat.h"
#include "graphics/Water.h"
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "map/KeyCole.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/Weather.h"
#include "platform/win.h"
#include "shell/DDraw.h"
#include "shell/File.h"
#include "shell/Random.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/talk.h"

// Nonzero makes PlayMapMusic return at once, so a map change keeps the current tracks and music
// state.
int SuppressMapMusic = 0;
ActRecord* CursorAct = nullptr;

ViewRectangle ViewRect = {0, 0, 640, 480};
MapMusicStateRecord MapMusicState = {};
int EventMusicRestored = 0;
uint32_t MusicFlagWord = 0;
int CurrentMap = 0;

int MapWalkStep = 4;
int TileAnimPeriod = 1;
int MapBattleGroup = 0;
uint16_t MapExtraFlags = 0;
int MapTint[3] = {};
int MapCellCount = 0;
int MapKindWord = 1;
int AmbientVariantBase = 96, AmbientVariantCount = 4;
int32_t MapBounds[4] = {};
uint16_t* MapPalette = nullptr;
int EncounterSteps = 0;

// -1 marks an empty entry. LoadCity refills entry 0 with the hero's slot once his record is
// placed.
int CompanyList[kCompanySize] = {-1, -1, -1, -1, -1, -1, -1, -1};
int CompanyCount = 0;
int32_t HeroTrailX[kTrailLength], HeroTrailY[kTrailLength], HeroTrailFacing[kTrailLength];
ChimneyRecord Chimneys[kChimneys] = {};
int ChimneyCount = 0;
AmbientCreature AmbientCreatures[kAmbientCreatures] = {};
uint8_t AmbientPositions[64];

ActRecord AttachedActs[kAttachedActs];
OverlayActSlot OverlayActs[kOverlayActs];
ActRecord MouseActs[3];
ActRecord SceneCursorAct;
ActRecord DialogFrameActs[8];
ActRecord WeatherActs[5];
ActRecord LoadingAct;

uint8_t PartyRecords[4][60];
int64_t PlayClockStart = 0;
uint32_t PlaySeconds = 0;
int32_t SavePosition[4] = {-1, -1, 0, 0};
uint8_t StoryBlocks[384] = {};

PathWalk PathWalks[kPathWalks];
PathWalk CompanyWalks[kCompanyWalks];

namespace {

// Story flags read or written here.
constexpr int FLAG_AMBIENT = 5;
constexpr int FLAG_DARK_6 = 6;
constexpr int FLAG_7 = 7;
constexpr int FLAG_8 = 8;
constexpr int FLAG_BLACK = 15;
constexpr int FLAG_LIGHT = 19;
constexpr int FLAG_22 = 22;
constexpr int FLAG_FIRST_VISIT = 25;
constexpr int FLAG_VISITED_BASE = 12000;
// Valid flag numbers are 0 to 16383; SetFlagChecked and the first-visit loop of LoadCity test
// against this limit.
constexpr int kStoryFlagCount = 16384;

// Maps a 4-bit index to a signed tint: 0 to 8 stand for themselves and 9 to 15 count up from -7 to
// -1. Index 8 gives +8, so this is not plain two's complement.
constexpr int kTintTable[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -7, -6, -5, -4, -3, -2, -1};

// Ignores numbers outside the flag range, so callers can pass a sum such as base plus map number
// without testing it first.
void SetFlagChecked(int n)
{
    if (n >= 0 && n < kStoryFlagCount) SetFlag(n);
}

// Wipes the record and points it at one act, picture set and direction without loading anything.
// The old contents are overwritten, not released, so whatever a record still owns must be freed
// before this call.
void PrepareAct(ActRecord* record, int act, int qq, int dir)
{
    std::memset(record, 0, sizeof *record);
    ResetActRecord(record);
    record->act = (uint32_t)act;
    record->qq = qq;
    record->dir = dir;
    // Forces the first step to load the set.
    record->lastQq = -1;
    record->lastDir = -1;
}

// Runs the window procedure's WM_DESTROY handling before it returns, as SendMessage is
// synchronous. The callers in LoadCity still have to return themselves afterwards.
void Destroy()
{
    if (MainWindow) SendMessage(MainWindow, WM_DESTROY, 0, 0);
}

void DrawLoadingPicture()
{
    if (!BackSurface) return;
    uint16_t* pixels = LockSurface(BackSurface);
    if (!pixels) return;
    FramePixels = pixels;
    UnlockSurface(BackSurface, pixels);
    PrepareAct(&LoadingAct, 9002, 79, 0);
    DrawActData(&LoadingAct, 120, 202);
}

// Empties both walk tables. LoadCity calls it right after FreeRoleSlots, so no path of the old map
// is left to act on the slots filled next.
void ClearWalkRecords()
{
    for (auto& w : PathWalks) ClearWalkPath(&w);
    for (auto& w : CompanyWalks) ClearWalkPath(&w);
}

// Places the role of one record into slot `slot`; the record's own fields say how.
void PlaceRole(int slot, const uint8_t* rec)
{
    RoleSlot& s = RoleSlots[slot];
    // Overwrites the slot without freeing its act record; LoadCity has released all slots through
    // FreeRoleSlots before it places roles.
    std::memset(&s, 0, sizeof s);
    ActRecord* act = (ActRecord*)MEM_ALLOC_ZERO(sizeof(ActRecord));
    // If the allocation fails the role is still placed, with a null act.
    if (act)
        PrepareAct(act, RoleRecordWord(rec, ROLE_ACT), (int16_t)RoleRecordWord(rec, ROLE_QQ),
                   (int16_t)RoleRecordWord(rec, ROLE_DIR));
    s.act = act;
    // Records hold cells while slots hold pixels, 16 to a cell: cell 25 becomes pixel 400. The
    // slot field is 16 bits wide, so cells up to 4095 fit.
    s.x = (uint16_t)(RoleRecordWord(rec, ROLE_CELL_X) * 16);
    s.y = (uint16_t)(RoleRecordWord(rec, ROLE_CELL_Y) * 16);
    s.guid = RoleRecordWord(rec, ROLE_GUID);
    s.talkNumber = RoleRecordWord(rec, ROLE_TALK);
    s.pathNumber = RoleRecordWord(rec, ROLE_PATH);
    s.pathPosition = RoleRecordWord(rec, ROLE_PATH_POS);
    s.flags = RoleRecordWord(rec, ROLE_FLAGS);
    s.respawnWait = (int16_t)RoleRecordRespawnWait(rec);
    s.respawnCounter = RoleRecordRespawnCounter(rec);
    // Only a role with a respawn wait has its active bit decided here: bit 0x80 of the counter
    // switches it off, otherwise it is switched on. With a wait of 0 the bit stays as the record
    // has it.
    if (s.respawnWait != 0) {
        if (s.respawnCounter & 0x80) s.flags &= ~ROLE_ACTIVE;
        else s.flags |= ROLE_ACTIVE;
    }
    // Both calls receive only the slot number or its flags, so they come after the slot's fields
    // are filled in.
    LoadRoleSound(slot);
    InsertSceneObject(slot, (int)(s.flags & ROLE_LAYER_MASK));
}

}   // namespace

// Only the low four bits count, so callers may pass a shifted word without masking it.
int TintValue(int index) { return kTintTable[index & 15]; }

// ---- Camera -------------------------------------------------------------------------

namespace {
// Derives right and bottom from left and top, then pushes the view back when it passes the far map
// edge. On a map 100 cells wide (1600 pixels), left 1200 would give right 1840, so left becomes
// 960 and right 1600. The callers have already kept left and top from going below 0.
void ClampView(ViewRectangle* r)
{
    int mapW = gMap.width * 16, mapH = gMap.height * 16;
    r->right = r->left + 640;
    if (r->right >= mapW) {
        r->left = (gMap.width - 40) * 16;
        r->right = mapW;
    }
    r->bottom = r->top + 480;
    if (r->bottom >= mapH) {
        r->top = mapH - 480;
        r->bottom = mapH;
    }
}
}   // namespace

void CenterCamera()
{
    int hx = 0, hy = 0;
    // Slot 0 means there is no hero; the view then starts from the map's top left corner.
    if (HeroSlot > 0 && HeroSlot < kRoleSlotCount) {
        hx = RoleSlots[HeroSlot].x;
        hy = RoleSlots[HeroSlot].y;
    }
    // The hero's x lies 304 pixels from the left edge, one cell less than the half width
    // GetViewRectAt uses. A hero at (1000, 500) gives left 696 and top 260, before clamping.
    ViewRect.left = hx < 304 ? 0 : hx - 304;
    ViewRect.top = hy - 240 < 0 ? 0 : hy - 240;
    ClampView(&ViewRect);
}

// Computes the view around a point into the caller's rectangle and leaves ViewRect untouched. A
// null rectangle is ignored.
void GetViewRectAt(int x, int y, ViewRectangle* rect)
{
    if (!rect) return;
    rect->left = x - 320 < 0 ? 0 : x - 320;
    rect->top = y - 240 < 0 ? 0 : y - 240;
    ClampView(rect);
}

// ---- Music ------------------------------------------------------------------------------

void PlayMapMusic(int map)
{
    // Either switch leaves the tracks, the remembered state and the music flags as they are.
    if (EventMusicRestored || SuppressMapMusic) return;
    MapMusicEntry e;
    if (!FindMapMusic(map, &e)) {
        // Zeroing the remembered tracks makes the next map with real tracks count as a change,
        // even if it names the ones played before. Nothing is stopped here.
        MapMusicState.track1 = MapMusicState.track2 = 0;
        MusicFlagWord &= ~0xC0000u;
        return;
    }
    // Two maps with the same pair of tracks share the music without a restart. The loop value is
    // not compared, so a difference in loop alone changes nothing.
    if (e.track1 == MapMusicState.track1 && e.track2 == MapMusicState.track2) return;
    MapMusicState.loop = e.loop;
    MapMusicState.track1 = e.track1;
    MapMusicState.track2 = e.track2;
    uint16_t tracks[2] = {e.track1, e.track2};
    for (int slot = 0; slot < 2; ++slot) {
        char name[PATH_CAPACITY + 300];
        std::snprintf(name, sizeof name, "%smusic\\%s", InstallRoot, GetMusicName(tracks[slot]));
        MusicManager::SetTrack(name, tracks[slot], slot, 1);
    }
    MusicFlagWord = 0;
    // In mode 2 the new tracks are only set in their slots and no mode change is requested.
    if (MusicManager::CurrentMode() != 2) MusicManager::RequestMode(1, e.loop & 3, 15);
}

// ---- Entering a map ---------------------------------------------------------------------

int LoadCity(int map, int x, int y, int act, int qq, int dir, int flags)
{
    // 1. Loading runs unpaced, behind the loading picture.
    ClearFrameInterval();
    DrawLoadingPicture();

    // 2. The scene state of the previous map.
    SceneFlags = 0;
    // Flags 5, 6, 7, 8 and 22 are cleared even if the map turns out to be missing from the table;
    // step 3 sets them again from the entry. Flags 15 and 19 are only written there.
    ClearFlag(FLAG_AMBIENT);
    ClearFlag(FLAG_DARK_6);
    std::memset(AmbientPositions, 15, sizeof AmbientPositions);
    PrepareAct(&WeatherActs[0], 9003, 96, 0);
    ClearFlag(FLAG_7);
    ClearFlag(FLAG_8);
    ResetScreenEffects();
    ClearFlag(FLAG_22);
    CloseActPacks();
    FlushSpriteCache();
    StopAllEffects();

    // 3. The map table.
    MapEntry entry;
    // The result is kept and acted on in step 5, so the music and first-visit steps also run for
    // an unknown map. The entry's fields are used only when it was found.
    int found = FindMapEntry(map, &entry);
    if (found) {
        gMapState.style = entry.flags & 0xF;
        int step = entry.word6 & 0xF;
        // Only divisors of the 16-pixel cell are accepted, so a walk always ends exactly on a cell
        // border. Any other value, such as 3 or 0, becomes 4.
        MapWalkStep = (step == 1 || step == 2 || step == 4 || step == 8 || step == 16) ? step : 4;
        // Raised to at least 1, the smallest number of frames a tile picture may last.
        TileAnimPeriod = entry.animPeriod < 1 ? 1 : entry.animPeriod;
        MapBattleGroup = entry.battleGroup;
        MapExtraFlags = entry.extra;
        MapKindWord = (entry.flags & 0x10) ? 0 : 1;
        PutFlag(FLAG_BLACK, (entry.flags & 0x8000) ? 1 : 0);
        AmbientVariantBase = 96;
        AmbientVariantCount = 4;
        PutFlag(FLAG_AMBIENT, (entry.flags & 0x4000) ? 1 : 0);
        // Bit 0x2000 switches the creatures on by itself, whatever bit 0x4000 says, and picks the
        // set of 8 variants from 64 instead of the 4 from 96.
        if (entry.flags & 0x2000) {
            SetFlag(FLAG_AMBIENT);
            AmbientVariantBase = 64;
            AmbientVariantCount = 8;
        }
        PutFlag(FLAG_DARK_6, (entry.flags & 0x1000) ? 1 : 0);
        PutFlag(FLAG_7, (entry.flags & 0x800) ? 1 : 0);
        PutFlag(FLAG_8, (entry.flags & 0x400) ? 1 : 0);
        PutFlag(FLAG_LIGHT, (entry.flags & 0x200) ? 1 : 0);
        PutFlag(FLAG_22, (entry.flags & 0x100) ? 1 : 0);
        // The upper three hex digits of word6 are the tints and the lowest is the walk step.
        // 0xF104 gives tints -1, 1 and 0 and a step of 4.
        MapTint[0] = TintValue(entry.word6 >> 12);
        MapTint[1] = TintValue(entry.word6 >> 8);
        MapTint[2] = TintValue(entry.word6 >> 4);
        int groups = BattleGroups ? BattleGroups[0] : 0;
        // The first element of BattleGroups is the highest group number allowed. If it holds 12,
        // group 12 is kept, while 13 is reported and replaced by 1.
        if (MapBattleGroup > groups) {
            ErrorBox("載入地圖", "錯誤的戰鬥機率組[%d]", MapBattleGroup);
            MapBattleGroup = 1;
        }
    }

    // 4. Music and the first-visit flags.
    PlayMapMusic(map);
    // Ends up set only when at least one of this map's visit flags was still clear, so talks can
    // tell a first entry from a later one.
    ClearFlag(FLAG_FIRST_VISIT);
    // A map may have several first-visit records; each fires once.
    for (int n = 0;; ++n) {
        int visit = FirstVisitFlag(map, n);
        if (visit < 0) break;
        // A number beyond the flag range is skipped without ending the loop; only a negative
        // result ends the list.
        if (visit < kStoryFlagCount && !CheckFlag(visit)) {
            SetFlag(visit);
            SetFlag(FLAG_FIRST_VISIT);
        }
    }

    // 5. A map that is not in the table ends the game.
    if (!found) {
        ErrorBox("遊戲初始", "找不到設定的起始地圖碼 (%d)", map);
        Destroy();
        return 0;
    }

    // 6.
    TileAnimStep = 1;
    CurrentMap = map;
    // Flag 12000 + map records the visit. Map 4383 uses the last flag, 16383; from 4384 on nothing
    // is recorded.
    SetFlagChecked(FLAG_VISITED_BASE + map);
    // Has to run before step 7, which frees the role slots of the map being left.
    if (flags & 1) WriteBackRoles(x, y);

    // 7. Drop the previous map.
    EncounterSteps = 0;
    FreeEncounterZones(&EncounterAreas);
    FreeActOverlays();
    FreeRegionEffects();
    FreeTopObjects();
    FreeRoleHeads();
    PopPortrait();
    FreeChoiceZones();
    FreeDialogList();
    FreeWeatherParticles();
    for (auto& c : Chimneys) c = ChimneyRecord{};
    ChimneyCount = 0;
    if (RippleHead) ClearRipples(RippleHead);
    std::memset(ButtonState, 0, sizeof ButtonState);
    // A walk of the map being left must not carry the hero on the new one.
    HeroMoveX = HeroMoveY = ViewScrollX = ViewScrollY = 0;
    FreeRoleSlots();
    ClearWalkRecords();
    for (int& c : CompanyList) c = -1;
    CompanyCount = 0;
    FreeMapBackdrops();
    // Slot 0 stays unused because HeroSlot 0 means no hero, so placing starts at slot 1.
    RoleCount = 1;
    MEM_FREE(MapPalette);
    // Only step 9 sets the pointer again, and only for an 8-bit tile set. Null therefore also
    // tells that the map has no palette.
    MapPalette = nullptr;

    // 8.
    if (!LoadMap3(entry.code)) {
        ErrorBox("載入地圖", "過程發生錯誤");
        Destroy();
        return 0;
    }

    // 9.
    if (!gMap.Pixel) {
        DebugLog("LoadCity ,gMap.Pixel==NULL");
    } else if (gMapState.bpp == 8 && MapTileLimit() > 0) {
        // 512 bytes are 256 colours of 16 bits, taken from the start of the pixel data. The copy
        // is converted to the display format, and gMap.Pixel keeps its own values.
        MapPalette = (uint16_t*)MEM_ALLOC(512);
        if (MapPalette) {
            std::memcpy(MapPalette, gMap.Pixel, 512);
            ConvertPixels(MapPalette, 256);
        }
    }

    // 10.
    TileAnimCounter = 1;
    gMapState.frame = 0;
    TileOffset = 0;
    MapCellCount = gMap.width * gMap.height;

    // 11.
    if (!GetMapName(CurrentMap, gMapState.name, sizeof gMapState.name)) {
        ErrorBox("讀取地圖名稱", "MapName.txt中找不到地圖[%d]名稱", entry.code);
        std::snprintf(gMapState.name, sizeof gMapState.name, "%s", "不知道");
    }

    // 12.
    UpdateRespawns();

    // 13. Ambient creatures.
    if (CheckFlag(FLAG_AMBIENT)) {
        for (auto& c : AmbientCreatures) {
            c.speed = RandomWordBelow(3) + 1;
            c.qq = RandomWordBelow(AmbientVariantCount) + AmbientVariantBase;
            c.brightness = 0;
            c.x = RandomWordBelow(gMap.width * 16);
            c.y = RandomWordBelow(gMap.height * 16);
            c.dx = RandomWordBelow(2) - 2;
            c.dy = RandomWordBelow(2) - 2;
        }
    }

    // 14.
    MapBounds[0] = 0;
    MapBounds[1] = 0;
    MapBounds[2] = gMap.width * 16;
    MapBounds[3] = gMap.height * 16;
    BuildEncounterZones(&EncounterAreas);

    // 15. The roles of the table.
    // A hero cell outside the map (a damaged start record or talk) is pulled to
    // the nearest cell inside: an unplaced hero would leave its slot to the next
    // role, and the player would steer that one.
    if (x < 0 || y < 0 || x >= gMap.width || y >= gMap.height) {
        DebugLog("LoadCity ,hero cell (%d,%d) outside map %d", x, y, map);
        if (x >= gMap.width) x = gMap.width - 1;
        if (y >= gMap.height) y = gMap.height - 1;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
    }
    // No hero until its record is placed: a stale slot would be another role.
    HeroSlot = 0;
    // Entry 0 is counted in advance for the hero; its slot number is filled in when his record
    // comes up in the loop.
    CompanyCount = 1;
    int placed = 0;
    int records = RoleRecordCount();
    for (int i = 0; i < records; ++i) {
        uint8_t* rec = RoleRecordAt(i);
        if (!rec) break;
        uint16_t guid = RoleRecordWord(rec, ROLE_GUID);
        // Roles with these three guids are moved to whichever map is entered, so they pass the map
        // test below.
        if (guid == 0 || guid == 10000 || guid == 10001) SetRoleRecordWord(rec, ROLE_MAP, (uint16_t)map);
        // RoleCount stays at 1 during the loop, and only placed roles raise the count. Skipped
        // records leave no gap: the third role placed gets slot 3, however many records were
        // passed over.
        int slot = RoleCount + placed;
        bool hero = guid == (uint16_t)PlayerGuid;
        // The arguments of LoadCity are written into the hero's record first, so the map test and
        // PlaceRole treat him like any other role.
        if (hero) {
            SetRoleRecordWord(rec, ROLE_MAP, (uint16_t)map);
            SetRoleRecordWord(rec, ROLE_ACT, (uint16_t)act);
            SetRoleRecordWord(rec, ROLE_QQ, (uint16_t)qq);
            SetRoleRecordWord(rec, ROLE_DIR, (uint16_t)dir);
            SetRoleRecordWord(rec, ROLE_CELL_X, (uint16_t)x);
            SetRoleRecordWord(rec, ROLE_CELL_Y, (uint16_t)y);
            SetRoleRecordWord(rec, ROLE_TALK, 0);
            SetRoleRecordWord(rec, ROLE_PATH, 0);
            SetRoleRecordWord(rec, ROLE_PATH_POS, 0);
            SetRoleRecordWord(rec, ROLE_FLAGS, 0xD100);
            // The whole trail starts on the entry cell, so nothing that reads it meets positions
            // from the previous map.
            for (int t = 0; t < kTrailLength; ++t) {
                HeroTrailX[t] = 16 * x;
                HeroTrailY[t] = 16 * y;
                HeroTrailFacing[t] = dir;
            }
        }
        if (RoleRecordWord(rec, ROLE_MAP) != (uint16_t)map) continue;
        int cx = RoleRecordWord(rec, ROLE_CELL_X), cy = RoleRecordWord(rec, ROLE_CELL_Y);
        // A role outside the map is skipped this time, but its record is moved to the last cell,
        // so it passes this test when the map is entered again.
        if (cx >= gMap.width || cy >= gMap.height) {
            SetRoleRecordWord(rec, ROLE_CELL_X, (uint16_t)(gMap.width > 0 ? gMap.width - 1 : 0));
            SetRoleRecordWord(rec, ROLE_CELL_Y, (uint16_t)(gMap.height > 0 ? gMap.height - 1 : 0));
            continue;
        }
        // The table holds 4,095 usable slots; further roles are not placed.
        if (slot >= kRoleSlotCount) continue;
        PlaceRole(slot, rec);
        ++placed;
        if (hero) {
            HeroSlot = slot;
            CompanyList[0] = HeroSlot;
        }
        RoleSlot& s = RoleSlots[slot];
        // Followers start a scripted walk and become active even if PlaceRole had just switched
        // them off. Map 22 and maps with extra bit 0x8000 are exempt.
        if ((s.flags & ROLE_FOLLOWER) && !hero && map != 22 && !(MapExtraFlags & 0x8000)) {
            BeginScriptedWalk(slot);
            s.flags |= ROLE_ACTIVE;
        }
        // The chimney takes the role's pixel position at this moment. Beyond four, the role itself
        // is still placed and only its chimney entry is dropped.
        if (s.flags & ROLE_CHIMNEY) {
            if (ChimneyCount < kChimneys) {
                ChimneyRecord& c = Chimneys[ChimneyCount++];
                c = ChimneyRecord{};
                c.guid = s.guid;
                c.x = s.x;
                c.y = s.y;
            } else {
                ErrorBox("讀取路人", "地圖(%d)定義煙囪物件數量超過四個", map);
            }
        }
    }

    // 16.
    RoleCount += placed;
    // Runs as a second pass, so every role is in its slot and RoleCount is final before the first
    // one is initialised.
    for (int i = 1; i < RoleCount && i < kRoleSlotCount; ++i) newRoleInit(i);
    // Needs HeroSlot and the new map's size, so it comes after the roles.
    CenterCamera();
    // Restores the frame pacing that was switched off at the start of loading.
    SetFrameInterval(35);
    return 1;
}

// ---- New game -----------------------------------------------------------------------------

namespace {
// Steps the record once straight away, so an act that cannot be loaded is reported during Init
// under its caption. Records set up with PrepareAct alone load at their own first step.
void StepFixedAct(ActRecord* record, int act, int qq, const char* caption)
{
    PrepareAct(record, act, qq, 0);
    if (!StepAct(record)) ErrorBox(caption, ACT_ERROR_TEXT, 0, (int)record->act, record->qq, record->dir);
}
}   // namespace

void Init()
{
    // 1.
    for (auto& o : OverlayActs) std::memset(&o, 0, sizeof o);
    SelectActLoader(1);

    // 2.
    std::memset(StoryFlags, 0, sizeof StoryFlags);
    for (int f : {1, 3, 4, 30, 70, 82}) SetFlag(f);

    // 3.
    TalkVars[0] = 100;
    // Both alarms start with a countdown of -1 and no talk.
    StoryAlarm[0].countdown = -1;
    StoryAlarm[0].talkNumber = 0;
    StoryAlarm[1].countdown = -1;
    StoryAlarm[1].talkNumber = 0;
    SavePosition[0] = SavePosition[1] = -1;
    SavePosition[2] = SavePosition[3] = 0;
    FreeSceneRows();

    // 4.
    MapMusicState = MapMusicStateRecord{};
    MusicFlagWord = 0;
    MusicManager::RequestMode(1, 1, 10);

    // 5.
    FreeDialogList();

    // 6.
    SetMoveStep(16);

    // 7. Mouse cursors.
    StepFixedAct(&MouseActs[0], 9001, 0, "Act Err(Misc:Init:Mouse:Norm)");
    StepFixedAct(&MouseActs[1], 9105, 0, "Act Err(Misc:Init:Mouse:Btn)");
    StepFixedAct(&MouseActs[2], 9105, 0, "Act Err(Misc:Init:Mouse:nPage)");
    CursorAct = &MouseActs[0];

    // 8. The icon acts path scripts and talks hang over roles.
    for (int i = 0; i < kAttachedActs; ++i) {
        std::memset(&AttachedActs[i], 0, sizeof AttachedActs[i]);
        ResetActRecord(&AttachedActs[i]);
        if (i < 13) PrepareAct(&AttachedActs[i], 9006, 20 + i, 0);
    }

    // 9. Further fixed act records of the scene.
    PrepareAct(&SceneCursorAct, 9001, 8, 0);
    const int frames[8] = {9005, 9007, 9011, 9009, 9015, 9015, 9015, 9015};
    for (int i = 0; i < 8; ++i) PrepareAct(&DialogFrameActs[i], frames[i], 0, 0);
    PrepareAct(&WeatherActs[0], 9003, 96, 0);
    for (int i = 1; i < 5; ++i) PrepareAct(&WeatherActs[i], 9003, 0, 0);
    std::memset(AmbientPositions, 15, sizeof AmbientPositions);
    std::memset(&LoadingAct, 0, sizeof LoadingAct);
    ResetActRecord(&LoadingAct);

    // 10.
    BuildBattleGroups();
    // Each record is cleared before its template is copied, so bytes the template does not fill
    // are zero.
    for (int i = 0; i < 4; ++i) {
        std::memset(PartyRecords[i], 0, sizeof PartyRecords[i]);
        CopyPartyTemplate(i, PartyRecords[i]);
    }
    std::memset(StoryBlocks, 0, sizeof StoryBlocks);

    // 11. A new game counts its play time from zero.
    PlaySeconds = 0;
    PlayClockStart = PlayClockNow();
}

// Prepares a new game and enters its first map only when start is 1; with any other value the
// state is set up and no map is loaded.
int StartGameData(int start)
{
    LoadRoleDataBlock();
    Init();
    // The map reset clears the slots; their act records are freed first.
    FreeRoleSlots();
    ResetMapData();
    StartRecord s{};
    ReadStartRecord(&s);
    TalkContext.guid = s.heroGuid;
    // Must be set before LoadCity, which finds the hero's record by comparing guids with
    // PlayerGuid.
    PlayerGuid = s.heroGuid;
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    TalkContext.flags = 0;
    TalkContext.talkNumber = s.openingTalk;
    MapMusicState = MapMusicStateRecord{};
    MusicFlagWord = 0;
    if (start == 1) LoadCity(s.map, s.cellX, s.cellY, s.act, s.qq, s.dir, 0);
    return 1;
}

// Releases the lists that hang over a map, as step 7 of LoadCity does, but leaves the roles,
// walks, chimneys and the map itself in place.
void ResetMapLists()
{
    FreeRegionEffects();
    FreeTopObjects();
    FreeRoleHeads();
    PopPortrait();
    FreeDialogList();
    FreeActOverlays();
    FreeWeatherParticles();
}
