// Sprite packs (".qhv"): the input is one sprite block, stored as local id 1
// of the first pack in a scratch install folder; its frames are fetched
// through the frame cache and drawn.
#include "datakit/qhv.h"
#include "fuzz_common.h"
#include "fuzz_draw.h"
#include "graphics/memoryer.h"
#include "graphics/qhv.h"

static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    std::vector<datakit::QhvFrame> f16, f8;
    for (int i = 0; i < 3; i++) {
        int w = 5 + 7 * i, h = 3 + 4 * i;
        std::vector<uint16_t> img = datakit::RandomImage16(w, h, 10 + i);
        f16.push_back(datakit::EncodeQhvFrame(16, w, h, img.data()));
        std::vector<uint8_t> img8 = datakit::RandomImage8(w, h, 20 + i);
        f8.push_back(datakit::EncodeQhvFrame(8, w, h, img8.data()));
    }
    f16[1].secondPlane = true;
    std::vector<uint16_t> palette(256);
    for (int i = 0; i < 256; i++) palette[i] = (uint16_t)(i * 0x0421 & 0x7FFF);
    seeds.push_back(datakit::BuildSpriteBlock(16, {}, f16));
    seeds.push_back(datakit::BuildSpriteBlock(8, palette, f8));
    seeds.push_back(datakit::BuildSpriteBlock(16, {}, {f16[0]}));
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    std::vector<uint8_t> block(data, data + size);
    if (!datakit::WritePack(dir + datakit::QhvPackNames[0], {{1, block}})) return 0;
    SetSpriteFolder(dir.c_str());
    OpenSpritePacks();
    for (uint16_t frame = 0; frame < 4; frame++) {
        SpriteFrame* f = GetSpriteFrame(1, frame);
        if (f && f->image) fuzz::DrawChecked(f->image, f->width, f->height);
    }
    // Once more through the cache, then a frame far out.
    if (SpriteFrame* f = GetSpriteFrame(1, 0)) fuzz::DrawChecked(f->image, f->width, f->height);
    GetSpriteFrame(1, 0xFFFE);
    CloseSpritePacks();
    FlushSpriteCache();
    return 0;
}
