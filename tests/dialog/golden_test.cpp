// Golden frames of whole dialogue boxes with the Ming face: frame, typed
// text in colours, caption plate, choices with their highlight, the buttons.
// Skipped when the face is not installed.
#include "dialog/dialog_fixture.h"

#include "datakit/dialogkit.h"
#include "graphics/GrpFont.h"
#include "platform/display.h"
#include "platform/glyphs.h"
#include "shell/miscdraw.h"

namespace {

// Plays three dialogue boxes over a fixed backdrop and compares a hash of each finished frame with
// a stored value. The fixture converts the shared text colour tables to display pixels, installs
// the two fonts and paints the backdrop; its teardown puts the tables back. Each case then opens
// one box, runs passes until the text stops, and hashes one last pass.
void ToPixels(uint32_t* table)
{
    for (int i = 0; i < 16; ++i) {
        uint32_t v = table[i];
        // The low byte lands in the top five bits: 0x0000FF gives 0x7C00 before ConvertPixels
        // turns it into the display layout.
        uint16_t p = (uint16_t)(((v & 0xFF) >> 3) << 10 | (((v >> 8) & 0xFF) >> 3) << 5 | ((v >> 16) & 0xFF) >> 3);
        ConvertPixels(&p, 1);
        table[i] = (uint32_t)p | (uint32_t)p << 16;
    }
}

struct Golden : DialogFixture {
    SystemPacks packs{datakit::DialogSpriteBlocks(), datakit::DialogActSets()};
    uint32_t colours[16], edges[16];

    void SetUp() override
    {
        DialogFixture::SetUp();
        // Copied before ToPixels overwrites the tables in place; converting twice would read
        // pixels as byte colours.
        std::memcpy(colours, TextColors, sizeof colours);
        std::memcpy(edges, TextEdgeColors, sizeof edges);
        ToPixels(TextColors);
        ToPixels(TextEdgeColors);
        CreateTextFonts(&FontLarge, 640, 480, 20, "細明體");
        FontLarge.SetAdvance(22);
        CreateTextFonts(&FontMedium, 640, 480, 16, "細明體");
        FontMedium.SetAdvance(18);
        for (int i = 1; i < 3; ++i) {
            MouseActs[i] = ActRecord{};
            ResetActRecord(&MouseActs[i]);
            MouseActs[i].act = 9105;
        }
        CyclePhase = 0;
        // A backdrop of stripes, so that keyed and blended pixels show.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // The top field alternates between 6 and 10 in 32-pixel squares: x 40, y 0 gives 1
                // + 0, odd, so 6.
                uint16_t v = (uint16_t)(((x / 32 + y / 32) % 2 ? 6 : 10) << 10 | 12 << 5 | 8);
                ConvertPixels(&v, 1);
                frame[(size_t)y * 640 + x] = v;
            }
    }
    void TearDown() override
    {
        FontLarge.Release();
        FontMedium.Release();
        std::memcpy(TextColors, colours, sizeof colours);
        std::memcpy(TextEdgeColors, edges, sizeof edges);
        for (int i = 1; i < 3; ++i) MouseActs[i] = ActRecord{};
        DialogFixture::TearDown();
    }
};

TEST_F(Golden, Boxes)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    struct Case {
        const char* name;
        std::vector<uint16_t> words;   // frame act, x, y, w, h
        std::string text;
        const char* caption;
        int choice;
        uint64_t golden;
    };
    const Case cases[] = {
        {"caption",
         {9005, 120, 300, 22, 4},
         "你好，旅人。%N%C2歡迎來到%C4%G1石橋村%G0。%Q",
         "村長",
         0,
         1294805255461117385ull},
        {"choices",
         {9011, 200, 120, 16, 6},
         "要進去看看嗎？%N%B好，進去.%N%B不要.%Q",
         nullptr,
         1,
         11330289166229479671ull},
        {"next-page", {9007, 60, 60, 12, 4}, "第一行%N第二行%N第三行%Q", "旅人", 0, 14176253757278720235ull},
    };
    for (const Case& c : cases) {
        // Leftovers of the previous case would otherwise still be in the lists when this one is
        // drawn.
        FreeDialogList();
        FreeChoiceZones();
        ChoiceNumber = c.choice;
        std::vector<uint16_t> backdrop = frame;
        std::vector<uint16_t> w(c.words.begin() + 1, c.words.end());
        DialogBox* b = Open(Desc(-3, c.words[0], w, c.text), 1, 0, c.caption);
        // The limit of 60 passes keeps a box that never sets either flag from looping forever.
        for (int i = 0; i < 60 && !(b->style & (DLG_END | DLG_PAGE_FULL)); ++i) {
            // Each pass starts from the bare backdrop, so blended pixels don't build up over the
            // last pass.
            frame = backdrop;
            Frame();
        }
        frame = backdrop;
        Frame();
        for (const MapBox& m : MapBoxes()) ADD_FAILURE() << c.name << ": " << m.caption << ": " << m.text;
        uint64_t h = HashFrame(frame);
        // A mismatch doesn't stop the loop, so the remaining cases still run.
        if (h != c.golden) {
            std::string png = WritePng(frame, std::string("dialog-golden-") + c.name + "-" + std::to_string(h));
            ADD_FAILURE() << c.name << ": frame hash " << h << " differs; picture: " << png;
        }
        // The next case copies its backdrop from this frame, so the box must be gone from it.
        frame = backdrop;
    }
}

}   // namespace
