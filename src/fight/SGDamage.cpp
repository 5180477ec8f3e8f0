// Damage and effect calculation. The constants and the order of float and
// truncation steps are the fight's balance: keep them exact.
#include "fight/SGDamage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fight/FightHooks.h"
#include "fight/SGFightTools.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGDraw2D.h"
#include "ge/SGObj.h"
#include "ge/SGTargets.h"
#include "graphics/SGRleSys.h"
#include "graphics/myact.h"

namespace {

// Turns the current effect kind and value into a signed change for each target of an action and
// applies it. ApplyHitFrame starts the work when an effect animation reaches an event frame:
// HitTarget asks ComputeDamage for the raw change, bends it by the fighters' state bits, books it
// on HP, MP or the party's money and shows it through FloatingNumber. Below 0 means harm
// throughout, and many tests rely on that sign. The kind and value are shared engine words, so
// they must be set before the hit frame arrives. RollGuard works earlier, setting the guard bits
// that HitTarget tests.
constexpr int kShieldItem = 3074;   // turns harm of kinds 70 and 73 into healing
constexpr int kFloatingNumberId = 0xFFFF;
constexpr int kNumberTextBytes = 64;
constexpr int kDownQq = 38;

// Toward zero, saturated to the int32 range (an out-of-range or NaN float
// conversion is undefined).
int32_t Truncate(double v)
{
    // NaN compares false with both limits, so without this test it would reach the cast.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)v;
}

// Callers form sums and negations in 64 bits first; the negative of INT32_MIN, for example, ends
// as INT32_MAX.
int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

// v varied by r per cent: v·r formed as an integer, divided in floating point.
int32_t Vary(int32_t v, int r)
{
    // With v = -200 and r = 5 the result is -210. Truncation favours zero for small values: -10
    // with r = 5 stays -10, but with r = -5 becomes -9.
    int64_t vr = (int64_t)v * r;
    return Truncate((double)v + (double)vr / 100.0);
}

int32_t Total(GeObject* o, int n) { return GetAttributeTotal(o, n); }

// Resistance n of the target with its bonus (n - 3).
int32_t Resist(GeObject* t, int n) { return Total(t, n); }

// The resistance factor of spell Y and magic power: -((R + 1)/100 - 0.01).
double ResistFactor(GeObject* t, int n) { return -(((double)Resist(t, n) + 1.0) / 100.0 - 0.01); }

// Looks only in the slot this item belongs to; an absent slot entry counts as not worn.
bool HasShieldEquipped(GeObject* t)
{
    int32_t* item = GetEquipped(t, EquipSlot(kShieldItem));
    return item && *item == kShieldItem;
}

// Attack 72 gives a power of about 100; luck 2 halves it to 50 and defence 20 leaves about 40, so
// kind 1 harms by about 40, give or take 5 per cent.
int32_t Physical(GeObject* a, GeObject* t, int k)
{
    float b = (float)Total(a, ATTR_ATT) / 0.72f;
    int32_t luck = Total(t, ATTR_LUC);
    // Zero luck skips the division and leaves the full power.
    if (luck != 0) b = b / (float)luck;
    b = b * (1.0f - (float)Total(t, ATTR_DEF) / 100.0f);
    // r lies in -5..5. Kinds 1, 3, 5 and 6 use it as a percentage, while 2, 4, 7 and 8 add it as
    // plain points: power 100 with r = 3 gives -37 for kind 2.
    int r = 5 - RandomBelow(11);
    double bd = b;
    switch (k) {
    case 1:
    case 6: return Vary(Truncate(-bd), r);
    case 2: return Truncate(r - 0.4 * bd);
    case 3: return Vary(Truncate(-(0.8 * bd / 2)), r);
    case 4: return Truncate(r - 0.36 * bd);
    case 5: return Vary(Truncate(-2 * bd), r);
    case 7: return Truncate(r - 0.9 * bd);
    case 8: return Truncate(r - 0.76 * bd);
    default: return 0;
    }
}

int32_t SpellX(GeObject* a, int k, int32_t v)
{
    // The totals are divided as integers before they join the sum.
    const int32_t att = Total(a, ATTR_ATT) / 4, spp = Total(a, ATTR_SPP) / 12;
    // A negative v strengthens the spell: v = -10, attack 43 and ATTR_SPP 30 give 72 + 10 + 2 =
    // 84.
    double x = -7.2 * v + att + spp;
    // Ten outcomes, not eleven: r lies in -4..5.
    int r = 5 - RandomBelow(10);
    int32_t base;
    switch (k) {
    case 11:
    case 16: base = Truncate(-x); break;
    // Uses the caster's current MP instead of x; the product is formed in 64 bits because it can
    // exceed int32.
    case 12: base = Saturate(-9 * (int64_t)AttributeValue(a, ATTR_MP)); break;
    case 13: base = Truncate(-0.75 * x); break;
    // Fixed bases still vary: -240 ends between -230 and -252.
    case 14: base = -240; break;
    case 15: base = -2050; break;
    default: return 0;
    }
    return Vary(base, r);
}

int32_t SpellY(GeObject* a, GeObject* t, int k, int32_t v)
{
    // The divisors are the reverse of SpellX, so here ATTR_SPP weighs more than attack.
    const int32_t att = Total(a, ATTR_ATT) / 12, spp = Total(a, ATTR_SPP) / 4;
    double y = -7.2 * v + att + spp;
    int r = 5 - RandomBelow(10);
    // Kinds 21..26 pick six attributes spaced 6 apart, so kind 23 reads ATTR_RESIST_FIRST + 12.
    // The factor works out as -R/100: 100 passes full harm and 50 half. Kinds 27..30 get 0, which
    // ComputeDamage raises to 1 point of harm.
    double m = k <= 26 ? ResistFactor(t, ATTR_RESIST_FIRST + 6 * (k - 21)) : 0.0;
    return Vary(Truncate(y * m), r);
}

int32_t LevelBased(GeObject* a, GeObject* t, int k)
{
    int r = 5 - RandomBelow(10);
    int64_t l = AttributeValue(a, ATTR_LEVEL);
    // The target's attribute as a fraction that scales the fixed base; the level is added
    // unscaled. Kind 34 with attribute 50 and level 10 gives -(110 + 10) = -120.
    auto q = [t](int n) { return (double)Resist(t, n) / 100.0; };
    int32_t v = 0;
    switch (k) {
    // Positive here and for kind 37, but ComputeDamage turns every result of kinds 31..40 into
    // harm.
    case 31: v = Saturate(l + 90); break;
    case 32:
    case 35: v = Truncate(-(100 * q(83) + (double)l)); break;
    case 33: v = Saturate(-(l + 160)); break;
    case 34: v = Truncate(-(220 * q(77) + (double)l)); break;
    case 36: v = Saturate(-(l + 880)); break;
    case 37: v = Saturate(l + 150); break;
    case 38: v = Truncate(-(640 * q(65) + (double)l)); break;
    case 39: v = Truncate(-(680 * q(71) + (double)l)); break;
    case 40: v = Truncate(-(640 * q(77) + (double)l)); break;
    default: break;
    }
    return Vary(v, r);
}

int32_t PhysicalWithoutLuck(GeObject* a, GeObject* t, int k)
{
    // Defence is subtracted here, where Physical scales by it: attack 72 and defence 30 leave
    // about 70, doubled for kind 52.
    double w = (double)Total(a, ATTR_ATT) / 0.72 - (double)Total(t, ATTR_DEF);
    if (w < 0) w = 0;
    int r = 5 - RandomBelow(11);
    if (k == 51) {
        int32_t v = Truncate(-w);
        return v != 0 ? Vary(v, r) : 0;
    }
    if (k == 52) return Vary(Truncate(-2 * w), r);
    return 0;
}

int32_t MagicPower(GeObject* a, GeObject* t, int k, int32_t v)
{
    double m = (double)Total(a, ATTR_MAGIC) - 7.2 * v - 0.72 * (double)Total(t, ATTR_DEF);
    // Leaves before the random roll, with the least harm, when defence swallows the whole power.
    if (m <= 0) return -1;
    int r = 5 - RandomBelow(11);
    if (k == 61) return Vary(Truncate(-m), r);
    // Kinds 62..67 read the same six resistances as spell kinds 21..26.
    return Vary(Truncate(m * ResistFactor(t, ATTR_RESIST_FIRST + 6 * (k - 62))), r);
}

// Kinds 41..50 are left out, so their result of 0 is not raised to 1 point of harm.
bool ActsAsHarm(int k) { return (k >= 1 && k <= 40) || (k >= 51 && k <= 67); }

// The kinds the fighters' damage modifier bits apply to.
bool TakesModifiers(int k)
{
    // Spell kinds 11..30 and 61..67 are not listed, so the doubling, halving, counter and absorb
    // bits leave them alone.
    return k == 0 || k == 69 || k == 70 || k == 72 || (k >= 1 && k <= 10) || (k >= 31 && k <= 40) ||
           (k >= 51 && k <= 60);
}

// A counter-attack is recognised only by its script being the current one.
bool CounterAttacking() { return NowTalkID == MeetingScript; }

void Shake(GeObject* o)
{
    // Adds -19..20 to the present offset, so repeated shakes build on each other.
    o->dx += 20 - RandomBelow(40);
    o->dy += 20 - RandomBelow(40);
}

bool AtQq(GeObject* o, int qq)
{
    DrawObject* s = o->sprites[0];
    // The resource may be cast to ActRecord only for a DRAW_ACT sprite, so the kind is tested
    // first.
    if (!s || s->kind != DRAW_ACT || !s->resource) return false;
    return static_cast<ActRecord*>(s->resource)->qq == qq;
}

// The change of one hit against one target.
void HitTarget(GeObject* a, GeObject* t)
{
    const int k = EffectKind();
    // With game flag 6 set, the guard bits stay for the tests further down; otherwise all three
    // are removed before the damage is worked out and the pose is refreshed.
    if (!GameFlags.Test(6) && (ObjFlag(t, FS_NO_DAMAGE) || ObjFlag(t, FS_GUARDED))) {
        ClearObjFlag(t, FS_DEFENDING);
        ClearObjFlag(t, FS_GUARDED);
        ClearObjFlag(t, FS_NO_DAMAGE);
        UpdateFighterPose(t);
    }
    double f = ComputeDamage(a, t);
    int x = Saturate((int64_t)t->x + 16);
    if (t->words[2] != 0) x = Saturate((int64_t)x + t->words[2]);
    // Raises the number by the scaled height, 1024 being full size: height 80 at scale 512 lifts
    // it 40 pixels.
    int y = Truncate((double)t->y - (double)((int64_t)t->height * t->scale) / 1024.0);
    if (t->words[3] != 0) y = Saturate((int64_t)y + t->words[3]);

    if (k == 71) {
        // Money cannot fall below 0: a loss of 500 from 300 becomes a loss of 300, and the number
        // shows that amount. HP and the state bits are not involved for this kind.
        if ((double)PartyMoney + f < 0) f = -(double)PartyMoney;
        PartyMoney = Truncate((double)PartyMoney + f);
        FloatingNumber(kStyleMoney, Truncate(f), x, y);
        return;
    }
    if (CounterAttacking()) {
        // words[1] holds the change this fighter took when it was hit with FS_COUNTERS set, so
        // half of that harm is returned on top.
        const int32_t bonus = a->words[1] / 2;   // halved as an integer
        f += bonus;
    }
    if (f < 0 && k != 73 && k != 74 && ObjFlag(t, FS_HALF_DAMAGE)) f = f / 2;
    if (TakesModifiers(k) && f < 0) {
        if (ObjFlag(a, FS_DEALS_HALF)) f = f / 2;
        if (ObjFlag(t, FS_TAKES_DOUBLE)) f = f * 2;
        if (ObjFlag(a, FS_DEALS_DOUBLE)) f = f * 2;
        if (ObjFlag(t, FS_TAKES_HALF)) f = f / 2;
        // The harm is noted after the factors but before guarding or absorbing can zero it. A hit
        // made during a counter-attack queues no further one, which stops two countering fighters
        // from answering each other for ever.
        if (ObjFlag(t, FS_COUNTERS)) {
            t->words[1] = Truncate(f);
            if (!CounterAttacking()) QueueMeeting(t->id, a->id);
        }
        if (f == 0) f = -1;
        if (ObjFlag(t, FS_GUARDED)) f = 0;
        if (ObjFlag(t, FS_NO_DAMAGE)) f = 0;
        // Absorbed harm gathers in words[0] and HP is left unchanged.
        if (ObjFlag(t, FS_ABSORBS)) {
            t->words[0] = Saturate((int64_t)t->words[0] + Truncate(f));
            f = 0;
        }
    }
    bool healing = false;
    if (k == 68) {
        f = AddTargetAttribute(t->id, ATTR_MP, Truncate(f));
    } else {
        // Taken before f is replaced, so a heal that changes nothing still shows 0 in the healing
        // style.
        healing = f > 0;
        int32_t change = AddTargetAttribute(t->id, ATTR_HP, Truncate(f));
        // A monster's number shows the computed change, the others' the change AddTargetAttribute
        // returned.
        if (IdClass(t->id) != ID_MONSTER) f = change;
    }
    bool hidden = false;
    if (ObjFlag(t, FS_NO_DAMAGE) && f < 0) {
        f = 0;
        hidden = true;
    }
    if (f <= 0 && ObjFlag(t, FS_DOWN)) hidden = true;

    bool shown = false;
    if (!ObjFlag(t, FS_GUARDED) && !ObjFlag(t, FS_NO_DAMAGE) && !hidden) {
        if (k == 73) FloatingNumber(kStyleKind73, Truncate(-f), x, y);
        else if (k == 68) FloatingNumber(kStyleMp, Truncate(std::fabs(f)), x, y);
        else if (f >= 0) FloatingNumber(f > 0 || healing ? kStyleHpGained : kStyleHpLost, Truncate(f), x, y);
        else FloatingNumber(kStyleHpLost, Truncate(-f), x, y);
        shown = true;
    }
    if (!shown && !hidden) {
        // Reached by guarded targets. Only the displayed number becomes 1; the HP change is
        // already booked.
        if (f == 0) f = -1;
        FloatingNumber(kStyleHpLost, Truncate(-f), x, y);
        shown = true;
    }
    if (!shown && f < 0 && AtQq(t, kDownQq)) FloatingNumber(kStyleHpLost, Truncate(-f), x, y);
}

}   // namespace

// Has side effects: a hero's hit on a monster makes the hero its target and counts the hit, so
// calling this merely to preview damage would change the fight.
int32_t ComputeDamage(GeObject* a, GeObject* t)
{
    if (!a || !t) return 0;
    if (IdClass(a->id) == ID_HERO && IdClass(t->id) == ID_MONSTER) {
        SetAttribute(t, ATTR_TARGET, a->id);
        SetAttribute(t, ATTR_HITS_TAKEN, Saturate((int64_t)AttributeValue(t, ATTR_HITS_TAKEN) + 1));
    }
    const int k = EffectKind();
    const int32_t v = EffectValue();
    int32_t result = 0;
    if (k == 69) {
        // A share of maximum HP: 500 with v = -30 gives -150. Harm that rounds to 0 still costs 1.
        int64_t p = (int64_t)AttributeValue(t, ATTR_HP_MAX) * std::llabs((int64_t)v) / 100;
        result = Saturate(p);
        if (v < 0) result = result == 0 ? -1 : -result;
    } else if (k == 68 || k == 0 || k == 71) {
        result = v;
    } else if (k == 72) {
        result = InSpecialMonsterGroup(t->id) ? v : 0;
    } else if (k == 70 || k == 73) {
        result = v;
        // Harm becomes healing of the same size, so -200 turns into 200.
        if (v < 0 && (ObjFlag(t, FS_HARM_HEALS) || HasShieldEquipped(t))) result = Saturate(-(int64_t)v);
    } else if (k == 74) {
        // Level 9 gives -240 and each level above adds 5 more harm, so level 19 gives -290.
        result = Saturate(-(((int64_t)AttributeValue(a, ATTR_LEVEL) - 9) * 5 + 240));
    } else if (k >= 1 && k <= 10) {
        result = Physical(a, t, k);
    } else if (k >= 11 && k <= 20) {
        result = SpellX(a, k, v);
    } else if (k >= 21 && k <= 30) {
        result = SpellY(a, t, k, v);
    } else if (k >= 31 && k <= 40) {
        result = LevelBased(a, t, k);
    } else if (k >= 41 && k <= 50) {
        result = 0;
    } else if (k >= 51 && k <= 60) {
        result = PhysicalWithoutLuck(a, t, k);
    } else if (k >= 61 && k <= 67) {
        result = MagicPower(a, t, k, v);
    } else {
        // The flag lasts for the whole run, so one message appears however many unknown kinds
        // follow.
        static bool reported = false;
        if (!reported) {
            reported = true;
            char text[64];
            std::snprintf(text, sizeof text, "ge error: damage kind %d", k);
            GeReportError(text);
        }
        return 0;
    }
    if (ActsAsHarm(k)) {
        // Attack kinds cost at least 1 point and can never heal, whatever sign the formula gave.
        if (result == 0) result = -1;
        else if (result > 0) result = -result;
    }
    return result;
}

void ApplyHitFrame(GeObject* e)
{
    if (!e || (e->kind != 4 && e->kind != 1) || !e->hits || !e->sprites[0]) return;
    const int32_t events = e->sprites[0]->flags;
    const bool hit = events & DRAW_FLAG_EVENT1;
    const bool shake = events & DRAW_FLAG_EVENT2;
    if (!hit && !shake) return;
    // Without an actor the targets still shake, but no damage is dealt.
    GeObject* a = GetActorObject();
    for (uint32_t i = 0; i < e->hits->Count(); ++i) {
        RecordNode* n = e->hits->At(i);
        GeObject* t = n ? static_cast<GeObject*>(n->aux) : nullptr;
        if (!t) continue;
        if (shake) Shake(t);
        if (ObjFlag(e, 7)) SetObjFlag(t, 7);
        if (hit && a) HitTarget(a, t);
    }
}

// Returns null if any step fails. On success the object is already in the object list and the
// caller need not add it.
GeObject* FloatingNumber(int style, int32_t value, int x, int y)
{
    GeObject* o = NewGeObject(5);
    if (!o) return nullptr;
    o->id = kFloatingNumberId;
    o->x = x;
    o->y = y;
    DrawObject* d = NewLabelDrawObject(kNumberTextBytes);
    if (!d) {
        FreeGeObject(o);
        return nullptr;
    }
    DrawLabel* l = static_cast<DrawLabel*>(d->resource);
    l->style = style;
    l->number = value;
    if (l->text) std::snprintf(l->text, (size_t)l->textSize, "%d", value);
    o->sprites[0] = d;
    SetObjFlag(o, 1);
    if (!AddGeObject(o, nullptr)) {
        FreeGeObject(o);
        return nullptr;
    }
    return o;
}

int RollGuard(GeObject* a, GeObject* t)
{
    if (!a || !t || IdClass(t->id) != ID_HERO || ObjFlag(t, FS_DEFENDING)) return 0;
    int64_t d = (int64_t)AttributeValue(t, ATTR_LEVEL) - AttributeValue(a, ATTR_LEVEL);
    // The roll passes for 0..limit, so the chances are 10, 15, 20 and 40 per cent. A hero of level
    // 12 facing level 8 has d = 4 and guards 20 times in 100.
    int limit = d <= 0 ? 9 : d <= 3 ? 14 : d <= 7 ? 19 : 39;
    if (RandomBelow(100) > limit) return 0;
    SetObjFlag(t, FS_DEFENDING);
    SetObjFlag(t, FS_GUARDED);
    return 1;
}
