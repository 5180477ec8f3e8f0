// The effect bank "all.snd" and the effect player: the digital driver (shared
// with the streams and the video), a pool of at most 16 samples, records
// loaded when played and freed when the last sample of the effect is reaped.
#include "audio/audio.h"

#include <cstdio>
#include <cstring>

#include "platform/audio.h"
#include "shell/File.h"
#include "shell/memory.h"

// Plays numbered sound effects out of one bank file through a fixed pool of samples. Init reads
// the bank's directory and then opens the driver, which fills the pool. Play loads a record, or
// shares the one already in memory, and moves a sample from the free list to the active list.
// Update has to be called regularly: it returns finished samples to the free list and lets go of
// their records. The state is in P, and a record's play count decides when its data is freed.
int HighestEffectNumber = 0;

namespace {

// A node is on the active list or the free list and keeps its sample handle in both; the handles
// are released at Shutdown.
struct SampleNode {
    SoundSample* handle;
    SampleNode* next;
};

struct EffectPlayerState {
    cFile file;   // "all.snd"
    uint32_t fileSize = 0;
    SoundDriver* driver = nullptr;
    int initialised = 0;
    int acquired = 0;
    int sampleCount = 0;
    int rate = 44100;
    int bits = 16;
    int channels = 2;
    char description[512] = {};
    char lastError[1024] = {};
    SampleNode* active = nullptr;   // newest first
    SampleNode* freeList = nullptr;
    EffectBankEntry* bank = nullptr;
};

EffectPlayerState P;

// The low 26 bits of lengthKind hold the record's length and the two bits above them its kind.
constexpr uint32_t kLengthMask = 0x03FFFFFF;
constexpr int kDirBytes = kEffectCount * kEffectDirEntry;   // 132,000

bool IsOpen() { return P.initialised == 1 && P.acquired == 1; }

void CopyError(const char* text) { snprintf(P.lastError, sizeof P.lastError, "%s", text ? text : ""); }

// The top byte is cast before the shift, since shifting a set high bit into a signed int's sign
// would be trouble.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}

// Effect numbers start at 1, so effect 1 is bank[0]. Numbers out of range and a bank that is not
// loaded both give null.
EffectBankEntry* Entry(int n)
{
    if (!P.bank || n < 1 || n > kEffectCount) return nullptr;
    return &P.bank[n - 1];
}

// One play of effect n is over: at the last one the record is freed.
void DropPlayCount(int n)
{
    EffectBankEntry* e = Entry(n);
    if (!e) return;
    if (e->playCount > 0) e->playCount--;
    if (e->playCount == 0 && e->data) {
        MEM_FREE(e->data);
        e->data = nullptr;
        e->dataSize = 0;
    }
}

int OpenBank(const char* folder)
{
    char path[1024];
    snprintf(path, sizeof path, "%sall.snd", folder ? folder : "");
    if (!P.file.Open(path, OPEN_EXISTING, GENERIC_READ)) {
        CopyError("SFX file connot open.");
        return 0;
    }
    int32_t size = P.file.Size();
    // A failed or negative size becomes 0, which makes LoadEffect refuse each record.
    P.fileSize = size > 0 ? (uint32_t)size : 0;
    P.bank = static_cast<EffectBankEntry*>(MEM_ALLOC_ZERO(sizeof(EffectBankEntry) * kEffectCount));
    uint8_t* dir = static_cast<uint8_t*>(MEM_ALLOC_ZERO(kDirBytes));
    if (!P.bank || !dir) {
        // Clearing P.bank matters: Init takes a non-null bank as already opened and would skip
        // this function on the next try.
        MEM_FREE(P.bank);
        MEM_FREE(dir);
        P.bank = nullptr;
        P.file.Close();
        CopyError("SFX file connot open.");
        return 0;
    }
    // A bank shorter than its directory: the entries past its end stay empty.
    uint32_t got = kDirBytes;
    // Read takes the wanted byte count in got and leaves the count it read there.
    if (!P.file.SeekBegin(kEffectDirOffset) || !P.file.Read(dir, &got)) got = 0;
    // Zeroed entries have offset 0, which LoadEffect treats as no record.
    if (got < (uint32_t)kDirBytes) memset(dir + got, 0, kDirBytes - got);
    for (int i = 0; i < kEffectCount; i++) {
        const uint8_t* d = dir + i * kEffectDirEntry;
        P.bank[i].offset = Le32(d + 24);
        // Packs length and kind into one word: length 0x1000 with kind 1 becomes 0x04001000.
        P.bank[i].lengthKind = (Le32(d + 20) & kLengthMask) | ((Le32(d + 32) & 3u) << 26);
        P.bank[i].playCount = 0;
        P.bank[i].data = nullptr;
        P.bank[i].dataSize = 0;
    }
    MEM_FREE(dir);
    return 1;
}

void AllocatePool()
{
    // Eight mixer channels are left for other sounds. With 20 channels the pool gets 12 samples;
    // with 8 or fewer it stays empty and Play starts nothing.
    int count = AudioGetPreference(SOUND_PREF_MIXER_CHANNELS) - 8;
    if (count > kMaxEffectSamples) count = kMaxEffectSamples;
    P.sampleCount = 0;
    for (int i = 0; i < count; i++) {
        SampleNode* node = static_cast<SampleNode*>(MEM_ALLOC_ZERO(sizeof(SampleNode)));
        if (!node) break;
        node->handle = AudioAllocateSample(P.driver);
        // Running out of samples is no failure: the pool keeps those it has got so far.
        if (!node->handle) {
            MEM_FREE(node);
            CopyError(AudioLastError());
            break;
        }
        AudioInitSample(node->handle);
        node->next = P.freeList;
        P.freeList = node;
        P.sampleCount++;
    }
}

// The ladder of output formats; true with the driver open.
int OpenDriver()
{
    P.channels = 2;
    P.rate = 44100;
    P.bits = 16;
    AudioSetPreference(SOUND_PREF_USE_WAVEOUT, 0);
    // Tries 44100, 22050 and 11025 Hz in 16 bits, then the same rates in 8 bits. The first rate is
    // tried with the waveOut preference off and then on; once on, it stays on for the lower rates.
    while (P.rate >= 11025) {
        SoundDriver* d = nullptr;
        if (AudioOpenDriver(&d, P.rate, P.bits, P.channels) == 0) {
            AudioDriverConfiguration(d, nullptr, nullptr, P.description, sizeof P.description);
            // A driver that calls itself emulated is turned down once and reopened through
            // waveOut, where the description no longer matters.
            if (AudioGetPreference(SOUND_PREF_USE_WAVEOUT) != 0 || !strstr(P.description, "Emulated")) {
                P.driver = d;
                P.initialised = 1;
                P.acquired = 1;
                AllocatePool();
                return 1;
            }
            AudioCloseDriver(d);
            AudioSetPreference(SOUND_PREF_USE_WAVEOUT, 1);
            continue;
        }
        CopyError(AudioLastError());
        if (AudioGetPreference(SOUND_PREF_USE_WAVEOUT) == 0) {
            AudioSetPreference(SOUND_PREF_USE_WAVEOUT, 1);
            continue;
        }
        // After 11025 the rate becomes 5512, which either restarts the ladder in 8 bits or, if
        // already there, ends the loop.
        P.rate /= 2;
        if (P.rate < 11025 && P.bits == 16) {
            P.rate = 44100;
            P.bits = 8;
        }
    }
    P.driver = nullptr;
    return 0;
}

// The active list is newest first, so the first match is the latest play of the effect.
SampleNode* FindNewest(int n)
{
    for (SampleNode* s = P.active; s; s = s->next)
        if (AudioSampleUserData(s->handle, 0) == n) return s;
    return nullptr;
}

// Walks the links rather than the nodes, so the head of the list needs no special case.
void Unlink(SampleNode* node)
{
    for (SampleNode** pp = &P.active; *pp; pp = &(*pp)->next) {
        if (*pp == node) {
            *pp = node->next;
            node->next = nullptr;
            return;
        }
    }
}

int Clamp127(int v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

}   // namespace

namespace EffectPlayer {

// If the driver does not open, the bank stays loaded, and a later call tries just the driver
// again.
int Init(const char* folder)
{
    if (IsOpen()) return 1;
    if (!P.bank && !OpenBank(folder)) return 0;
    return OpenDriver();
}

// Also frees records still loaded, so no sample may be playing from them when this is called.
void FreeBank()
{
    if (P.bank) {
        for (int i = 0; i < kEffectCount; i++)
            if (P.bank[i].data) MEM_FREE(P.bank[i].data);
        MEM_FREE(P.bank);
        P.bank = nullptr;
    }
    P.file.Close();
    P.fileSize = 0;
}

int Shutdown()
{
    if (P.initialised) {
        // Samples are ended and released before FreeBank, because they play straight from the
        // records' memory. The driver goes last.
        for (SampleNode* list : {P.active, P.freeList}) {
            while (list) {
                SampleNode* next = list->next;
                AudioEndSample(list->handle);
                AudioReleaseSample(list->handle);
                MEM_FREE(list);
                list = next;
            }
        }
        P.active = nullptr;
        P.freeList = nullptr;
        FreeBank();
        AudioCloseDriver(P.driver);
        P.driver = nullptr;
        P.initialised = 0;
        P.acquired = 0;
        P.sampleCount = 0;
    } else if (P.bank) {
        FreeBank();   // a bank opened without a driver would otherwise stay allocated
    }
    return 1;
}

SoundDriver* DriverHandle() { return P.driver; }

int SetMasterVolume(int volume)
{
    if (!P.initialised) return 0;
    AudioSetMasterVolume(P.driver, Clamp127(volume));
    return AudioMasterVolume(P.driver);
}

// Returns a new buffer that the caller must free, or null. The range check compares the length
// with fileSize minus offset, as a sum could wrap: in a bank of 1000 bytes, a record at 900 may be
// 100 bytes long but not 101. Kind 0 is stored without the start of its WAVE header, which is put
// back here; kind 1 is returned as stored.
uint8_t* LoadEffect(int n, uint32_t* size)
{
    if (size) *size = 0;
    EffectBankEntry* e = Entry(n);
    if (!e || e->offset == 0) return nullptr;
    uint32_t len = e->lengthKind & kLengthMask;
    uint32_t kind = (e->lengthKind >> 26) & 3;
    // Records past the bank's end, empty ones and kinds we cannot read are refused.
    if (len == 0 || kind >= 2 || e->offset >= P.fileSize || len > P.fileSize - e->offset) return nullptr;
    // The data size written below is len - 24, which would wrap to a huge unsigned number for a
    // smaller length.
    if (kind == 0 && len < 24) return nullptr;   // too short for its rebuilt header
    uint32_t gap = kind == 0 ? 24 : 0;
    // The cast cannot overflow: the offset is below fileSize, which came from a positive int32_t.
    if (!P.file.SeekBegin((int32_t)e->offset)) return nullptr;
    uint8_t* buf = static_cast<uint8_t*>(MEM_ALLOC(len + gap));
    if (!buf) return nullptr;
    // The rebuilt header's fixed bytes; the sizes and the format are filled below.
    static constexpr uint8_t kHead[24] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                          'f', 'm', 't', ' ', 0, 0, 0, 0, 0,   0,   0,   0};
    if (kind == 0) memcpy(buf, kHead, sizeof kHead);
    uint32_t got = len;
    if (!P.file.Read(buf + gap, &got) || got < len) {
        MEM_FREE(buf);
        return nullptr;
    }
    len = got;
    if (kind == 0) {
        // Moves the stored format down behind the rebuilt chunk size. The ranges overlap, hence
        // memmove. The format takes 16 bytes; the last two of the 18 land at 36 and 37, just
        // before the letters written next.
        memmove(buf + 20, buf + 24, 18);
        Put32(buf + 4, len);
        Put32(buf + 16, 16);
        buf[38] = 't';
        buf[39] = 'a';
        Put32(buf + 40, len - 24);
    }
    if (size) *size = len + gap;
    return buf;
}

// The result is 0 on each path, so it does not tell whether a sound started.
int Play(int n, int volume, int pan, int loopCount)
{
    if (!IsOpen() || n == 0) return 0;
    EffectBankEntry* e = Entry(n);
    if (!e) return 0;   // outside 1..3000
    if (n > HighestEffectNumber) HighestEffectNumber = n;
    uint8_t* buffer;
    uint32_t size;
    bool fresh = false;
    // A record already playing is shared, so several samples can read the same buffer.
    if (e->playCount > 0 && e->data) {
        buffer = e->data;
        size = e->dataSize;
    } else {
        buffer = LoadEffect(n, &size);
        if (!buffer) return 0;
        fresh = true;
    }
    SampleNode* node = P.freeList;
    if (!node) {
        // With no free sample the new play is dropped and older ones go on. A shared buffer is
        // left alone, since other samples are using it.
        if (fresh) MEM_FREE(buffer);
        return 0;
    }
    P.freeList = node->next;
    node->next = nullptr;
    AudioInitSample(node->handle);
    // The first four bytes pick the decoder: RIFF data is opened as a WAVE file, the rest as mp3.
    int ok = (size >= 4 && memcmp(buffer, "RIFF", 4) == 0)
                 ? AudioSetSampleFile(node->handle, buffer, size)
                 : AudioSetNamedSampleFile(node->handle, ".mp3", buffer, size);
    if (!ok) {
        CopyError(AudioLastError());
        node->next = P.freeList;
        P.freeList = node;
        // A play count of 0 means the buffer was loaded for this call and has no other user.
        if (e->playCount == 0) {
            MEM_FREE(buffer);
            if (e->data == buffer) e->data = nullptr;
        }
        return 0;
    }
    e->playCount++;
    e->data = buffer;
    e->dataSize = size;
    // The effect number travels with the sample; FindNewest, StopAll and Update read it back to
    // find the record.
    AudioSetSampleUserData(node->handle, 0, n);
    AudioSetSampleVolume(node->handle, Clamp127(volume));
    // Pan comes in centred on 0 and is shifted to the driver's 0 to 127: -63 gives 0, 0 gives 63
    // and 64 gives 127.
    AudioSetSamplePan(node->handle, Clamp127(pan + 63));
    AudioSetSampleLoopCount(node->handle, loopCount);
    AudioStartSample(node->handle);
    node->next = P.active;
    P.active = node;
    return 0;
}

// Zero or a negative number asks about all effects. A finished sample counts as playing until
// Update has reaped it.
int IsDone(int n)
{
    if (n <= 0) return P.active == nullptr;
    return FindNewest(n) == nullptr;
}

// Stops the newest play of the effect; older ones continue.
void Stop(int n)
{
    if (!IsOpen() || n == 0) return;
    SampleNode* node = FindNewest(n);
    if (!node) return;
    // The sample must end before the play count drops, because the last drop frees the memory it
    // plays from.
    AudioEndSample(node->handle);
    DropPlayCount(n);
    Unlink(node);
    node->next = P.freeList;
    P.freeList = node;
}

void StopAll()
{
    if (!IsOpen()) return;
    while (P.active) {
        SampleNode* node = P.active;
        P.active = node->next;
        AudioEndSample(node->handle);
        DropPlayCount((int)AudioSampleUserData(node->handle, 0));
        node->next = P.freeList;
        P.freeList = node;
    }
}

void SetVolume(int n, int volume)
{
    if (!IsOpen()) return;
    if (SampleNode* node = FindNewest(n)) AudioSetSampleVolume(node->handle, Clamp127(volume));
}

void SetPan(int n, int pan)
{
    if (!IsOpen()) return;
    if (SampleNode* node = FindNewest(n)) AudioSetSamplePan(node->handle, Clamp127(pan + 63));
}

// Here pp moves on just when a node stays; after a removal it already points at the next one.
void Update()
{
    if (!IsOpen()) return;
    SampleNode** pp = &P.active;
    while (*pp) {
        SampleNode* node = *pp;
        int status = AudioSampleStatus(node->handle);
        if (status == SOUND_FREE || status == SOUND_DONE) {
            *pp = node->next;
            node->next = P.freeList;
            P.freeList = node;
            AudioSetSampleVolume(node->handle, 0);
            AudioEndSample(node->handle);
            DropPlayCount((int)AudioSampleUserData(node->handle, 0));
        } else {
            pp = &node->next;
        }
    }
}

// The leading :: picks the helper above; without it the function would call itself.
int IsOpen() { return ::IsOpen() ? 1 : 0; }
int SampleCount() { return P.sampleCount; }

int ActiveCount()
{
    int c = 0;
    for (SampleNode* s = P.active; s; s = s->next) c++;
    return c;
}

const char* LastError() { return P.lastError; }
const char* DriverDescription() { return P.description; }
const EffectBankEntry* BankEntry(int n) { return Entry(n); }

int NewestVolume(int n)
{
    SampleNode* node = FindNewest(n);
    return node ? AudioSampleVolume(node->handle) : -1;
}

int NewestPan(int n)
{
    SampleNode* node = FindNewest(n);
    return node ? AudioSamplePan(node->handle) : -1;
}

}   // namespace EffectPlayer
