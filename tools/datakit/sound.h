// Sound fixtures: RIFF WAVE images, silent MP3 frames, the effect bank "all.snd".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

// Interleaved 16-bit sine, amplitude 0..32767.
std::vector<int16_t> SinePcm16(int frames, int rate, int channels, double hz, int amplitude);
// Samples as little-endian bytes (8-bit: unsigned, from the high byte).
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& pcm, int bits);

// A PCM RIFF WAVE file.
std::vector<uint8_t> MakeWav(int channels, int rate, int bits, const std::vector<uint8_t>& pcmBytes);

// A kind-0 bank record: the 16-byte PCM format, "da", two unused bytes, the samples,
// four pad bytes (the loader's data chunk is the record's length - 24).
std::vector<uint8_t> MakeKind0Record(int channels, int rate, int bits, const std::vector<uint8_t>& pcmBytes);

// n MPEG-1 Layer III frames of silence (44,100 Hz mono, 128 kbit/s; 1,152 samples each).
std::vector<uint8_t> MakeSilentMp3(int frames);

struct SoundBankEntry {
    int effect = 0;   // 1..3000
    int kind = 1;     // 0 headerless wave record, 1 complete file
    std::vector<uint8_t> bytes;
    // Damage for tests: stated length and offset instead of the real ones (0 = real).
    uint32_t forceLength = 0;
    uint32_t forceOffset = 0;
};

// The bank image: a 28-byte head, 3,000 directory entries of 44 bytes, the records.
std::vector<uint8_t> MakeSoundBank(const std::vector<SoundBankEntry>& entries);
bool WriteSoundBank(const std::string& path, const std::vector<SoundBankEntry>& entries);

// A short clip encoded at test time (FFV1 in NUT; see VideoWriteTestClip):
// frame k filled with red 8k, green 255 - 8k, blue 100; with tone, a PCM track.
bool WriteTestClip(const std::string& path, int width, int height, int frames, int fps, bool withTone);

}   // namespace datakit
