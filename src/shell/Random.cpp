/*
 * Supplies the game's random draws from a ring of 250 words in which each step replaces one word
 * by its exclusive-or with another and hands it out. SeedRandom fills that ring from the
 * congruential generator and rewinds the index, so one seed gives one sequence. RandomWordBelow,
 * RandomFraction and FillRandomWords are built on these steps, though a set RandomDrawHook takes
 * over the bounded draws. The ring, its index and LcgSeed are shared globals, so each extra draw
 * shifts all later results.
 */
#include "shell/Random.h"

#include <cstring>

// The built-in starting state: fixed values, so draws before the first
// seeding are the same in every run. Words 3 + 11j have bit 15 - j set and
// the bits above it clear, as a seeding leaves them.
#define START_WORDS                                                                                                    \
    15301, 57764, 10921, 56345, 19316, 43154, 54727, 49252, 941, 50151, 45340, 21917, 64400, 54809, 28911, 1400,       \
        11699, 22178, 43502, 16779, 23680, 15980, 46710, 56624, 8701, 14268, 46554, 21829, 36830, 30824, 42552, 41258, \
        47396, 59286, 17368, 6964, 7472, 26349, 34298, 30890, 27740, 22350, 4408, 18745, 7700, 61713, 30552, 3567,     \
        53359, 1974, 40101, 47023, 10562, 20772, 6855, 32046, 28864, 59483, 1310, 14439, 7561, 17328, 37524, 35734,    \
        2634, 22145, 252, 19884, 27855, 626, 58852, 56907, 9887, 7202, 59632, 49469, 34578, 38755, 50099, 31084, 491,  \
        20211, 13059, 6999, 34155, 58291, 42454, 36622, 20207, 3936, 405, 170, 13574, 5834, 21497, 17984, 8200, 10124, \
        51808, 18015, 33324, 55622, 99, 25094, 54311, 35411, 26995, 20250, 17211, 53249, 27183, 51295, 10455, 41,      \
        37944, 48114, 25514, 60169, 49617, 59712, 10811, 57529, 44144, 26235, 22, 38055, 27288, 1432, 28174, 15528,    \
        62259, 4287, 31736, 49241, 32359, 11, 44707, 53713, 7154, 64573, 30526, 55769, 22268, 4920, 50660, 28584, 5,   \
        24818, 52911, 37910, 45291, 23092, 2132, 26712, 11998, 50253, 31801, 2, 11936, 62989, 13, 12229, 9893, 12346,  \
        28899, 5275, 15201, 1417, 1, 55948, 57756, 18969, 24524, 11228, 20043, 33382, 17857, 31999, 3049, 18885,       \
        59690, 17353, 36177, 43097, 34536, 27179, 5648, 53391, 9549, 13417, 53313, 15377, 31156, 21203, 26599, 41025,  \
        36763, 22268, 960, 45618, 51512, 17523, 62369, 12829, 20883, 29947, 60491, 13915, 38942, 34879, 10437, 11740,  \
        60876, 38675, 18741, 37409, 56233, 25123, 18229, 49329, 19188, 46127, 22444, 62482, 5812, 44994, 4649, 54340,  \
        7890, 16492, 46517, 38580, 29873, 26488, 58161, 9656, 47429, 39972, 42284, 18309, 17580, 63321, 7480, 15527,   \
        12100, 25317, 44742, 52730, 54343, 33840,

namespace {
// A constant copy is needed because drawing overwrites RandomWords in place.
constexpr uint32_t StartWords[250] = {START_WORDS};
}   // namespace

uint32_t RandomWords[250] = {START_WORDS};
int RandomIndex = 0;
uint32_t LcgSeed = 1;

void ResetRandomState()
{
    std::memcpy(RandomWords, StartWords, sizeof RandomWords);
    RandomIndex = 0;
    LcgSeed = 1;
}

void SetLcgSeed(uint32_t seed) { LcgSeed = seed; }

// The product wraps at 32 bits and bits 16 to 30 are returned, 0 to 32767. From seed 1 the state
// becomes 22695478 and the result is 346.
int NextLcg()
{
    LcgSeed = LcgSeed * 22695477u + 1u;
    return static_cast<int>((LcgSeed >> 16) & 0x7FFF);
}

void SeedRandom(uint32_t seed)
{
    SetLcgSeed(seed);
    RandomIndex = 0;
    for (int i = 0; i < 250; ++i) RandomWords[i] = static_cast<uint32_t>(NextLcg());
    // NextLcg gives 15 bits, so bit 15 comes from a second pass, set by draws from 16385 up.
    for (int i = 0; i < 250; ++i)
        if (NextLcg() > 0x4000) RandomWords[i] |= 0x8000;
    // Exclusive-or can never set a bit that is zero in the whole ring. These 16 words rule that
    // out: word 3 gets 0x8000, word 14 keeps its low 15 bits with 0x4000 set, and word 168 becomes
    // 1.
    uint32_t mask = 0xFFFF, top = 0x8000;
    for (int j = 0; j < 16; ++j) {
        int k = 11 * j + 3;
        RandomWords[k] = (RandomWords[k] & mask) | top;
        mask >>= 1;
        top >>= 1;
    }
}

uint32_t NextRandomWord()
{
    // The partner stands 103 places ahead around the ring, last written 147 draws ago: index 146
    // pairs with 249, index 147 with 0.
    int j = RandomIndex >= 147 ? RandomIndex - 147 : RandomIndex + 103;
    RandomWords[RandomIndex] ^= RandomWords[j];
    uint32_t w = RandomWords[RandomIndex];
    RandomIndex = RandomIndex >= 249 ? 0 : RandomIndex + 1;
    return w;
}

int (*RandomDrawHook)(int n) = nullptr;

int RandomWordBelow(int n)
{
    if (RandomDrawHook) return RandomDrawHook(n);
    // No divisor for n <= 0, and no limit above 65535 that a draw could meet.
    if (n <= 0) return 0;
    if (n > 65535) return static_cast<int>(NextRandomWord());
    uint32_t un = static_cast<uint32_t>(n);
    // Draws at or above the largest multiple of n are repeated, since they would favour small
    // remainders. For n = 100 the limit is 65500.
    uint32_t limit = (65535u / un) * un;
    uint32_t w;
    do {
        w = NextRandomWord();
    } while (w >= limit);
    return static_cast<int>(w % un);
}

// At least 0 and below 1, in steps of 1/65536; RandomDrawHook is not asked.
double RandomFraction() { return NextRandomWord() / 65536.0; }

void FillRandomWords(uint16_t* values, int count, int multiplier)
{
    if (!values || count <= 0 || multiplier <= 0) return;
    // The product is formed in 64 bits so it can't overflow; values must have room for that many
    // words, each 0 to 65534.
    int64_t total = static_cast<int64_t>(count) * multiplier;
    for (int64_t i = 0; i < total; ++i) values[i] = static_cast<uint16_t>(RandomWordBelow(65535));
}
