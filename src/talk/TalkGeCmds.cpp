// Talk commands over the party and the GE layer's items and skills, the name
// texts, the name-entry form and the swimming game's start.
//
// Operands come from script files: member numbers, heroes, equipment slots
// and text lengths are checked before use; hit and magic points stay inside
// 0..maximum whatever the script adds.
#include <cstring>
#include "fight/SGFightTools.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/Swimming.h"
#include "shell/Ime.h"
#include "shell/RootDlg.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

uint8_t* NameTexts[2] = {nullptr, nullptr};
int NameEntryHero = 0;

namespace {

constexpr int kPartyMembers = 4;
constexpr int kFirstMemberFlag = 29;   // member m (1..4) is in the party while flag 29 + m is set
constexpr int kNameTextFlag = 77;      // 77: name text A is set, 78: B
constexpr int kNameFormFlag = 80;      // the window feeds its messages to the active field
constexpr int kHeroes = (int)(HERO_NAME_TABLE_BYTES / 32);
constexpr uint16_t kProgress = 0x8000;
constexpr uint16_t kTitleOpcode = 144;

uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

bool InParty(int member) { return CheckFlag(kFirstMemberFlag + member) != 0; }

// ---- Party ----------------------------------------------------------------------------

// 92, 93: a member joins or leaves.
void SetMember(TalkCommand& c, bool joins)
{
    int m = c.W(0);
    if (m < 1 || m > kPartyMembers) {
        ErrorBox("對話系統(Addd_FMan)", "人物號碼不對");
    } else if (joins) {
        SetFlag(kFirstMemberFlag + m);
    } else {
        ClearFlag(kFirstMemberFlag + m);
    }
    c.Advance(true);
}

// value + delta inside [floor, maximum] (a maximum below the floor gives the floor).
uint16_t AddCapped(uint16_t value, int delta, uint16_t maximum, int floor)
{
    int v = (int)value + delta;
    if (v > (int)maximum) v = maximum;
    if (v < floor) v = floor;
    return (uint16_t)v;
}

// 134: hit points, magic points and the third value of one member change; a
// party with nobody standing ends the game through the title page.
void Heal(TalkCommand& c)
{
    int m = c.W(0);
    if (m < 1 || m > kPartyMembers) {
        ErrorBox("對話系統(Healing)", "角色序號[%d]超過有效範圍 4.", m - 1);
        c.Advance(true);
        return;
    }
    uint8_t* r = PartyRecords[m - 1];
    Put32(r + PARTY_STATUS, 0);
    int hp = (int)Get16(r + PARTY_HP) + c.S(1);
    if (hp > (int)Get16(r + PARTY_HP_MAX)) hp = Get16(r + PARTY_HP_MAX);
    if (hp < 1) {
        hp = 0;
        Put32(r + PARTY_STATUS, PARTY_DOWN);
    }
    Put16(r + PARTY_HP, (uint16_t)hp);
    Put16(r + PARTY_MP, AddCapped(Get16(r + PARTY_MP), c.S(2), Get16(r + PARTY_MP_MAX), 0));
    Put16(r + PARTY_THIRD, AddCapped(Get16(r + PARTY_THIRD), c.S(3), Get16(r + PARTY_THIRD_MAX), 0));

    bool standing = false;
    for (int i = 1; i <= kPartyMembers; ++i)
        if (InParty(i) && Get16(PartyRecords[i - 1] + PARTY_HP) > 0) standing = true;
    c.Advance(true);
    if (standing) return;
    // Game over: the next command becomes the return to the title page (in
    // the window only). Without room for it there, the return happens now.
    uint32_t next = c.pc + c.length;
    if ((uint64_t)next + 4 <= TalkWindowBytes) {
        Put16(TalkWindow + next, kTitleOpcode);
    } else {
        c.goOn = false;
        ReturnToTitle();
    }
}

// ---- Items and skills ------------------------------------------------------------------

// 132 with a mode: the item comes off the first equipment slot wearing it
// and goes back to the inventory.
void Unequip(int32_t target, int32_t item)
{
    GeObject* o = FindTargetObject(target);
    if (!o) return;
    for (int s = 0; s < kEquipSlots; ++s) {
        int32_t* slot = GetEquipped(o, s);
        if (!slot || *slot != item) continue;
        *slot = -1;
        GiveItem(item, 1);
        return;
    }
}

// ---- Name texts -------------------------------------------------------------------------

// 171, 173: the inline text (up to its "%Q") becomes name text A or B.
void PutNameText(TalkCommand& c, int which)
{
    SetNameText(which, c.Bytes() + 2, (int)c.length - 2);
    c.Advance(false);
}

// ---- Name entry -------------------------------------------------------------------------

// Where each name lies in a hero's 32-byte entry, its room there, the most the
// player may type, and its field's place on the screen.
struct NameField {
    int offset, room, max, x, y;
};
constexpr NameField kNameFields[3] = {
    {0, 6, 4, 290, 238},     // surname
    {6, 6, 4, 378, 238},     // given name
    {12, 20, 8, 330, 280},   // nickname
};

cIme* Fields[3] = {nullptr, nullptr, nullptr};
int ActiveField = 0;

void OpenNameEntryForm(int hero)
{
    CloseNameEntryForm(0);
    NameEntryHero = hero;
    MainFlags |= MAINFLAG_NAMEFORM;
    SetFlag(kNameFormFlag);
    const uint8_t* entry = HeroNameTable + hero * 32;
    for (int i = 0; i < 3; ++i) {
        const NameField& f = kNameFields[i];
        // The entry may come from a save file: the name is read only inside its room.
        char text[21] = {};
        std::memcpy(text, entry + f.offset, (size_t)f.room);
        text[FitChars(text, f.max)] = 0;
        Fields[i] = new cIme(text, f.max, f.x, f.y);
    }
    ActiveField = 0;
    ActiveIme = Fields[0];
}

// 209: opens the form for hero h, then waits until the form has closed.
void NameEntry(TalkCommand& c)
{
    uint16_t w = c.W(0);
    if (!(w & kProgress)) {
        int hero = w;
        if (hero >= kHeroes) {
            ErrorBox("對話系統(Name_Input)", "角色序號[%d]超過有效範圍 %d.", hero, kHeroes);
            c.Advance(false);
            return;
        }
        OpenNameEntryForm(hero);
        c.SetW(0, (uint16_t)(w | kProgress));
        return;
    }
    if (MainFlags & MAINFLAG_NAMEFORM) return;
    c.SetW(0, (uint16_t)(w & ~kProgress));
    NameEntryHero = 0;
    c.Advance(false);
}

// ---- Swimming -------------------------------------------------------------------------------

// 210: the swimming game takes the frame from the next one on.
void StartSwimmingGame(TalkCommand& c)
{
    MainFlags |= MAINFLAG_SWIMMING;
    StartSwimming(100, 9010, 0, 9010, 1, 9010, 2, 100);
    for (int i = 0; i < kSwimObstacles; ++i) SetSwimObstacle(i, 9010, 3 + i % 4);
    c.Advance(false);
}

}   // namespace

int SetNameText(int which, const uint8_t* text, int n)
{
    if (which < 0 || which > 1) return 0;
    FreeNameText(which);
    uint8_t* block = (uint8_t*)MEM_ALLOC_ZERO(kNameTextBytes);
    if (!block) return 0;
    if (!text || n < 0) n = 0;
    if (n > kNameTextBytes - 1) {
        // Too long for the block: whole characters, and the end code kept.
        char copy[kNameTextBytes] = {};
        std::memcpy(copy, text, kNameTextBytes - 3);
        int keep = FitChars(copy, kNameTextBytes - 3);
        std::memcpy(block, copy, (size_t)keep);
        block[keep] = '%';
        block[keep + 1] = 'Q';
    } else if (n > 0) {
        std::memcpy(block, text, (size_t)n);
    }
    NameTexts[which] = block;
    SetFlag(kNameTextFlag + which);
    return 1;
}

void FreeNameText(int which)
{
    if (which < 0 || which > 1) return;
    if (NameTexts[which]) MEM_FREE(NameTexts[which]);
    NameTexts[which] = nullptr;
    ClearFlag(kNameTextFlag + which);
}

void FreeNameTexts()
{
    FreeNameText(0);
    FreeNameText(1);
}

int NameEntryFormOpen() { return Fields[0] ? 1 : 0; }

cIme* NameEntryField(int i) { return i >= 0 && i < 3 ? Fields[i] : nullptr; }

void CloseNameEntryForm(int keep)
{
    if (Fields[0] && keep && NameEntryHero >= 0 && NameEntryHero < kHeroes) {
        uint8_t* entry = HeroNameTable + NameEntryHero * 32;
        for (int i = 0; i < 3; ++i)
            if (Fields[i]) Fields[i]->GetText((char*)entry + kNameFields[i].offset, kNameFields[i].room);
    }
    bool wasOpen = Fields[0] != nullptr;
    for (cIme*& f : Fields) {
        if (ActiveIme == f) ActiveIme = nullptr;
        delete f;
        f = nullptr;
    }
    if (!wasOpen) return;
    MainFlags &= ~MAINFLAG_NAMEFORM;
    ClearFlag(kNameFormFlag);
}

void StepNameEntryForm()
{
    if (!Fields[0]) return;
    // Up and down or a click move between the fields; Enter in any field
    // keeps the names, Esc leaves them as they were.
    int move = 0;
    if (ButtonState[BTN_UP].held == 1) move = -1;
    if (ButtonState[BTN_DOWN].held == 1) move = 1;
    if (move) ActiveField = (ActiveField + 3 + move) % 3;
    if (ButtonState[BTN_MOUSE_B].held == 1)
        for (int i = 0; i < 3; ++i) {
            const NameField& f = kNameFields[i];
            if (MouseX >= f.x && MouseX < f.x + 11 * (f.max + 1) && MouseY >= f.y && MouseY < f.y + 22) ActiveField = i;
        }
    ActiveIme = Fields[ActiveField];
    for (cIme* f : Fields) {
        if (f->GetState() == 1) {
            CloseNameEntryForm(1);
            return;
        }
        if (f->GetState() == 2) {
            CloseNameEntryForm(0);
            return;
        }
    }
    for (int i = 0; i < 3; ++i) DrawImeField(Fields[i], i == ActiveField, i == 0);
}

int RunTalkPartyCommand(TalkCommand& c)
{
    switch (c.op) {
    case 92: SetMember(c, true); return 1;
    case 93: SetMember(c, false); return 1;
    case 134: Heal(c); return 1;
    case 128:
        GiveItem(c.W(0), c.S(1));
        c.Advance(false);
        return 1;
    case 131:
        GrantSkill(c.S(0), c.S(1));
        c.Advance(true);
        return 1;
    case 132:
        if (c.S(1) != 0) Unequip(c.W(0), c.W(2));
        else EquipFirstSlot(c.W(0), c.W(2));
        c.Advance(true);
        return 1;
    case 171: PutNameText(c, 0); return 1;
    case 173: PutNameText(c, 1); return 1;
    case 170:
    case 172:
        FreeNameText(c.op == 170 ? 0 : 1);
        c.Advance(false);
        return 1;
    case 209: NameEntry(c); return 1;
    case 210: StartSwimmingGame(c); return 1;
    default: return 0;
    }
}
