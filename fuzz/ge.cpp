// The GE data loader and interpreter: the input is a u16 length L, then L bytes
// of "GeIndex.dat" (none when L is 0), then the bytes of GE data file 0. The
// loader indexes them, every indexed record is fetched and its parameters
// read, and each script is stepped a bounded number of times with handlers
// that advance, continue, jump, call, return and wait.
#include <cstring>

#include "datakit/ge.h"
#include "fuzz_common.h"
#include "ge/GeScript.h"

namespace {

// Splits the input into an index file and a data file, loads them through the GE loader, and runs
// the scripts found. The handlers steer the interpreter: those that move on call NextCommand
// themselves, and some also call GeContinue. Interpreter state is global and outlives one input,
// so Reset runs before and after each.
void Advance(GeParamBlock*) { NextCommand(1); }
void Continue(GeParamBlock* p)
{
    // The count comes from the input, so the reads stop at 24.
    for (uint32_t i = 0; i < p->count && i < 24; ++i) (void)GeParam((int)i, p);
    NextCommand(1);
    GeContinue();
}
void Jump(GeParamBlock* p)
{
    // The parameter takes the place of the usual 1, so the step may be negative, as with the -1 in
    // the seeds.
    NextCommand(GeParam(0, p));
    GeContinue();
}
void Call(GeParamBlock* p)
{
    // Moves past the call before switching scripts, so that the caller does not meet the same call
    // again when control comes back.
    NextCommand(1);
    SelectScript(GeParam(0, p));
    GeContinue();
}
void Return(GeParamBlock*)
{
    NextCommand(1);
    SwitchBack(0);
    GeContinue();
}
// Leaves the position alone, so the script stays on this command.
void Wait(GeParamBlock*) {}
void SetFlag(GeParamBlock* p)
{
    GameFlags.Put(GeParam(0, p), GeParam(1, p));
    NextCommand(1);
}

void Reset()
{
    FreeScriptCache();
    ReleaseInterpreter(1);
    std::memset(GeFileNames, 0, sizeof GeFileNames);
    NowTalkID = PrevTalkID = WinFightScriptID = -1;
    ClearGameFlags();
}

}   // namespace

static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    std::map<int, datakit::GeDataFile> demo = datakit::GeDemoFiles();
    std::map<int, datakit::GeDataFile> only0 = {{0, demo[0]}};
    std::vector<uint8_t> file = demo[0].Bytes();
    std::vector<uint8_t> index = datakit::BuildGeIndex(only0);
    for (bool withIndex : {false, true}) {
        std::vector<uint8_t> s;
        // The length goes in low byte first, as the entry point reads it; 0 means no index file.
        uint16_t l = withIndex ? (uint16_t)index.size() : 0;
        s.push_back((uint8_t)l);
        s.push_back((uint8_t)(l >> 8));
        if (withIndex) s.insert(s.end(), index.begin(), index.end());
        s.insert(s.end(), file.begin(), file.end());
        seeds.push_back(s);
    }
    // Calls, returns and jumps between two scripts.
    datakit::GeDataFile calls;
    datakit::GeRecordWriter a(datakit::kGeHeadScript, 1), b(datakit::kGeHeadScript, 2);
    // Script 1 calls script 2, and its 0x2040 with -1 leads back towards that call. Script 2 has a
    // wait before its return.
    a.Cmd(0x2001, 0, {2}).Cmd(0x2040, 0, {-1}).Cmd(0x2013, 0, {5, 1}).Text(0xF002, 1, "x");
    b.Cmd(0x2012, 1, {7, 8}).Cmd(0x2051, 2, {3}).Cmd(0x2002, 0, {});
    calls.records = {a, b};
    std::vector<uint8_t> s = {0, 0};
    std::vector<uint8_t> cb = calls.Bytes();
    s.insert(s.end(), cb.begin(), cb.end());
    seeds.push_back(s);
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const std::string& dir = fuzz::ScratchDir();
    size_t l = data[0] | (size_t)data[1] << 8;
    // An overlong length is cut to what is there: 10 bytes claiming 500 give an 8-byte index and
    // an empty data file.
    if (l > size - 2) l = size - 2;
    // An index left by an earlier input must go, since none is written when the length is 0.
    std::remove((dir + "GeIndex.dat").c_str());
    if (l > 0 && !fuzz::PutFile(dir + "GeIndex.dat", data + 2, l)) return 0;
    if (!fuzz::PutFile(dir + "GeData0.dat", data + 2 + l, size - 2 - l)) return 0;

    Reset();
    std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", dir.c_str());
    InitInterpreter();
    GeInit();
    // Handlers are registered under the 16-bit command code with 0x7F00 above it: 0x2012 in a
    // record becomes 0x7F002012.
    RegisterCommand(0x7F002012, Advance);
    RegisterCommand(0x7F002013, SetFlag);
    RegisterCommand(0x7F002040, Jump);
    RegisterCommand(0x7F002001, Call);
    RegisterCommand(0x7F002002, Return);
    RegisterCommand(0x7F002051, Wait);
    RegisterCommand(0x7F00F002, Continue);
    RegisterCommand(0x7F00FFFF, Wait);

    // Every indexed record, its parameters read.
    int fetched = 0;
    // The limit of 64 records is shared by all modes.
    for (int mode = 0; mode < GE_MODE_COUNT && fetched < 64; ++mode) {
        RecordList* list = GeModeList(mode);
        for (uint32_t i = 0; list && i < list->Count() && fetched < 64; ++i, ++fetched) {
            RecordNode* e = list->At(i);
            uint32_t id = 0;
            // The id sits at bytes 4 to 7, hence the size check; memcpy avoids an unaligned read.
            // Shorter records are looked up as id 0.
            if (e && e->record && e->size >= 8) std::memcpy(&id, (uint8_t*)e->record + 4, 4);
            GeRecord* rec = GeGetRecord(mode, (int)id);
            if (!rec) continue;
            // Holds the record for the rest of this pass, while its commands are being unpacked.
            GeRecordPin pin(rec);
            for (uint32_t n = 0; n < rec->Count() && n < 64; ++n) {
                GeParamBlock p{};
                GeUnpackParams(rec->At(n), &p);
                (void)GeParam(0, &p);
                (void)GeParam(1000, &p);
            }
        }
    }

    // The scripts, each stepped a few times.
    RecordList* scripts = GeModeList(2);
    for (uint32_t i = 0; scripts && i < scripts->Count() && i < 8; ++i) {
        RecordNode* e = scripts->At(i);
        uint32_t id = 0;
        if (e && e->record && e->size >= 8) std::memcpy(&id, (uint8_t*)e->record + 4, 4);
        if (!SelectScript((int32_t)id)) continue;
        // The step limit is what ends scripts that wait or jump backwards forever.
        for (int step = 0; step < 8; ++step) {
            StepScript();
            ScriptFinished(0);
        }
    }
    Reset();
    return 0;
}
