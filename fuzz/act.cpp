// Act packs (".act"): the input is one act set, stored as local id 1 of the
// first pack in a scratch folder; a few entries are stepped through both
// loaders for a while.
#include <cstring>

#include "datakit/act.h"
#include "datakit/qhv.h"
#include "fuzz_common.h"
#include "graphics/myact.h"

// Feeds one act set to the direct and the cached loader and steps records through it. FuzzSeeds
// assembles starting sets from text; the entry point writes the input into a pack, then repeats
// the same reads and steps for each loader, closing the packs after each pass.
static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    auto Asm = [](const char* text) { return datakit::AssembleAct(text); };
    seeds.push_back(datakit::BuildActSet({Asm("RF 7 SD 2 PA 0 ED PA 1 OV")}));
    seeds.push_back(datakit::BuildActSet({Asm("RF 7 SD 1 PA 0 ED PA 1 O2")}));
    seeds.push_back(datakit::BuildActSet({Asm("TN 0 LP 2 3 2 PA 0 ED PA 1 ED PA 2 ED PA 3 OV")}));
    seeds.push_back(datakit::BuildActSet(
        {Asm("GS 0x107 AH PA 0 ED OV"), Asm("LD 0x1FF AM PA 0 ED OV"), Asm("RF 3 PA 4 OV"), {}, Asm("PA 9 OV")}));
    seeds.push_back(datakit::BuildActSet({Asm("RF 7 PA 3 SD 1"), Asm("PA 9 ED OV")}));
    seeds.push_back(datakit::BuildActSet(
        {Asm("AE 0xFFF1 AT -2 AX 3 AY 4 CR 5 6 CG 7 8 CB 9 10 CL FL 1 2 3 4 5 6 7 OA 11 OX 12 OY 13 "
             "QE 0xFFF2 RF 14 RO 15 SC 512 TW 0x105 WH 16 0xFFFF WV 17 XY 0xFFFE 18 SM VI DW 0x4242 PA 19 ED OV")}));
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

static volatile uint8_t Sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    std::vector<uint8_t> set(data, data + size);
    if (!datakit::WritePack(dir + datakit::ActPackNames[0], {{1, set}})) return 0;
    SetActFolder(dir.c_str());
    SetActCacheBudget(1u << 20);
    for (int cached = 0; cached < 2; cached++) {
        SelectActLoader(cached);
        // Every word of a stream the loaders hand out lies inside its set.
        for (int entry = -1; entry < 6; entry++) {
            // The entry range deliberately runs over both ends: -1 is below the first, and the
            // largest seed has only entries 0 to 4.
            uint32_t words = 0;
            const uint8_t* stream = cached ? LoadActSetCached(1, entry, &words) : LoadActSetDirect(1, entry, &words);
            uint8_t x = 0;
            // A word is two bytes. Touching each one lets the address sanitizer catch a stream
            // that runs out of its block; a null stream is skipped.
            for (uint32_t i = 0; stream && i < 2 * words; i++) x ^= stream[i];
            // The volatile store keeps the compiler from dropping the read loop.
            Sink = x;
        }
        for (int qq = 0; qq < 3; qq++) {
            for (int d = 0; d < 2; d++) {
                ActRecord r;
                std::memset(&r, 0, sizeof r);
                // -1 equals none of the values requested below, whereas the zeros from memset
                // would equal qq 0 and dir 0.
                r.savedAct = r.savedQq = r.savedDir = -1;
                r.act = 1;
                r.qq = qq;
                r.dir = d;
                // Bounded, because a script may loop without end.
                for (int step = 0; step < 40; step++)
                    if (!StepAct(&r)) break;
            }
        }
        CloseActPacks();
    }
    // The selection outlives this call, so it is put back for the next input.
    SelectActLoader(0);
    return 0;
}
