// A save killed with SIGKILL at every point between its writes (and once not
// at all), over fifty seeds: afterwards the slot holds the old save or the new
// one, whole and loadable, never a damaged file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "../savefile/save_fixture.h"

using namespace savetest;

namespace {

int KillAt = -1;
int Chunks = 0;

int KillBeforeChunk(int chunk)
{
    if (chunk == KillAt) kill(getpid(), SIGKILL);
    return SAVE_STEP_GO;
}

int CountChunks(int chunk)
{
    if (chunk + 1 > Chunks) Chunks = chunk + 1;
    return SAVE_STEP_GO;
}

class SaveUnderKill : public SaveGame {};

}   // namespace

TEST_F(SaveUnderKill, TheSlotHoldsTheOldSaveOrTheNewOne)
{
    const int slot = 3;
    PartyMoney = 100;
    PackGameState();
    SetSaveWriteHook(CountChunks);
    ASSERT_TRUE(WriteSaveFile(slot, SaveSlotBlock));
    SetSaveWriteHook(nullptr);
    ASSERT_GE(Chunks, 2);
    std::vector<uint8_t> current = ReadBytes(SlotPath(slot));
    int32_t currentMoney = 100;

    std::mt19937 rng(20261226);
    int killed = 0, completed = 0;
    for (int seed = 0; seed < 50; ++seed) {
        const int32_t money = 1000 + seed;
        // Every step between writes, the last one before the rename, or none.
        const int at = (int)(rng() % (uint32_t)(Chunks + 1));
        const bool none = at == Chunks;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            PartyMoney = money;
            PackGameState();
            KillAt = none ? -1 : at;
            SetSaveWriteHook(KillBeforeChunk);
            _exit(WriteSaveFile(slot, SaveSlotBlock) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (none) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "seed " << seed;
            ++completed;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "seed " << seed;
            ++killed;
        }

        const std::vector<uint8_t> now = ReadBytes(SlotPath(slot));
        const bool old = now == current;
        PartyMoney = -1;
        ASSERT_EQ(ReadSaveFile(slot, SaveSlotBlock, 1), 1) << "seed " << seed << ": the slot does not load";
        if (old) {
            EXPECT_EQ(PartyMoney, currentMoney) << "seed " << seed;
        } else {
            // Anything but the old file must be the new save, whole.
            EXPECT_EQ(PartyMoney, money) << "seed " << seed;
            current = now;
            currentMoney = money;
        }
        // A kill before the rename never shows the new save.
        if (!none) {
            EXPECT_TRUE(old) << "seed " << seed << " killed before chunk " << at;
        }
    }
    EXPECT_GT(killed, 30);
    EXPECT_GT(completed, 0);
}
