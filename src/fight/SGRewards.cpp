// Rewards, loot, growth by use and level-ups.
#include "fight/SGRewards.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "audio/audio.h"
#include "fight/FightHooks.h"
#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "graphics/SGRleSys.h"
#include "menu/GeMainMenu.h"
#include "shell/InputActions.h"

// Pays out the results of a fight in steps that are called again and again until they return 1.
// The steps share two engine words, the party cursor and the message-shown flag, so one step has
// to finish before another begins. GrowByUse leaves pending increases on a fighter, BuildStatGains
// turns them into list entries, and StatGainStep shows them and then applies them. LevelUpStep
// loads and rolls a level record, shows and applies it on the level-up screen, and queues its
// skills for LearnedSkillStep. Separate rolls take gold and items from monsters.
RecordList* LearnedSkillList = nullptr;
RecordList* StatGainList = nullptr;

namespace {

// Gold taken by the last steal attempts for items, until the caller collects it.
int32_t gStolenGold = 0;

// Level-ups of the member at the reward cursor in this level-up phase: a
// record that raises no level would otherwise repeat until the XP runs out.
int gUpsCursor = -1;
int gUpsAtCursor = 0;

constexpr int kScreenKind = 6;
constexpr int kScreenLastId = 27;
constexpr int kLabelBytes = 16;
constexpr int kLabelStyle = 2;

// Fight words of the round machine that the reward steps share.
constexpr int kRewardCursorWord = 393;   // index into the party list
constexpr int kRewardShownWord = 402;    // 1 while a reward message is on screen

int32_t& Word(int i) { return EngineWords.word[i]; }
int32_t& RewardShown() { return Word(kRewardShownWord); }
int32_t& RewardCursor() { return Word(kRewardCursorWord); }

// The input is 64 bits wide so that callers can add or double 32-bit values without overflow and
// bring the result back into range before storing it.
int32_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return (int32_t)(v < lo ? lo : v > hi ? hi : v); }
int32_t Sat(int64_t v) { return Clamp64(v, INT32_MIN, INT32_MAX); }

int FighterMode() { return GeHeaderMode(GE_HEAD_OBJECT); }
int ItemMode() { return GeHeaderMode(GE_HEAD_ITEM); }

bool Down(GeObject* o) { return ObjFlag(o, FS_DOWN); }
int32_t Value(GeObject* o, int n) { return AttributeValue(o, n); }
bool Has(GeObject* o, int n) { return GetAttribute(o, n) != nullptr; }
int32_t* ListValue(RecordList* list, int n) { return FindListRecord(list, PROP_GROUP_FIGHTER, n); }

// An ATTR_EQUIPPED record with another item does not end the search, since a list may hold several
// of them. Only the low 16 bits of the group are compared.
bool Wears(GeObject* o, int32_t item)
{
    RecordList* list = o ? o->record : nullptr;
    for (uint32_t i = 0; list && i < list->Count(); ++i) {
        RecordNode* n = list->At(i);
        PropertyRecord p;
        if (!n || !n->record || n->size < sizeof p) continue;
        std::memcpy(&p, n->record, sizeof p);
        if ((p.group & 0xFFFF) == PROP_GROUP_FIGHTER && p.number == ATTR_EQUIPPED && p.value == item) return true;
    }
    return false;
}

const char* HeroName(GeObject* o)
{
    const char* name = o ? GetName(o->record, TEXT_NAME) : nullptr;
    return name ? name : "";
}

const char* RecordName(int32_t id)
{
    GeRecord* rec = GeGetRecord(ItemMode(), id);
    const char* name = rec ? GetName(rec, TEXT_NAME) : nullptr;
    return name ? name : "";
}

// Doubled percent signs in the formats come out as single ones, so marks such as %C6 and %Q stay
// in the text. Text longer than the buffer is cut off.
void Message(int buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Message(int buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(MessageBuffers[buffer], sizeof MessageBuffers[buffer], format, args);
    va_end(args);
}

// Copies the first record and leaves it in the list. An empty list or a node smaller than Rec
// gives false, with out untouched.
template <class Rec>
bool Front(RecordList* list, Rec* out)
{
    RecordNode* n = list && list->Count() ? list->At(0) : nullptr;
    if (!n || !n->record || n->size < sizeof(Rec)) return false;
    std::memcpy(out, n->record, sizeof(Rec));
    return true;
}

// Takes the pointer by reference and nulls it, so freeing twice does nothing and Append can start
// a new list.
void FreeList(RecordList*& list)
{
    delete list;
    list = nullptr;
}

// The shared pattern of the one-line message steps: one entry per message
// (script 8004); `show` answers whether its entry gave a message.
template <class Rec, class Show>
int MessageListStep(RecordList*& list, Show show)
{
    // While entries remain, a call either starts the front entry's message or waits for the
    // running one to end; the flag tells which. Clearing the flag lets the next call take the next
    // entry.
    if (list && list->Count() > 0) {
        if (RewardShown() == 0) {
            Rec entry{};
            const bool valid = Front(list, &entry);
            const bool shown = valid && show(entry);
            // The entry goes whether or not it gave a message, so a bad record cannot block the
            // list. Without a message the flag stays 0 and the next call moves on.
            list->RemoveAt(0);
            if (shown) {
                SelectScript(kMessageScript);
                RewardShown() = 1;
            }
        } else if (ScriptFinished(1)) {
            RewardShown() = 0;
        }
        return 0;
    }
    // The last entry is removed as soon as its message starts, so an empty list can still have a
    // message running. The step ends only after that script has finished.
    if (!ScriptFinished(1)) return 0;
    FreeList(list);
    RewardShown() = 0;
    return 1;
}

// The node is obtained before the list is created, so a failed allocation drops the record and
// leaves the list pointer as it was.
template <class Rec>
void Append(RecordList*& list, const Rec& r)
{
    RecordNode* n = RecordList::NewNode(sizeof r);
    if (!n) return;
    if (!list) list = new RecordList;
    std::memcpy(n->record, &r, sizeof r);
    list->Insert(n, RECORD_LAST);
}

// Rounding half up: a fraction (after truncation toward zero) of 0.5 or
// more goes to the next whole number; anything else is kept as it is.
float RoundHalfUp(float v)
{
    // 1.5 becomes 2 and 1.4 stays 1.4. Below zero v - t is never positive, so -1.5 stays -1.5.
    const float t = std::trunc(v);
    return v - t >= 0.5f ? t + 1.0f : v;
}

// Converting a float outside the int range is undefined in C++, so the ends are caught first. NaN
// gives 0, and 2147483520 is the largest float below 2^31.
int32_t TruncSat(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return (int32_t)v;
}

int32_t Bound(int32_t v, int32_t lo, int32_t hi)
{
    if (v > hi) v = hi;   // upper first
    if (v < lo) v = lo;
    return v;
}

// Takes one from a drop or steal count; at 0 or below its three attributes go.
int32_t TakeOne(GeObject* m, int countAttr)
{
    // The item id sits right after the count and is read first, because the removal below may take
    // it away. A count of 2 drops to 1 and keeps all three attributes.
    const int32_t item = Value(m, countAttr + 1);
    int32_t* count = GetAttribute(m, countAttr);
    if (!count || --*count <= 0)
        for (int n = countAttr - 1; n <= countAttr + 1; ++n) RemoveAttribute(m, n);
    return item;
}

}   // namespace

// ---- XP and gold -----------------------------------------------------------------

int GiveFightRewards()
{
    bool doubled = false;
    const int party = PartyCount();
    // A member who is down loses the XP of this fight: with XP 530 and a snapshot of 500 it goes
    // back to 500.
    for (int i = RewardCursor() < 0 ? 0 : RewardCursor(); i < party; ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        if (Wears(m, kDoubleGoldItem)) doubled = true;
        // The snapshot is taken back once: a second pass would zero the XP.
        if (Down(m) && Has(m, ATTR_XP_SNAPSHOT)) {
            SetAttribute(m, ATTR_XP, Value(m, ATTR_XP_SNAPSHOT));
            RemoveAttribute(m, ATTR_XP_SNAPSHOT);
        }
    }
    RewardCursor() = 0;
    if (RewardShown() == 0) {
        RewardShown() = 1;
        // The XP figure comes from the first member with HP above 0. If nobody has any, the last
        // member found is used.
        GeObject* first = nullptr;
        for (int i = 0; i < party; ++i) {
            GeObject* m = PartyMember(i);
            if (!m) continue;
            first = m;
            if (Value(m, ATTR_HP) > 0) break;
        }
        std::memset(MessageBuffers[0], 0, 100);
        std::memset(MessageBuffers[1], 0, 100);
        // A member set back above has no snapshot left, so no XP line is written and the cleared
        // buffer stays empty.
        if (first && Has(first, ATTR_XP) && Has(first, ATTR_XP_SNAPSHOT))
            Message(0, "Gained %%C6%d XP%%Q", Sat((int64_t)Value(first, ATTR_XP) - Value(first, ATTR_XP_SNAPSHOT)));
        int32_t& gold = Word(EW_GOLD_WON);
        if (gold > 0) {
            // The doubled amount goes back into the word, so the message and the payout below
            // agree. The shown flag keeps later waiting calls from doubling it again.
            if (doubled) gold = Clamp64((int64_t)gold * 2, 0, kPartyMoneyMax);
            Message(1, "Obtained  %%C6%d%%C4  Gold%%Q", gold);
        }
        SGRestartGeMusic();
        SelectScript(kRewardScript);
    }
    // Nothing is paid until the message script has ended. The snapshots and the gold word are then
    // cleared, so the same winnings cannot be counted again.
    if (!ScriptFinished(1)) return 0;
    RewardShown() = 0;
    for (int i = 0; i < party; ++i) RemoveAttribute(PartyMember(i), ATTR_XP_SNAPSHOT);
    const int32_t gold = Word(EW_GOLD_WON) > 0 ? Word(EW_GOLD_WON) : 0;
    PartyMoney = Clamp64((int64_t)PartyMoney + gold, 0, kPartyMoneyMax);
    Word(EW_GOLD_WON) = 0;
    return 1;
}

// ---- Loot, stat gains, learned skills -------------------------------------------------

int LootStep()
{
    // The item is handed over as its message is built, and the entry is then removed, so one entry
    // gives one item.
    return MessageListStep<int32_t>(EngineWords.lootList, [](int32_t item) {
        GiveItem(item, 1);
        Message(0, "Got %%C6%s%%Q", RecordName(item));
        return true;
    });
}

namespace {
constexpr int kGainValues[] = {ATTR_HP, ATTR_MP, ATTR_ATT, ATTR_SPP, ATTR_DEF, ATTR_DEX, ATTR_LUC};
// Each pattern must take a string and then an int, in that order, because StatGainStep passes the
// hero name and the increase with the format warning switched off. Null makes that step drop the
// entry without a message.
const char* GainPattern(int value)
{
    switch (value) {
    case ATTR_HP: return "%sHP increases  %%C6%d%%Q";
    case ATTR_MP: return "%sMP increases  %%C6%d%%Q";
    case ATTR_ATT: return "%sATT increases %%C6%d%%Q";
    case ATTR_SPP: return "%sSPP increases %%C6%d%%Q";
    case ATTR_DEF: return "%sDEF increases %%C6%d%%Q";
    case ATTR_DEX: return "%sDEX increases %%C6%d%%Q";
    case ATTR_LUC: return "%sLUC increases %%C6%d%%Q";
    default: return nullptr;
    }
}
void AddSat(GeObject* o, int n, int32_t v)
{
    int32_t* p = GetOrAddAttribute(o, n);
    if (p) *p = Sat((int64_t)*p + v);
}
}   // namespace

// Only lists the pending increases, which sit four attribute numbers below their values; nothing
// is added to the hero yet. Members who are down are left out. Both attributes are created when
// absent, so the pointer is fetched again before it is read.
void BuildStatGains()
{
    for (int i = 0; i < PartyCount(); ++i) {
        GeObject* m = PartyMember(i);
        if (!m || Down(m)) continue;
        for (int v : kGainValues) {
            int32_t* pending = GetOrAddAttribute(m, v - 4);
            GetOrAddAttribute(m, v);
            pending = GetAttribute(m, v - 4);   // the list may have moved under it
            if (pending && *pending > 0) Append(StatGainList, StatGainEntry{m->id, v, *pending});
        }
    }
}

// Shows one message per entry and changes no attribute until the whole list is through. The
// increases applied then are read from the heroes' pending attributes, not from the list.
int StatGainStep()
{
    const int done = MessageListStep<StatGainEntry>(StatGainList, [](const StatGainEntry& e) {
        GeObject* hero = FindGeObject(3, e.hero);
        const char* pattern = GainPattern(e.attribute);
        if (!hero || !pattern) return false;
            // The patterns are fixed texts of this table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(MessageBuffers[0], sizeof MessageBuffers[0], pattern, HeroName(hero), e.increase);
#pragma GCC diagnostic pop
        return true;
    });
    if (!done) return 0;
    for (int i = 0; i < PartyCount(); ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        if (!Down(m)) {
            struct {
                int pending, a, b;
            } const apply[] = {{13, ATTR_HP_MAX, ATTR_HP}, {19, ATTR_MP_MAX, ATTR_MP}, {25, ATTR_ATT, 0},
                               {31, ATTR_SPP, 0},          {37, ATTR_DEF, 0},          {43, ATTR_DEX, 0},
                               {49, ATTR_LUC, 0}};
            // HP and MP raise the maximum and the current value alike; the other rows have b at 0
            // and raise one attribute. A pending 2 in attribute 13 adds 2 to both ATTR_HP_MAX and
            // ATTR_HP.
            for (const auto& r : apply) {
                const int32_t inc = Value(m, r.pending);
                if (inc <= 0) continue;
                AddSat(m, r.a, inc);
                if (r.b) AddSat(m, r.b, inc);
            }
        }
        // Runs for members who are down too, so their pending increases are lost. Zeroing also
        // lets GrowByUse roll again, since it stops while an increase is pending.
        for (int v : kGainValues)
            if (int32_t* p = GetAttribute(m, v - 4)) *p = 0;
    }
    return 1;
}

int LearnedSkillStep()
{
    // The skill is granted in the call that starts its message, not when the level is gained.
    return MessageListStep<LearnedSkillEntry>(LearnedSkillList, [](const LearnedSkillEntry& e) {
        Message(0, "%sGot %%C6%s%%Q", HeroName(FindGeObject(3, e.hero)), RecordName(e.skill));
        GrantSkill(e.hero, e.skill);
        return true;
    });
}

void ClearLootList()
{
    // Loot and skills still queued here are dropped without being given, because the giving
    // happens in the message steps.
    FreeList(EngineWords.lootList);
    FreeList(StatGainList);
    FreeList(LearnedSkillList);
}

// ---- Level-ups -----------------------------------------------------------------------

int32_t LevelCode(GeObject* hero)
{
    if (!hero) return -1;
    const int64_t level = Value(hero, ATTR_LEVEL);
    // The code is the hero id times 100 plus the level to be reached: hero 1001 at level 5 gives
    // 100106. Hero 2009 shares the records of 2000, so at level 5 it gives 200006.
    const int64_t code = hero->id == 2009 ? level + 200001 : (int64_t)hero->id * 100 + level + 1;
    return code < 0 || code > INT32_MAX ? -1 : (int32_t)code;
}

// Each call does one of three things: runs the open screen, prepares the next level-up, or returns
// 1 when the cursor has passed the last member. A hero with enough XP for several levels goes
// through the screen once for each.
int LevelUpStep()
{
    const int party = PartyCount();
    // The screen frees the record when it is built, then waits for its
    // confirm with RewardShown set: either keeps the step on the screen.
    if (LevelUpRecord || RewardShown() != 0) {
        GeObject* m = PartyMember(RewardCursor());
        if (!m) {
            // The member went away under the screen: nothing to show it for.
            GeDeleteRecord(LevelUpRecord);
            LevelUpRecord = nullptr;
            HideLevelUpScreen();
            RewardShown() = 0;
            ++RewardCursor();
            return 0;
        }
        // The cursor moves on only when the remaining XP is below the new need. Otherwise the same
        // member is examined again on the next call.
        if (LevelUpScreen(m) == 1 && Value(m, ATTR_XP) < Value(m, ATTR_XP_NEEDED)) ++RewardCursor();
        return 0;
    }
    GeObject* m = nullptr;
    // Stops at the first member who can gain a level. The members it passes on the way are revived
    // or have their XP limited below.
    for (; RewardCursor() < party; ++RewardCursor()) {
        if (RewardCursor() < 0) RewardCursor() = 0;
        GeObject* c = PartyMember(RewardCursor());
        if (!c) continue;
        GetOrAddAttribute(c, ATTR_LEVEL_CAP);
        GetOrAddAttribute(c, ATTR_LEVEL);
        const int32_t level = Value(c, ATTR_LEVEL), cap = Value(c, ATTR_LEVEL_CAP);
        const int32_t xp = Value(c, ATTR_XP), needed = Value(c, ATTR_XP_NEEDED);
        // No XP needed (or less) would level a hero to its cap in one go.
        if (RewardCursor() != gUpsCursor) {
            gUpsCursor = RewardCursor();
            gUpsAtCursor = 0;
        }
        // After 99 level-ups in a row the member counts as finished, whatever its level says.
        const bool spent = gUpsAtCursor >= kLevelLimit;
        if (Value(c, ATTR_HP) > 0 && level < cap && level < kLevelLimit && needed > 0 && xp >= needed && !spent) {
            ++gUpsAtCursor;
            m = c;
            break;
        }
        // A member without HP gains no level but is brought back with a third of its maximums: 0
        // HP of 90 becomes 30. The result never exceeds the maximum.
        if (Value(c, ATTR_HP) <= 0) {
            ClearObjFlag(c, FS_DOWN);
            const int32_t maxHp = Value(c, ATTR_HP_MAX), maxMp = Value(c, ATTR_MP_MAX);
            SetAttribute(c, ATTR_HP, Clamp64((int64_t)Value(c, ATTR_HP) + maxHp / 3, INT32_MIN, maxHp));
            SetAttribute(c, ATTR_MP, Clamp64((int64_t)Value(c, ATTR_MP) + maxMp / 3, INT32_MIN, maxMp));
        }
        // At the level limit, surplus XP is cut to the amount needed instead of piling up.
        if ((level >= cap || level >= kLevelLimit || spent) && xp >= needed) SetAttribute(c, ATTR_XP, needed);
    }
    if (!m) {
        gUpsCursor = -1;
        return 1;
    }
    const int32_t code = LevelCode(m);
    LevelUpRecord = code < 0 ? nullptr : GeLoadRecord(FighterMode(), code, nullptr);
    if (!LevelUpRecord) {
        // Without a record there is no level to give. XP is held at the need and the cursor moves
        // on, or this member would be picked again on every call.
        SetAttribute(m, ATTR_XP, Value(m, ATTR_XP_NEEDED));
        ++RewardCursor();
        return 0;
    }
    // Rolled once, before the screen reads the record, so the figures shown are the ones
    // AddLevelRecord applies.
    RollLevelGains(m, LevelUpRecord);
    // Keeps the old need, which AddLevelRecord later overwrites with the record's value.
    SetAttribute(m, ATTR_XP_STEP, Value(m, ATTR_XP_NEEDED));
    // Collects the skills now, because the screen deletes the record after applying it.
    for (uint32_t i = 0; i < LevelUpRecord->Count(); ++i) {
        RecordNode* n = LevelUpRecord->At(i);
        PropertyRecord p;
        if (!n || !n->record || n->size < sizeof p) continue;
        std::memcpy(&p, n->record, sizeof p);
        if ((p.group & 0xFFFF) == PROP_GROUP_FIGHTER && p.number == ATTR_SKILL)
            Append(LearnedSkillList, LearnedSkillEntry{m->id, p.value});
    }
    FightSrcID = FightDesID = m->id;
    SelectScript(kLevelUpScript);
    return 0;
}

// Returns 1 on the confirm action and 0 while waiting. The first call without a confirm builds the
// screen, applies the record and frees it; from then on RewardShown alone keeps the screen open.
int LevelUpScreen(GeObject* hero)
{
    if (IsConfirmAction()) {
        RewardShown() = 0;
        HideLevelUpScreen();
        return 1;
    }
    if (RewardShown() == 0) {
        RewardShown() = 1;
        // Has to come before AddLevelRecord: the rows show the old value and old plus gain, so
        // applying first would count the gain twice on screen.
        BuildLevelUpScreen(hero);
        if (hero && LevelUpRecord) AddLevelRecord(LevelUpRecord, hero->record);
        GeDeleteRecord(LevelUpRecord);
        LevelUpRecord = nullptr;
    }
    // The layout aid: the choice among the fight menu's layer picks the
    // screen's sprite (kind 6, choice + 3) that the arrows move.
    if (IsLetterAction(11)) MainMenuVars[MMV_NUDGE] = MainMenuVars[MMV_NUDGE] ? 0 : 1;   // L
    if (MainMenuVars[MMV_NUDGE]) {
        RecordList* layer = GetKindList(25);
        const int count = layer ? (int)layer->Count() : 0;
        int32_t& choice = MainMenuVars[MMV_NUDGE_INDEX];
        if (IsPlusAction()) ++choice;
        if (IsMinusAction()) --choice;
        // Keeps the choice within 0 to count - 1, and at 0 when the layer is missing or empty.
        choice = count <= 0 ? 0 : (choice < 0 ? 0 : (choice >= count ? count - 1 : choice));
        NudgeSprite(kScreenKind, choice + 3);
    }
    return 0;
}

namespace {
// Clears the hidden flag, which HideLevelUpScreen sets on the screen's objects.
GeObject* ScreenSprite(int id, int act, int qq, int x, int y)
{
    GeObject* o = CreateSpriteObject(kScreenKind, id, act, qq, x, y);
    if (o) ClearObjFlag(o, OBJ_HIDDEN);
    return o;
}
// Right-aligns the number at 11 pixels per character: 125 with right at 376 starts at 343. An
// existing label is used again and moved, since its new value may have another length. The 16
// bytes hold the longest int32 text with its sign and end mark.
void ScreenLabel(int id, int32_t value, int right, int y)
{
    char text[kLabelBytes];
    const int len = std::snprintf(text, sizeof text, "%d", value);
    const int x = right - 11 * len;
    GeObject* o = FindGeObject(kScreenKind, id);
    if (!o) o = CreateLabelObject(kScreenKind, id, kLabelBytes, x, y);
    DrawLabel* l = GetLabelData(o);
    if (!o || !l) return;
    o->x = x;
    o->y = y;
    l->style = kLabelStyle;
    l->number = value;
    if (l->text && l->textSize > 0) std::snprintf(l->text, (size_t)l->textSize, "%s", text);
    ClearObjFlag(o, OBJ_HIDDEN);
}
}   // namespace

// Reads the level record for the gains, so it must still exist; a gain it lacks counts as 0.
void BuildLevelUpScreen(GeObject* hero)
{
    if (!hero) return;
    KindSortMode[kScreenKind] = 3;   // by id
    ScreenSprite(2, 10002, (hero->id == 2009 ? 2000 : hero->id) - 1950, 308, 132);
    ScreenSprite(1, 10002, 49, 244, 182);
    static const int kRowY[8] = {220, 252, 282, 314, 346, 378, 408, 440};
    struct Row {
        int attribute;   // the hero's value
        int gain;        // the record's increase
        bool total;      // value plus bonus
    };
    static const Row kRows[8] = {{ATTR_LEVEL, ATTR_LEVEL, false},   {ATTR_HP_MAX, ATTR_HP_MAX, false},
                                 {ATTR_MP_MAX, ATTR_MP_MAX, false}, {ATTR_ATT, ATTR_ATT, true},
                                 {ATTR_SPP, ATTR_SPP, true},        {ATTR_DEF, ATTR_DEF, true},
                                 {ATTR_DEX, ATTR_DEX, true},        {ATTR_LUC, ATTR_LUC, true}};
    for (int i = 0; i < 8; ++i) {
        const Row& r = kRows[i];
        const int y = kRowY[i];
        const int32_t old = r.total ? GetAttributeTotal(hero, r.attribute) : Value(hero, r.attribute);
        int32_t* g = ListValue(LevelUpRecord, r.gain);
        const int32_t gain = g ? *g : 0;
        // Each row takes three ids, for old value, arrow and new value. Row 0 uses 4 to 6 and row
        // 7 uses 25 to 27, which must stay within kScreenLastId or hiding would miss them.
        ScreenLabel(3 * i + 4, old, 376, y);
        GeObject* arrow = ScreenSprite(3 * i + 5, 10000, 24, 400, y - 4);
        if (arrow && gain <= 0) SetObjFlag(arrow, OBJ_HIDDEN);
        ScreenLabel(3 * i + 6, Sat((int64_t)old + gain), 500, y);
    }
    SortGeObjectKind(kScreenKind);
}

// The objects are hidden and not deleted; ids without an object are skipped.
void HideLevelUpScreen()
{
    for (int id = 1; id <= kScreenLastId; ++id)
        if (GeObject* o = FindGeObject(kScreenKind, id)) SetObjFlag(o, OBJ_HIDDEN);
}

// Works directly on the hero's list and adds no attributes: a gain counts only where both lists
// have the number. The order matters, as XP is paid against the old need and maximums rise before
// current values.
void AddLevelRecord(RecordList* r, RecordList* list)
{
    if (!r || !list) return;
    auto both = [&](int n, int32_t** mine, int32_t** gain) {
        *mine = ListValue(list, n);
        *gain = ListValue(r, n);
        return *mine && *gain;
    };
    int32_t *v, *g;
    if (both(ATTR_LEVEL, &v, &g)) {
        // The level is held to the cap as it stood before this record, because the record's own
        // cap increase is added afterwards.
        int64_t level = (int64_t)*v + *g;
        if (int32_t* cap = ListValue(list, ATTR_LEVEL_CAP)) level = level > *cap ? *cap : level;
        *v = Clamp64(level, INT32_MIN, kLevelLimit);
    }
    if (both(ATTR_LEVEL_CAP, &v, &g)) *v = Sat((int64_t)*v + *g);
    int32_t* xp = ListValue(list, ATTR_XP);
    if (both(ATTR_XP_NEEDED, &v, &g)) {
        // The old need is paid before it is replaced: XP 130 with a need of 100 leaves 30. The
        // record's need is the new amount, not an increase.
        if (xp && *xp >= *v) *xp = Sat((int64_t)*xp - *v);
        *v = *g;
    }
    // A maximum of 1000 or more caps at 999.
    auto capValue = [&](int maxN, int valueN) {
        int32_t* max = ListValue(list, maxN);
        int32_t* value = ListValue(list, valueN);
        if (!max || !value) return;
        if (*max >= 1000) *max = 999;
        if (*value > *max) *value = *max;
    };
    // The maximum rises first, so the added HP is measured against the new limit and not cut to
    // the old one.
    if (both(ATTR_HP_MAX, &v, &g)) *v = Sat((int64_t)*v + *g);
    if (both(ATTR_HP, &v, &g)) {
        *v = Sat((int64_t)*v + *g);
        capValue(ATTR_HP_MAX, ATTR_HP);
    }
    if (both(ATTR_MP_MAX, &v, &g)) *v = Sat((int64_t)*v + *g);
    // Walks the value attributes in steps of six, starting at MP. Only MP has a maximum to
    // respect.
    for (int i = 0; i <= 12; ++i) {
        if (!both(ATTR_MP + 6 * i, &v, &g)) continue;
        *v = Sat((int64_t)*v + *g);
        if (i == 0) capValue(ATTR_MP_MAX, ATTR_MP);
    }
}

// Changes the gains inside the record itself, so it should run once per loaded record. A record
// without a code is left as it is.
void RollLevelGains(GeObject*, RecordList* r)
{
    if (!r) return;
    const int32_t c = GetRecordCode(r);
    if (c < 0) return;
    // Splits the code made by LevelCode: 100106 gives level 6 and hero 1001, which counts as low.
    const int32_t level = c - 100 * (c / 100);
    const bool low = c / 100 < 1002;
    auto points = [&](int n, int lo, int hi) {
        int32_t* v = ListValue(r, n);
        if (!v) return;
        // The level widens the draw at its upper end. At level 6, 0.5 rounds up to 1 and the bound
        // is 22. A draw of 5 then gives -1.5, so a gain of 12 becomes 10.5 and is cut to 10.
        const float g = RoundHalfUp((float)level / 12.0f);
        const int bound = TruncSat(g + 21.0f);
        const float d = RoundHalfUp((float)(RandomBelow((unsigned)(bound > 0 ? bound : 0)) - 20) / 10.0f);
        *v = Bound(TruncSat((float)*v + d), lo, hi);
    };
    // Moves the gain by the draw minus one, so draws of 0, 1 and 2 give -1, 0 and +1, and then
    // limits it.
    auto step = [&](int n, int lo, int hi) {
        int32_t* v = ListValue(r, n);
        if (!v) return;
        *v = Bound(Sat((int64_t)*v + RandomBelow(3) - 1), lo, hi);
    };
    points(ATTR_HP_MAX, 10, 15);
    points(ATTR_MP_MAX, 7, 17);
    step(ATTR_ATT, 4, low ? 6 : 5);
    if (int32_t* spp = ListValue(r, ATTR_SPP)) {
        RandomBelow(3);   // drawn, then the gain is fixed
        *spp = low ? 3 : 4;
    }
    step(ATTR_DEF, 2, 3);
    step(ATTR_DEX, 2, 3);
    step(ATTR_LUC, 10, 15);
}

// Gives standing members back half of their missing HP and MP unless flag 1011 is set. The mark in
// words[4] is cleared for each member in either case.
void PostFightRecovery()
{
    const bool fled = GameFlags.Test(1011) != 0;
    for (int i = 0; i < PartyCount(); ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        if (!fled && !Down(m)) {
            for (auto [maxN, valueN] : {std::pair{ATTR_HP_MAX, ATTR_HP}, std::pair{ATTR_MP_MAX, ATTR_MP}}) {
                int32_t* value = GetAttribute(m, valueN);
                if (!value) continue;
                const int64_t max = Value(m, maxN);
                // 40 of 100 becomes 70. The half is cut to a whole number, so 99 of 100 stays 99.
                // A value above the maximum comes down to it.
                const int64_t raised = *value + (max - *value) / 2;
                *value = Sat(raised < max ? raised : max);
            }
        }
        m->words[4] &= ~1;   // the fall-script mark
    }
}

// ---- Growth by use -----------------------------------------------------------------------

namespace {
struct GrowthStep {
    int below, increase;   // r < below gives increase
};
struct GrowthBand {
    int from;              // lowest counter of the band
    GrowthStep steps[2];   // below 0: unused
    int otherwise;         // increase when no step matched
};
struct GrowthRow {
    int counter;
    GrowthBand bands[3];
};
// Step limits are cumulative and must rise within a band: {20, 1}, {60, 2} gives 1 for rolls 0 to
// 19 and 2 for 20 to 59. Bands must be in rising order too, because GrowByUse keeps the last one
// that fits.
constexpr GrowthRow kGrowth[] = {
    {ATTR_HP_USES, {{15, {{50, 1}, {-1, 0}}, 0}, {18, {{20, 1}, {60, 2}}, 0}, {21, {{20, 1}, {70, 2}}, 3}}},
    {ATTR_MP_USES, {{15, {{50, 1}, {-1, 0}}, 0}, {18, {{20, 1}, {60, 2}}, 0}, {21, {{20, 1}, {70, 2}}, 3}}},
    {24, {{15, {{60, 1}, {-1, 0}}, 0}, {18, {{40, 1}, {70, 2}}, 0}, {21, {{30, 1}, {80, 2}}, 3}}},
    {30, {{15, {{60, 1}, {-1, 0}}, 0}, {18, {{40, 1}, {70, 2}}, 0}, {21, {{30, 1}, {80, 2}}, 3}}},
    {36, {{12, {{50, 1}, {-1, 0}}, 0}, {15, {{20, 1}, {60, 2}}, 0}, {18, {{30, 1}, {80, 2}}, 3}}},
    {42, {{10, {{40, 1}, {-1, 0}}, 0}, {13, {{40, 1}, {70, 2}}, 0}, {16, {{30, 1}, {-1, 0}}, 2}}},
    {48, {{10, {{50, 1}, {-1, 0}}, 0}, {13, {{40, 1}, {70, 2}}, 0}, {16, {{30, 1}, {-1, 0}}, 2}}},
};
}   // namespace

// Counts one use and may turn the count into a pending increase, stored in the attribute after the
// counter. An unknown counter number does nothing.
void GrowByUse(GeObject* f, int n)
{
    const GrowthRow* row = nullptr;
    for (const GrowthRow& g : kGrowth)
        if (g.counter == n) row = &g;
    if (!f || !row) return;
    int32_t* uses = GetAttribute(f, n);
    if (uses) *uses = Sat((int64_t)*uses + 1);
    else SetAttribute(f, n, 1);
    const int r = RandomBelow(100);
    int32_t* pending = GetAttribute(f, n + 1);
    // The use has already been counted, but no second increase is rolled until the pending one is
    // cleared.
    if (pending && *pending != 0) return;
    const int32_t u = Value(f, n);
    const GrowthBand* band = nullptr;
    // Takes the highest band reached: 19 HP uses fall in the band from 18, and fewer than 15 in
    // none.
    for (const GrowthBand& b : row->bands)
        if (u >= b.from) band = &b;
    if (!band) return;
    int increase = band->otherwise;
    for (const GrowthStep& s : band->steps) {
        if (s.below >= 0 && r < s.below) {
            increase = s.increase;
            break;
        }
    }
    // A failed roll keeps the counter, so later uses can reach a better band. Only a success sets
    // it back to 0.
    if (increase == 0) return;
    SetAttribute(f, n + 1, increase);
    SetAttribute(f, n, 0);
}

// ---- Drops and steals --------------------------------------------------------------------

int32_t TakeMonsterGold(GeObject* m, int fallen)
{
    if (!m) return 0;
    // A fallen monster's gold is only read, not removed, so a second call would return it again.
    if (fallen) return Value(m, ATTR_GOLD_GIVEN);
    if (!Has(m, ATTR_STEAL_GOLD) || RandomBelow(100) >= 70) return 0;
    const int32_t gold = Value(m, ATTR_STEAL_GOLD);
    // The steal attributes go after a success, so a monster's gold can be stolen once. A failed
    // roll leaves them in place.
    for (int a = ATTR_STEAL_GOLD - 2; a <= ATTR_STEAL_GOLD; ++a) RemoveAttribute(m, a);
    return gold;
}

int32_t TakeStolenGold()
{
    const int32_t gold = gStolenGold;
    gStolenGold = 0;
    return gold;
}

int32_t TakeMonsterItem(GeObject* m, int fallen)
{
    if (!m) return -1;
    // One roll from 1 to 100 serves all the item chances below, so a roll that misses one test may
    // still pass a later, wider one.
    const float x = (float)(RandomBelow(100) + 1);
    if (fallen) {
        int64_t luck = 0;
        for (int i = 0; i < PartyCount(); ++i) luck += Value(PartyMember(i), ATTR_LUC);
        // With a party luck sum of 120 this is (40 - 30) / 2 = 5. Against a level 5 monster the
        // first drop then needs a roll below 40 and the second a roll below 50, so rolls 40 to 49
        // can give only the second.
        const int64_t a = (luck / 3 - 30) / 2;
        const int64_t level = Value(m, ATTR_LEVEL);
        if (Has(m, ATTR_DROP1_ITEM) && x < (float)(a - level) / 1.5f + 40.0f) return TakeOne(m, ATTR_DROP1_COUNT);
        if (Has(m, ATTR_DROP2_ITEM) && x < (float)(a - level + 50)) return TakeOne(m, ATTR_DROP2_COUNT);
        return -1;
    }
    GeObject* thief = FightSrcID == -1 ? nullptr : FindTargetObject(FightSrcID);
    // Luck 30 against DEX 20 gives an edge of 10: the steal item needs a roll below 70, and the
    // first drop, tried afterwards, a roll below 90.
    const int64_t edge = (int64_t)Value(thief, ATTR_LUC) - Value(m, ATTR_DEX);
    if (Has(m, ATTR_STEAL_ITEM) && x < (float)(edge + 60)) return TakeOne(m, ATTR_STEAL_COUNT);
    if (!Has(m, ATTR_STEAL_ITEM)) {
        // Gold is kept apart: returned as an item id it could name a real item.
        const int32_t gold = TakeMonsterGold(m, 0);
        if (gold > 0) {
            gStolenGold = Sat((int64_t)gStolenGold + gold);
            return -1;
        }
    }
    if (Has(m, ATTR_DROP1_ITEM) && x < (float)(edge + 80)) return TakeOne(m, ATTR_DROP1_COUNT);
    return -1;
}
