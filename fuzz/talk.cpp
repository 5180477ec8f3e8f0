// Story scripts: the input is a whole "Talk1.dat"; talk 1 runs for a bounded
// number of frames, by a role-less trigger and by a role on a small map.
#include <cstring>

#include "datakit/demo.h"
#include "datakit/talk.h"
#include "fuzz_common.h"
#include "graphics/myact.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "talk/Dialog.h"
#include "talk/talk.h"

// Runs the talk interpreter on arbitrary script bytes. FuzzSeeds supplies well-formed scripts that
// reach many commands. Each input is written as Talk1.dat under the scratch folder that
// InstallRoot names, then a 32 by 32 map, two roles and zeroed story variables are set up. Run
// steps the talk twice, first under guid 0xFFFD, which no placed role has, then under guid 50, the
// role in slot 2. At the end the file handle, role slots and map are cleared for the next input.
static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds{datakit::TalkFileBytes(datakit::DemoTalkScripts())};
    datakit::TalkScript s;
    s.op(1024).op(29).w(3).w(5).op(30).w(3).w(1).op(1025);
    s.op(7).op(8).w(20).op(108).w(100).w(100).box(3, 0xFFFD, "Form one%N%BA.%N%BB.", 9007, {40, 50, 10, 4});
    s.op(14).w(0xFFFD).op(41).target("a").target("b");
    s.label("a").op(23).w(5).w(6).w(0xFF00).target("b").op(87).target("b").target("a").l(0xFF00FF00);
    s.label("b").op(203).w(1).w(1).target("a").l(0xFF00FF00).op(67).w(40).op(142).w(0).w(1).w(1);
    s.op(20).w(1).w(50).w(3).w(3).op(161).w(1).end();
    seeds.push_back(datakit::TalkFileBytes({{1, s}}));
    // Role commands and talk walks.
    datakit::TalkScript r;
    r.op(10).w(50).w(8).op(11).w(50).w(2).op(45).w(50).w(0).op(76).w(50).w(0xFFF1).op(102).w(50).w(1);
    r.op(12).w(50).w(9).w(4).label("w").op(13).w(50).op(20).w(2).w(50).w(0xFFFF).w(7).w(0xFFF1).w(5).w(5);
    r.op(116).w(1).w(50).w(3).w(3).op(109).w(1).w(50).op(232).w(50).w(1).w(1).op(18).w(50).op(19);
    r.op(28).w(50).w(1).op(38).w(50).op(39).w(50).op(62).w(50).w(0xFFFF).w(0).w(3).w(3).w(0).w(0).w(1);
    r.op(177).op(206).w(50).op(71).w(50).w(3).op(75).w(0xFFF1).end();
    seeds.push_back(datakit::TalkFileBytes({{1, r}}));
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

static int QuietBox(const char*, const char*, UINT) { return IDOK; }

namespace {

uint32_t Cells[32 * 32];
ActRecord Acts[3];

// Acts has three entries, so slot must be 0 to 2, and the cell must lie inside the 32 by 32 grid.
// Position and cell pointer have to agree: cell (4, 4) gives x = y = 64 and Cells[132].
void PlaceRole(int slot, uint16_t guid, int cx, int cy)
{
    RoleSlot& s = RoleSlots[slot];
    std::memset(&s, 0, sizeof s);
    Acts[slot] = ActRecord{};
    Acts[slot].savedQq = Acts[slot].savedDir = -1;
    s.act = &Acts[slot];
    s.guid = guid;
    s.x = (uint16_t)(cx * 16);
    s.y = (uint16_t)(cy * 16);
    s.flags = 0x8000 | ROLE_FACES_HERO;
    s.cell = &Cells[cy * 32 + cx];
}

void Run(uint16_t guid)
{
    // Fields not set below hold all one bits instead of what the previous run left in them.
    std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    TalkContext.guid = guid;
    TalkContext.talkNumber = 1;
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    TalkContext.flags = 0;
    TalkContext.x = 32;
    TalkContext.y = 48;
    // The frame limit stops scripts that loop or wait for ever; a guid of 0xFFFF marks a talk that
    // has ended by itself.
    for (int frame = 0; frame < 64 && TalkContext.guid != 0xFFFF; ++frame) {
        FrameTime += 35;
        // Cycles through 0 to 3, so a script waiting on a choice meets different answers.
        ChoiceNumber = frame & 3;
        TalkStep(&TalkContext);
        if (TalkWindowBytes > kTalkWindowSize) __builtin_trap();
    }
    // A talk cut off by the frame limit is still open here and must be ended before the next run
    // reuses the context.
    EndTalk(&TalkContext);
    FreeDialogList();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    static bool ready = [&] {
        SetMessageBoxHook(QuietBox);
        // Allocated once and kept for the whole process, as the initialiser of a static runs a
        // single time.
        TalkWindow = (uint8_t*)MemAlloc((int32_t)kTalkWindowSize, 0, __FILE__, __LINE__);
        return TalkWindow != nullptr;
    }();
    if (!ready) __builtin_trap();
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    if (!fuzz::PutFile(dir + "Talk1.dat", data, size)) return 0;

    gMap = MapRecord{};
    gMap.width = gMap.height = 32;
    gMap.CellGrid = Cells;
    PlaceRole(1, 1, 2, 2);
    PlaceRole(2, 50, 4, 4);
    RoleCount = 3;
    HeroSlot = 1;
    PlayerGuid = 1;
    // Variables and flags set by one input would otherwise steer the next, and a failure could not
    // be repeated from its input alone.
    std::memset(TalkVars, 0, sizeof TalkVars);
    std::memset(StoryFlags, 0, sizeof StoryFlags);
    TalkState = 0;
    ResetNextBoxOptions();

    Run(0xFFFD);
    Run(50);

    TalkHandle.Close();
    std::memset(RoleSlots, 0, sizeof(RoleSlot) * 3);
    RoleCount = 1;
    gMap = MapRecord{};
    return 0;
}
