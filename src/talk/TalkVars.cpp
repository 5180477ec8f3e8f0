// Talk variables, role values, the story clock and the story alarm, and the
// talk commands on them.
#include <cstring>
#include "ge/ge.h"
#include "map/SaveDatas.h"
#include "shell/misc.h"
#include "talk/talk.h"

// Carries out script commands on shared story state: the variables, two byte values in a role's
// record, the clock, the first alarm and the party's money. RunTalkVarCommand picks a handler by
// opcode and returns 0 for an opcode that belongs to another family. A handler reads its operands
// from the TalkCommand, checks the variable index or finds the role record before touching either,
// and then ends with one Advance or Jump. Role values are reached through FindRoleRecord, so a
// change goes into the role table itself.
int32_t TalkVars[kTalkVars];
int StoryClock = 0;
int32_t StoryClockMark = 0;
StoryAlarmRecord StoryAlarm[2] = {{-1, 0}, {-1, 0}};

namespace {

// SetAlarm raises 16 and 18; opcode 143 clears these two and 76 together.
constexpr int FLAG_ALARM_ARMED = 16;
constexpr int FLAG_ALARM_TALK = 18;
constexpr int FLAG_ALARM_SHOWN = 76;

// Callers must skip the array access on false; with 256 variables, index 256 is already refused.
bool VarIndexOk(int v)
{
    if (v >= 0 && v < kTalkVars) return true;
    ErrorBox("對話系統", "變數號碼(%d)超出範圍", v);
    return false;
}

// Variable 0 alone is kept from going negative, so this must follow each command that may have
// written it.
void RaiseVarZero()
{
    if (TalkVars[0] < 0) TalkVars[0] = 0;
}

// The value of (guid, which); false when the record is missing.
bool GetValue(uint16_t guid, int which, int* value)
{
    // By the record itself: RoleValue's result is the GUID, 0 for a role of GUID 0 too.
    *value = 0;
    if (!FindRoleRecord(guid)) return false;
    RoleValue(guid, which, value, ROLE_VALUE_GET);
    return true;
}

// The GUID is shown signed, so 0xFFFF appears as -1.
void Missing(const char* caption, uint16_t guid) { ErrorBox(caption, "找不到角色 %d", (int)(int16_t)guid); }

// Variable commands: 29-33 with 16-bit values, 181-185 with 32-bit ones, 782, 783.
void VarCommand(TalkCommand& c)
{
    int v = c.S(0);
    bool wide = c.op >= 181 && c.op <= 185;
    // A 16-bit operand is sign-extended, so 0xFFFF adds or sets -1.
    int32_t x = wide || c.op >= 782 ? (int32_t)c.L(1) : c.S(1);
    // The target follows the value: operand word 3 after a 32-bit value, word 2 after a 16-bit
    // one. Only the comparing opcodes use it.
    uint32_t target = wide ? c.L(3) : c.L(2);
    if (!VarIndexOk(v)) {
        c.Advance(true);
        return;
    }
    int32_t& var = TalkVars[v];
    bool jump = false;
    switch (c.op) {
    case 29:
    case 181: var = x; break;
    case 30:
    // Adding as unsigned makes an overflow wrap instead of being undefined.
    case 182: var = (int32_t)((uint32_t)var + (uint32_t)x); break;
    case 31:
    case 183: {
        // The difference is taken in 64 bits and then clamped: 5 - 8 gives 0, and INT32_MAX - (-1)
        // stays INT32_MAX.
        int64_t r = (int64_t)var - x;
        var = r < 0 ? 0 : r > INT32_MAX ? INT32_MAX : (int32_t)r;
        break;
    }
    case 32:
    // The comparison is unsigned, so a variable of -1 counts as 4294967295 and passes a test for
    // at least 5.
    case 184: jump = (uint32_t)var >= (uint32_t)x; break;
    case 33:
    case 185: jump = (uint32_t)var <= (uint32_t)x; break;
    case 782: var = (int32_t)((uint32_t)var * (uint32_t)x); break;
    // Division is unsigned as well: -10 divided by 2 gives 2147483643.
    case 783:
        // A divisor of 0 leaves the variable as it is.
        if (x != 0) var = (int32_t)((uint32_t)var / (uint32_t)x);
        break;
    default: break;
    }
    RaiseVarZero();
    if (jump) c.Jump(target);
    else c.Advance(true);
}

// A taken jump returns at once; other paths, a missing role among them, break out to the shared
// Advance, so the script goes on after the error box.
void RoleValueCommand(TalkCommand& c)
{
    uint16_t g = c.W(0);
    int w = c.S(1);
    int value = 0;
    switch (c.op) {
    case 197:
    case 198:
    case 199: {
        int x = c.S(2);
        if (!GetValue(g, w, &value)) {
            Missing(c.op == 197 ? "Err(Talk:rv_set)" : "Err(Talk:rv_add)", g);
            break;
        }
        if (c.op == 198) value += x;
        else if (c.op == 199) value -= x;
        else value = x;
        // The result wraps within a byte: 250 + 10 is stored as 4, and 3 - 5 as 254.
        value &= 0xFF;
        RoleValue(g, w, &value, ROLE_VALUE_SET);
        break;
    }
    case 200:
    case 201:
    case 202: {
        int x = c.W(2);
        if (!GetValue(g, w, &value)) {
            Missing("Err(Talk:rv_add)", g);
            break;
        }
        bool jump = c.op == 200 ? value >= x : c.op == 201 ? x >= value : x == value;
        if (jump) {
            c.Jump(c.L(3));
            return;
        }
        break;
    }
    case 203: {
        // The command takes 10 bytes besides its 4-byte targets: a length of 22 gives n = 3, so
        // values 0 to 2 have a target.
        uint32_t n = (c.length - 10) / 4;
        if (!GetValue(g, w, &value)) {
            ErrorBox("Err(Talk:rv_switch)", "找不到角色 %d", (int)(int16_t)g);
            break;
        }
        if ((uint32_t)value >= n) {
            ErrorBox("Err(Talk:rv_switch)", "數值太大(%d) 沒有定義 %d", value, (int)(int16_t)g);
            break;
        }
        // A target fills two operand words, starting at word 2; value 2 reads its target at word
        // 6.
        c.Jump(c.L(2 + 2 * value));
        return;
    }
    case 213:
    case 220: {
        uint16_t g2 = c.W(2);
        int w2 = c.S(3);
        int a = 0, b = 0;
        if (!GetValue(g, w, &a)) {
            ErrorBox("Err(Talk:rv_comp)", "找不到角色 %d(1)", (int)(int16_t)g);
            break;
        }
        if (!GetValue(g2, w2, &b)) {
            ErrorBox("Err(Talk:rv_comp)", "找不到角色 %d(2)", (int)(int16_t)g2);
            break;
        }
        if (c.op == 213) {
            if (a >= b) {
                c.Jump(c.L(4));
                return;
            }
            break;
        }
        // Opcode 220 swaps the two values. Both were read before this first write, so neither is
        // lost.
        RoleValue(g, w, &b, ROLE_VALUE_SET);
        RoleValue(g2, w2, &a, ROLE_VALUE_SET);
        break;
    }
    // Here both operands are variable numbers, not a role and its value.
    case 225: {
        int a = c.S(0), b = c.S(1);
        if (VarIndexOk(a) && VarIndexOk(b)) {
            int32_t t = TalkVars[a];
            TalkVars[a] = TalkVars[b];
            TalkVars[b] = t;
            RaiseVarZero();
        }
        break;
    }
    default: break;
    }
    c.Advance(true);
}

void ClockCommand(TalkCommand& c)
{
    switch (c.op) {
    case 34: {
        int x = c.S(0);
        // 1000 is kept, while 1001 sets the clock back to 0.
        StoryClock = x > 1000 ? 0 : x;
        break;
    }
    case 35: {
        // Only the low byte of the operand counts: 300 tests for 44.
        int x = c.W(0) & 0xFF;
        if ((StoryClock & 0xFFFF) >= x) {
            c.Jump(c.L(1));
            return;
        }
        break;
    }
    case 36:
        // Strictly more than the given time must have passed: with a mark of 100 and an operand of
        // 50, the jump starts at 151.
        if ((uint32_t)StoryClock > (uint32_t)StoryClockMark + c.W(0)) {
            c.Jump(c.L(1));
            return;
        }
        break;
    case 37: StoryClockMark = StoryClock; break;
    default: break;
    }
    c.Advance(true);
}

}   // namespace

uint8_t* FindRoleRecord(uint16_t guid)
{
    for (int i = 0;; ++i) {
        uint8_t* rec = RoleRecordAt(i);
        if (!rec) return nullptr;
        uint16_t map = RoleRecordWord(rec, ROLE_MAP), g = RoleRecordWord(rec, ROLE_GUID);
        // Both words must be 0xFFFF to end the table; this is tested before the GUID, so the end
        // entry is not returned as a match.
        if (map == 0xFFFF && g == 0xFFFF) return nullptr;
        if (g == guid) return rec;
    }
}

// A value number other than 1 or 2 leaves *value untouched but still returns the GUID.
int RoleValue(int guid, int which, int* value, int mode)
{
    uint8_t* rec = FindRoleRecord((uint16_t)guid);
    if (!rec) return 0;
    if (value && (which == 1 || which == 2)) {
        if (mode == ROLE_VALUE_GET) *value = RoleRecordValue(rec, which);
        else if (mode == ROLE_VALUE_SET) SetRoleRecordValue(rec, which, (uint8_t)*value);
    }
    return guid;
}

void SetAlarm(int minutes, int seconds, int talkNumber)
{
    // The countdown runs at 30 counts a second: 1 minute 10 seconds is 1800 + 300 = 2100. A second
    // call replaces a running countdown.
    StoryAlarm[0].countdown = minutes * 1800 + seconds * 30;
    StoryAlarm[0].talkNumber = (uint16_t)talkNumber;
    SetFlag(FLAG_ALARM_ARMED);
    SetFlag(FLAG_ALARM_TALK);
}

int RunTalkVarCommand(TalkCommand& c)
{
    switch (c.op) {
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 181:
    case 182:
    case 183:
    case 184:
    case 185:
    case 782:
    case 783: VarCommand(c); return 1;
    case 779: {
        int v = c.S(0);
        if (VarIndexOk(v)) {
            // A nonzero second operand copies the variable into the money, 0 the money into the
            // variable.
            if (c.S(1) != 0) PartyMoney = TalkVars[v];
            else TalkVars[v] = PartyMoney;
            RaiseVarZero();
        }
        c.Advance(false);
        return 1;
    }
    case 197:
    case 198:
    case 199:
    case 200:
    case 201:
    case 202:
    case 203:
    case 213:
    case 220:
    case 225: RoleValueCommand(c); return 1;
    case 34:
    case 35:
    case 36:
    case 37: ClockCommand(c); return 1;
    case 142:
        SetAlarm(c.W(0), c.W(1), c.W(2));
        c.Advance(false);
        return 1;
    case 143:
        // -1 is the idle value the alarm also starts with.
        StoryAlarm[0].countdown = -1;
        ClearFlag(FLAG_ALARM_ARMED);
        ClearFlag(FLAG_ALARM_SHOWN);
        ClearFlag(FLAG_ALARM_TALK);
        c.Advance(false);
        return 1;
    default: return 0;
    }
}
