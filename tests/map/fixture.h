// The map scene's test fixtures: a small hand-made grid with role slots, and
// the demo install written by datakit and entered in-process.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "datakit/demo.h"
#include "graphics/PixelFormat.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "graphics/qhv.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/map.h"
#include "map_boxes.h"
#include "platform/display.h"
#include "platform/win.h"
#include "shell/DInput.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "talk/talk.h"
#include "temp_folder.h"

inline void IdleTalk() { std::memset(&TalkContext, 0xFF, sizeof TalkContext); }

// A width x height grid owned by the test, with role slots placed by hand.
struct Grid {
    std::vector<uint32_t> cells;
    std::vector<ActRecord> acts;
    explicit Grid(int w, int h) : cells((size_t)w * h, 0), acts(64)
    {
        std::memset(RoleSlots, 0, sizeof RoleSlots);
        gMap = MapRecord{};
        gMap.width = w;
        gMap.height = h;
        gMap.CellGrid = cells.data();
        RoleCount = 1;
        HeroSlot = 0;
        PlayerGuid = 1;
        ResetSceneRows(h);
        IdleTalk();
        std::memset(ButtonState, 0, sizeof ButtonState);
        HeroMoveX = HeroMoveY = ViewScrollX = ViewScrollY = 0;
        MapZones = nullptr;
        SetMessageBoxHook(RecordMapBox);
        MapBoxes().clear();
    }
    ~Grid()
    {
        FreeSceneRows();
        std::memset(RoleSlots, 0, sizeof RoleSlots);
        gMap = MapRecord{};
        RoleCount = 1;
        HeroSlot = 0;
        SetMessageBoxHook(nullptr);
    }
    uint32_t& At(int x, int y) { return cells[(size_t)y * gMap.width + x]; }
    void Wall(int x, int y) { At(x, y) |= CELL_WALL; }
    // A role at a cell with a footprint of w x h cells; returns its slot.
    int Place(uint16_t guid, int cx, int cy, int w = 1, int h = 1, uint32_t flags = ROLE_ACTIVE, int layer = 0)
    {
        int slot = RoleCount++;
        RoleSlot& s = RoleSlots[slot];
        ActRecord& a = acts[(size_t)slot];
        a = ActRecord{};
        a.whWidth = (uint32_t)w;
        a.whHeight = (uint32_t)h;
        a.dir = 1;
        s.act = &a;
        s.guid = guid;
        s.x = (uint16_t)(cx * 16);
        s.y = (uint16_t)(cy * 16);
        s.flags = flags | (uint32_t)layer;
        SetSlotCellFromPosition(s);
        if ((s.flags & ROLE_ACTIVE) && !(s.flags & ROLE_HIDDEN)) SetFootprint(slot);
        if (guid == PlayerGuid) HeroSlot = slot;
        return slot;
    }
};

// The demo folder, entered in-process with a 640 x 480 frame of our own.
struct DemoGame {
    std::string path;
    std::vector<uint16_t> frame;
    explicit DemoGame(const datakit::DemoOptions& options = {}) : frame(640 * 480, 0)
    {
        path = MakeTempDir("mapscene-");
        EXPECT_TRUE(datakit::WriteDemo(path, options));
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", path.c_str());
        SetSpriteFolder(path.c_str());
        SetActFolder(InstallRoot);
        SetMessageBoxHook(RecordMapBox);
        MapBoxes().clear();
        DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_565);
        OpenSpritePacks();
        SetDefaultKeys();
        OpenDataBases();
    }
    // A new game on the start map; the opening talk is taken as ended.
    bool Start()
    {
        MapBoxes().clear();
        int ok = StartGameData(1);
        IdleTalk();
        return ok == 1 && HeroSlot > 0;
    }
    ~DemoGame()
    {
        ResetMapData();
        FreeRoleSlots();
        FreeSceneRows();
        FreeMapBackdrops();
        CloseDataBases();
        CloseActPacks();
        FlushSpriteCache();
        CloseSpritePacks();
        SetMessageBoxHook(nullptr);
        InstallRoot[0] = 0;
        FramePixels = nullptr;
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    const RoleSlot& Hero() const { return RoleSlots[HeroSlot]; }
};

// The slot of the role with this guid, or -1.
inline int SlotOf(uint16_t guid)
{
    int slot = -1;
    return FindRoleSlot(guid, &slot) ? slot : -1;
}

// Any cell of the role's footprint on a wall.
inline bool OnWall(const RoleSlot& s)
{
    int cx = s.x >> 4, cy = s.y >> 4;
    for (int j = 0; j < FootprintHeight(s); ++j)
        for (int i = 0; i < FootprintWidth(s); ++i)
            if (gMap.CellGrid[(size_t)(cy + j) * gMap.width + cx + i] & CELL_WALL) return true;
    return false;
}

// FNV-1a over a frame's pixels, for golden frames.
inline uint64_t HashFrame(const std::vector<uint16_t>& px)
{
    uint64_t h = 1469598103934665603ull;
    for (uint16_t v : px) {
        h ^= v;
        h *= 1099511628211ull;
    }
    return h;
}

// A 640 x 480 frame as /tmp/<name>.png, to look at when a golden fails; its path.
inline std::string WritePng(const std::vector<uint16_t>& px, const std::string& name)
{
    Surface* s = Surface::Create(640, 480, SurfaceFormat{});
    if (!s) return "";
    std::memcpy(s->Pixels(), px.data(), px.size() * 2);
    std::string path = "/tmp/" + name + ".png";
    WriteSurfacePng(s, path.c_str());
    s->Release();
    return path;
}

// Holds a key (a DIK scan code) for the following polls.
inline void HoldKey(int code, bool down)
{
    if (code > 0 && code < 256) DInput.KeyState[code] = down ? 0x80 : 0;
}
