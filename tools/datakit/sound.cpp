/*
 * Generates audio fixtures, mostly as byte vectors. SinePcm16 makes samples, PcmBytes lowers them
 * to bytes, and MakeWav or MakeKind0Record wraps those with the 16-byte format block from
 * PcmFormat. MakeSoundBank then gathers such records behind a fixed directory. The bit depth given
 * to the wrapper must match the one given to PcmBytes, as nothing here compares them.
 */
#include "datakit/sound.h"

#include <cmath>

#include "datakit/bytes.h"
#include "platform/audio.h"

namespace datakit {

std::vector<int16_t> SinePcm16(int frames, int rate, int channels, double hz, int amplitude)
{
    std::vector<int16_t> pcm;
    pcm.reserve((size_t)frames * (size_t)channels);
    for (int i = 0; i < frames; i++) {
        // The phase comes from the frame index, not a running sum, so rounding errors don't pile
        // up.
        int16_t v = (int16_t)std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
        for (int c = 0; c < channels; c++) pcm.push_back(v);
    }
    return pcm;
}

std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& pcm, int bits)
{
    std::vector<uint8_t> out;
    for (int16_t v : pcm) {
        if (bits == 8) {
            // The high byte is shifted to unsigned: -32768 gives 0, 0 gives 128 and 32767 gives
            // 255.
            out.push_back((uint8_t)((v >> 8) + 128));
        } else {
            out.push_back((uint8_t)(v & 0xFF));
            out.push_back((uint8_t)((uint16_t)v >> 8));
        }
    }
    return out;
}

namespace {

void PcmFormat(Bytes& b, int channels, int rate, int bits)
{
    b.u16(1);
    b.u16((uint16_t)channels);
    b.u32((uint32_t)rate);
    // Bytes per second, then bytes per frame: 2 channels at 44,100 Hz and 16 bits give 176,400 and
    // 4.
    b.u32((uint32_t)(rate * channels * bits / 8));
    b.u16((uint16_t)(channels * bits / 8));
    b.u16((uint16_t)bits);
}

}   // namespace

std::vector<uint8_t> MakeWav(int channels, int rate, int bits, const std::vector<uint8_t>& pcmBytes)
{
    Bytes b;
    b.str("RIFF");
    // 36 counts the bytes between this field and the samples: 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data chunk's header.
    b.u32((uint32_t)(36 + pcmBytes.size()));
    b.str("WAVE");
    b.str("fmt ");
    b.u32(16);
    PcmFormat(b, channels, rate, bits);
    b.str("data");
    b.u32((uint32_t)pcmBytes.size());
    b.raw(pcmBytes.data(), pcmBytes.size());
    // RIFF chunks start on even bytes, so an odd data chunk gets a pad byte that its stated length
    // leaves out.
    if (pcmBytes.size() & 1) b.u8(0);
    return b.data;
}

std::vector<uint8_t> MakeKind0Record(int channels, int rate, int bits, const std::vector<uint8_t>& pcmBytes)
{
    Bytes b;
    PcmFormat(b, channels, rate, bits);
    b.str("da");
    b.u16(0);
    b.raw(pcmBytes.data(), pcmBytes.size());
    // The loader states a data size of the record's length - 24: four bytes
    // past the samples make every sample part of the data chunk.
    b.zeros(4);
    return b.data;
}

std::vector<uint8_t> MakeSilentMp3(int frames)
{
    // Header FF FB 90 C4: MPEG-1, Layer III, no CRC, 128 kbit/s, 44,100 Hz, mono.
    // All-zero side information and main data decode to silence.
    const int frameBytes = 144 * 128000 / 44100;   // 417, no padding
    Bytes b;
    for (int f = 0; f < frames; f++) {
        b.u8(0xFF);
        b.u8(0xFB);
        b.u8(0x90);
        b.u8(0xC4);
        b.zeros(frameBytes - 4);
    }
    return b.data;
}

std::vector<uint8_t> MakeSoundBank(const std::vector<SoundBankEntry>& entries)
{
    Bytes b;
    b.str("SNDBANK");
    b.zeros(28 - 7);
    b.zeros(3000 * 44);
    // Records lie in list order; if an effect appears twice, the later one takes over the
    // directory entry and the earlier bytes stay in the bank.
    for (const SoundBankEntry& e : entries) {
        if (e.effect < 1 || e.effect > 3000) continue;
        uint32_t offset = (uint32_t)b.size();
        b.raw(e.bytes.data(), e.bytes.size());
        size_t at = 28 + (size_t)(e.effect - 1) * 44;
        uint32_t len = e.forceLength ? e.forceLength : (uint32_t)e.bytes.size();
        b.put32(at + 20, (len & 0x03FFFFFF) | 0xA8000000u);   // high bits are not read
        b.put32(at + 24, e.forceOffset ? e.forceOffset : offset);
        b.put32(at + 32, (uint32_t)(e.kind & 3) | 0x1230u);   // nor are the bits above the kind
    }
    return b.data;
}

bool WriteTestClip(const std::string& path, int width, int height, int frames, int fps, bool withTone)
{
    return VideoWriteTestClip(path.c_str(), width, height, frames, fps, withTone ? 1 : 0) == 1;
}

bool WriteSoundBank(const std::string& path, const std::vector<SoundBankEntry>& entries)
{
    return WriteFile(path, MakeSoundBank(entries));
}

}   // namespace datakit
