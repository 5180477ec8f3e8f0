// GE commands of dialogue boxes and their one-shot options, timed screen
// regions and heads, GE music and sound effects, items, equipment, skills,
// the refining tables and the prize list.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "fight/SGItems.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGCommands.h"

namespace {

// The raw head of the dialogue command: kind, x and y before the description.
constexpr size_t kDialogueHead = 6;
// Room for the description and its text; longer texts are cut by the box anyway.
constexpr size_t kDialogueRaw = kDialogueHead + 12 + 1024;
constexpr int kMusicWaitFrames = 31;
// The two item ids that move money: their counts are amounts.
constexpr int32_t kMoneyItem = 0x7EFFE002;
constexpr int32_t kMoneyRewardItem = 0x7EFFE003;
// An item stack never holds more than this: a larger count changes nothing
// more, and a huge one would loop for ever.
constexpr int kGiveCountBound = kItemCountCap;

int P(int i, const GeParamBlock* b) { return GeParam(i, b); }

void Advance() { NextCommand(1); }

// The bytes of a raw command up to its record's end (the "%%" mark is not
// part of them), at most `room`.
size_t RawBytes(const GeParamBlock* b, uint8_t* out, size_t room)
{
    if (!b || !b->data || b->size <= 4) return 0;
    size_t n = b->size - 4;
    if (n > room) n = room;
    std::memcpy(out, b->data, n);
    return n;
}

// ---- Dialogue ----------------------------------------------------------------

void CmdDialogue(GeParamBlock* b)
{
    // The box may write the speaker back: it gets a copy, never the record.
    uint8_t raw[kDialogueRaw];
    const size_t n = RawBytes(b, raw, sizeof raw);
    if (n < kDialogueHead) {
        GeReportError("ge error:dialogue command without its kind and position");
        Advance();
        return;
    }
    const int kind = raw[0] | raw[1] << 8;
    const int x = raw[2] | raw[3] << 8;
    const int y = raw[4] | raw[5] << 8;
    if (OpenDialogue(kind, x, y, raw + kDialogueHead, n - kDialogueHead)) {
        Advance();
        return;
    }
    // No box of that kind will ever open: waiting would hold the script for ever.
    char text[80];
    std::snprintf(text, sizeof text, "ge error:dialogue kind %d", kind);
    GeReportError(text);
    Advance();
}

void CmdOption31(GeParamBlock*)
{
    ClearDialogueBit31();
    Advance();
}
void CmdOption30(GeParamBlock*)
{
    ClearDialogueBit30();
    Advance();
}
void CmdOption29(GeParamBlock*)
{
    ClearDialogueBit29();
    Advance();
}
void CmdOption26(GeParamBlock*)
{
    ClearDialogueBit26();
    Advance();
}
void CmdOption27(GeParamBlock*)
{
    ClearDialogueBit27();
    Advance();
}

void CmdAutoClose(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetDialogueAutoClose(P(0, b));
    Advance();
}

void CmdCentreBox(GeParamBlock*)
{
    CentreNextBox();
    Advance();
}

void CmdAddRegion(GeParamBlock* b)
{
    CopyCommandParams(b);
    AddRegionEffect(P(0, b), P(1, b), P(2, b), P(3, b), P(4, b), P(5, b), P(6, b));
    Advance();
}

void CmdRegionState(GeParamBlock* b)
{
    CopyCommandParams(b);
    SetRegionEffectState(P(0, b), P(1, b));
    Advance();
}

void CmdWaitRegions(GeParamBlock*)
{
    if (RegionEffectsDone()) Advance();
}

void CmdWaitSpeaker(GeParamBlock* b)
{
    CopyCommandParams(b);
    if (WaitSpeaker(P(0, b), P(1, b))) Advance();
}

void CmdAddHead(GeParamBlock* b)
{
    CopyCommandParams(b);
    AddRoleHead(P(0, b), P(1, b), P(2, b), P(3, b));
    Advance();
}

void CmdReleaseHead(GeParamBlock* b)
{
    CopyCommandParams(b);
    ReleaseRoleHead(P(0, b), P(1, b));
    Advance();
}

void CmdCloseBoxes(GeParamBlock* b)
{
    CopyCommandParams(b);
    CloseSpeakerBoxes(P(0, b));
    ContinueCommand();
}

// ---- Music and sound -----------------------------------------------------------

void CmdGeMusic(GeParamBlock* b)
{
    int32_t& counter = CommandScratch[kScratchMusicWait];
    if (!SGAllSoundsDone() && counter < kMusicWaitFrames) {
        ++counter;
        return;
    }
    counter = 0;
    uint8_t raw[256];
    const size_t n = RawBytes(b, raw, sizeof raw - 1);
    size_t len = 0;
    while (len < n && raw[len]) ++len;
    raw[len] = 0;
    const char* name = (const char*)raw;
    SGPlayGeMusic(name, name, 1);
    Advance();
}

void CmdRestartMusic(GeParamBlock*)
{
    SGRestartGeMusic();
    Advance();
}

void CmdPlaySound(GeParamBlock* b)
{
    CopyCommandParams(b);
    GePlaySound(P(0, b));
    ContinueCommand();
}

void CmdWaitSound(GeParamBlock*)
{
    if (GeSoundsIdle()) Advance();
}

// ---- Items, skills, refining, prizes ---------------------------------------------

void CmdGiveItem(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int item = P(0, b);
    int count = P(1, b);
    if (item != kMoneyItem && item != kMoneyRewardItem) {
        if (count > kGiveCountBound) count = kGiveCountBound;
        if (count < -kGiveCountBound) count = -kGiveCountBound;
    }
    GiveItem(item, count);
    Advance();
}

void CmdRegisterItem(GeParamBlock* b)
{
    CopyCommandParams(b);
    RegisterItem(P(0, b));
    Advance();
}

void CmdEquipFirst(GeParamBlock* b)
{
    CopyCommandParams(b);
    EquipFirstSlot(P(0, b), P(1, b));
    Advance();
}

void CmdGrantSkill(GeParamBlock* b)
{
    CopyCommandParams(b);
    GrantSkill(P(0, b), P(1, b));
    Advance();
}

void CmdOwnsItem(GeParamBlock* b)
{
    CopyCommandParams(b);
    NextCommand(FindItemObject(P(0, b)) ? P(1, b) : P(2, b));
}

void CmdRefineMaterial(GeParamBlock* b)
{
    CopyCommandParams(b);
    RefineMaterialEntry(P(0, b), P(1, b), P(2, b), P(3, b));
    ContinueCommand();
}

void CmdRefineRule(GeParamBlock* b)
{
    CopyCommandParams(b);
    RefineRuleEntry(P(0, b), P(1, b), P(2, b), P(3, b));
    ContinueCommand();
}

void CmdRefineRecipe(GeParamBlock* b)
{
    CopyCommandParams(b);
    RefineRecipeEntry(P(0, b), P(1, b));
    ContinueCommand();
}

void CmdAddPrize(GeParamBlock* b)
{
    CopyCommandParams(b);
    AddPrize(P(0, b), P(1, b));
    Advance();
}

void CmdTransferPoints(GeParamBlock* b)
{
    CopyCommandParams(b);
    TransferPoints(P(0, b));
    Advance();
}

}   // namespace

void RegisterDialogueCommands()
{
    struct Entry {
        uint32_t code;
        GeHandler handler;
    };
    static const Entry kDialogue[] = {
        {0xF027, CmdDialogue},       {0xF036, CmdGeMusic},     {0x2037, CmdRestartMusic}, {0x2038, CmdPlaySound},
        {0x2039, CmdWaitSound},      {0x2028, CmdOption31},    {0x202A, CmdOption30},     {0x202B, CmdOption29},
        {0x202C, CmdOption26},       {0x202D, CmdOption27},    {0x2029, CmdAutoClose},    {0x202E, CmdCentreBox},
        {0x202F, CmdAddRegion},      {0x2030, CmdRegionState}, {0x2031, CmdWaitRegions},  {0x2032, CmdWaitSpeaker},
        {0x2033, CmdAddHead},        {0x2034, CmdReleaseHead}, {0x2035, CmdCloseBoxes},   {0x2041, CmdGiveItem},
        {0x2042, CmdRegisterItem},   {0x2044, CmdEquipFirst},  {0x2045, CmdGrantSkill},   {0x2056, CmdOwnsItem},
        {0x204D, CmdRefineMaterial}, {0x204E, CmdRefineRule},  {0x204F, CmdRefineRecipe}, {0x2053, CmdAddPrize},
        {0x2054, CmdTransferPoints},
    };
    static_assert(sizeof kDialogue / sizeof kDialogue[0] == 29, "every dialogue, sound, item and menu command");
    for (const Entry& e : kDialogue) RegisterCommand(0x7F000000u | e.code, e.handler);
}
