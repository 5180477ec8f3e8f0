// Damage and effect calculation: the change an action's hit makes to a
// target, the hit frames of effect animations, floating numbers and the
// guard roll of a target choice.
#pragma once
#include <cstdint>

#include "ge/DataFile.h"

struct GeObject;

// The effect of the next hit, set by the action script (fight words 394, 395).
inline int32_t& EffectKind() { return EngineWords.word[EW_EFFECT_KIND]; }
inline int32_t& EffectValue() { return EngineWords.word[EW_EFFECT_VALUE]; }
constexpr int kEffectKindLast = 74;

// The signed change of actor against target: below 0 harms, above 0 heals
// (kinds 68 and 71: MP and money). 0 when either is null.
int32_t ComputeDamage(GeObject* actor, GeObject* target);
// The hit callback of effect objects of kinds 1 and 4.
void ApplyHitFrame(GeObject* effect);
// A one-shot kind-5 number at (x, y) in a text style.
GeObject* FloatingNumber(int style, int32_t value, int x, int y);
// 1 when a hero target guards the actor's attack (and gets bits 68 and 28).
int RollGuard(GeObject* actor, GeObject* target);

// Floating-number styles.
constexpr int kStyleHpLost = 4;
constexpr int kStyleHpGained = 5;
constexpr int kStyleMp = 6;
constexpr int kStyleKind73 = 7;
constexpr int kStyleMoney = 71;
