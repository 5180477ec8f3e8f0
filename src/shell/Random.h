// The game's random numbers: one R250 shift-register generator, seeded
// through a 32-bit linear congruential generator.
#pragma once
#include <cstdint>

extern uint32_t RandomWords[250];   // each below 65536
extern int RandomIndex;             // next word to replace, 0..249
extern uint32_t LcgSeed;            // starts at 1

void SeedRandom(uint32_t seed);
uint32_t NextRandomWord();
// Uniform in [0, n) for n in 1..65535; 0 for n <= 0, one plain draw above 65535.
int RandomWordBelow(int n);
// When set, every RandomWordBelow call is answered by this function instead
// of the generator (tests script each draw and check its bound).
extern int (*RandomDrawHook)(int n);
int NextLcg();
void SetLcgSeed(uint32_t seed);
double RandomFraction();
void FillRandomWords(uint16_t* values, int count, int multiplier);
// Back to the built-in starting state (tests).
void ResetRandomState();
