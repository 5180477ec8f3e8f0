// Map pictures: LoadMapPicture on picture 0 of a map record in a scratch
// archive file. The input's first byte picks the form: even, the rest is the
// unpacked picture (16-bit, or a palette and an 8-bit picture), packed here;
// odd, the next four bytes are the stated unpacked size and the rest is the
// packed data as stored. A loaded picture is drawn.
#include <cstring>

#include "datakit/picture.h"
#include "fuzz_common.h"
#include "fuzz_draw.h"
#include "graphics/qhv.h"
#include "map/map.h"
#include "shell/File.h"
#include "shell/memory.h"
#include "shell/miscdraw.h"

namespace {

constexpr uint32_t kRecordBase = 16;   // some bytes before the record, as in an archive
constexpr uint32_t kMaxUnpacked = 1u << 20;

}   // namespace

static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    std::vector<uint8_t> p16 = datakit::EncodePicture(datakit::RandomPicture(3, 21, 9, 16));
    std::vector<uint8_t> p8(512);
    for (int i = 0; i < 256; i++) {
        p8[2 * i] = (uint8_t)(i * 37);
        p8[2 * i + 1] = (uint8_t)(i & 0x7F);
    }
    std::vector<uint8_t> rle8 = datakit::EncodePicture(datakit::RandomPicture(4, 17, 6, 8));
    p8.insert(p8.end(), rle8.begin(), rle8.end());
    for (const auto& pic : {p16, p8}) {
        std::vector<uint8_t> s{0};
        s.insert(s.end(), pic.begin(), pic.end());
        seeds.push_back(s);
        std::vector<uint8_t> packed = datakit::LzoPacked(pic);
        datakit::Bytes b;
        b.u8(1);
        b.u32((uint32_t)pic.size());
        b.raw(packed.data(), packed.size());
        seeds.push_back(b.data);
    }
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<uint8_t> stored;
    uint32_t unpacked = 0;
    if ((data[0] & 1) == 0) {
        std::vector<uint8_t> picture(data + 1, data + size);
        if (picture.empty() || picture.size() > kMaxUnpacked) return 0;
        stored = datakit::LzoPacked(picture);
        unpacked = (uint32_t)picture.size();
    } else {
        if (size < 5) return 0;
        unpacked = data[1] | data[2] << 8 | data[3] << 16 | (uint32_t)data[4] << 24;
        if (unpacked > kMaxUnpacked) unpacked %= kMaxUnpacked;
        stored.assign(data + 5, data + size);
    }
    const std::string path = fuzz::ScratchDir() + "map.lmf";
    std::vector<uint8_t> file(kRecordBase, 0);
    file.insert(file.end(), stored.begin(), stored.end());
    if (!fuzz::PutFile(path, file.data(), file.size())) return 0;

    MapArchiveFile.Close();
    if (!MapArchiveFile.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ)) return 0;
    MapRecordBase = kRecordBase;
    MapPictureDir[0][0] = 0;
    MapPictureDir[1][0] = (uint32_t)stored.size();
    MapPictureDir[2][0] = unpacked;
    SpriteFrame frame;
    std::memset(&frame, 0, sizeof frame);
    if (LoadMapPicture(0, &frame)) {
        if (!frame.image) __builtin_trap();
        fuzz::DrawChecked(frame.image, frame.width, frame.height);
        MEM_FREE(frame.image);
    } else if (frame.image) {
        __builtin_trap();   // a refused picture keeps no image
    }
    MapArchiveFile.Close();
    return 0;
}
