// The R250 generator: its seeding generator, its built-in start and the
// rejection draw.
#include <gtest/gtest.h>

#include <vector>

#include "shell/Random.h"

namespace {

TEST(Random, SeedingGeneratorFirstValue)
{
    SetLcgSeed(1);
    EXPECT_EQ(NextLcg(), 346);
    EXPECT_EQ(LcgSeed, 22695478u);
    SetLcgSeed(0xFFFFFFFFu);   // wraps modulo 2^32
    NextLcg();
    EXPECT_EQ(LcgSeed, 0xFFFFFFFFu * 22695477u + 1u);
}

TEST(Random, BuiltInStartingState)
{
    ResetRandomState();
    const uint32_t head[8] = {15301, 57764, 10921, 56345, 19316, 43154, 54727, 49252};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(RandomWords[i], head[i]) << i;
    for (int j = 0; j < 16; ++j) {
        uint32_t w = RandomWords[11 * j + 3];
        EXPECT_TRUE(w & (0x8000u >> j)) << j;
        EXPECT_EQ(w >> (16 - j), 0u) << j;
    }
    for (uint32_t w : RandomWords) EXPECT_LT(w, 65536u);
    // The first draw: word 0 XOR word 103.
    uint32_t expect = RandomWords[0] ^ RandomWords[103];
    EXPECT_EQ(NextRandomWord(), expect);
    EXPECT_EQ(RandomIndex, 1);
    ResetRandomState();
}

TEST(Random, SeedGivesItsOwnSequence)
{
    // The seeded words by hand: 250 LCG values, then the top bits, then the columns.
    SetLcgSeed(12345);
    uint32_t words[250];
    for (uint32_t& w : words) w = static_cast<uint32_t>(NextLcg());
    for (uint32_t& w : words)
        if (NextLcg() > 0x4000) w |= 0x8000;
    for (int j = 0; j < 16; ++j) words[11 * j + 3] = (words[11 * j + 3] & (0xFFFFu >> j)) | (0x8000u >> j);

    SeedRandom(12345);
    for (int i = 0; i < 250; ++i) ASSERT_EQ(RandomWords[i], words[i]) << i;
    std::vector<uint32_t> first;
    for (int i = 0; i < 600; ++i) {
        int idx = i % 250;
        int j = idx >= 147 ? idx - 147 : idx + 103;
        words[idx] ^= words[j];
        uint32_t w = NextRandomWord();
        ASSERT_EQ(w, words[idx]) << i;
        first.push_back(w);
    }
    SeedRandom(12345);
    for (uint32_t w : first) ASSERT_EQ(NextRandomWord(), w);
    SeedRandom(12346);
    int same = 0;
    for (uint32_t w : first) same += NextRandomWord() == w;
    EXPECT_LT(same, 50);
    ResetRandomState();
}

TEST(Random, BelowLimits)
{
    SeedRandom(7);
    int before = RandomIndex;
    EXPECT_EQ(RandomWordBelow(1), 0);
    EXPECT_NE(RandomIndex, before);   // a step is still taken
    for (int i = 0; i < 5000; ++i) {
        int v = RandomWordBelow(65535);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 65535);
        int s = RandomWordBelow(6);
        ASSERT_GE(s, 0);
        ASSERT_LT(s, 6);
    }
    // Only the draw 65535 is rejected: force it as the next word.
    SeedRandom(7);
    int idx = RandomIndex;
    int j = idx >= 147 ? idx - 147 : idx + 103;
    RandomWords[idx] = 0xFFFFu ^ RandomWords[j];
    uint32_t second = RandomWords[idx + 1] ^ RandomWords[idx + 1 + 103];
    EXPECT_EQ(RandomWordBelow(65535), static_cast<int>(second % 65535));
    EXPECT_EQ(RandomIndex, idx + 2);

    // Out of range: no division by zero, no endless loop.
    EXPECT_EQ(RandomWordBelow(0), 0);
    EXPECT_EQ(RandomWordBelow(-3), 0);
    int big = RandomWordBelow(100000);
    EXPECT_GE(big, 0);
    EXPECT_LT(big, 65536);
    ResetRandomState();
}

}   // namespace
