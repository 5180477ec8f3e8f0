#include "datakit/demo_menu.h"

#include "datakit/act.h"
#include "datakit/letters.h"
#include "datakit/qhv.h"
#include "datakit/talk.h"

namespace datakit {

namespace {

constexpr uint16_t kKey = 0x026B;
constexpr int kBoxSprite = 9004;                          // the small box of the system pack
constexpr int kMenuAct = 1000, kRefineAct = 1003;         // local ids of acts 10000 and 10003
constexpr int kMenuSprite = 1110, kRefineSprite = 1111;   // local ids of their pictures
constexpr int kMarkAct = 1002, kPlateSprite = 1112;       // act 10002, the slot-number plate
constexpr int kFaceAct = 1010, kFaceSprite = 1113;        // acts 10010-10014, the heroes' portraits

uint16_t Rgb(int r, int g, int b)
{
    auto c5 = [](int v) { return v < 0 ? 0 : v > 31 ? 31 : v; };
    uint16_t v = (uint16_t)(c5(r) << 10 | c5(g) << 5 | c5(b));
    if (v == 0x026B || v == 0x319F) v ^= 1;
    return v;
}

struct Picture {
    int w, h;
    std::vector<uint16_t> px;
    Picture(int width, int height) : w(width), h(height), px((size_t)width * height, kKey) {}
    void Rect(int x, int y, int rw, int rh, uint16_t c)
    {
        for (int j = y < 0 ? 0 : y; j < y + rh && j < h; ++j)
            for (int i = x < 0 ? 0 : x; i < x + rw && i < w; ++i) px[(size_t)j * w + i] = c;
    }
    // A framed panel: fill, a light edge of one pixel.
    void Panel(int x, int y, int rw, int rh, uint16_t fill, uint16_t edge)
    {
        Rect(x, y, rw, rh, edge);
        Rect(x + 1, y + 1, rw - 2, rh - 2, fill);
    }
    void Outline(int x, int y, int rw, int rh, uint16_t edge)
    {
        Rect(x, y, rw, 2, edge);
        Rect(x, y + rh - 2, rw, 2, edge);
        Rect(x, y, 2, rh, edge);
        Rect(x + rw - 2, y, 2, rh, edge);
    }
    // A word in capitals, 10 x 14 pixels a letter (or scale x 5 by 7).
    void Words(int x, int y, const char* text, uint16_t c, int scale = 2)
    {
        DrawLetters(px, w, h, x, y, text, c, scale);
    }
    void Triangle(bool up, uint16_t c)
    {
        for (int j = 0; j < h; ++j) {
            const int row = up ? j : h - 1 - j;
            const int half = row * w / (2 * h);
            Rect(w / 2 - half, j, 2 * half + 1, 1, c);
        }
    }
};

const uint16_t kInk = Rgb(3, 4, 9);
const uint16_t kPanel = Rgb(5, 7, 14);
const uint16_t kEdge = Rgb(24, 21, 12);
const uint16_t kLit = Rgb(28, 24, 8);
const uint16_t kGreen = Rgb(6, 26, 8);
const uint16_t kRed = Rgb(28, 6, 6);
const uint16_t kWords = Rgb(26, 26, 22);

// The pages' layout: the top page's four entries down the left side.
constexpr int kEntryX = 24, kEntryY = 160, kEntryW = 150, kEntryH = 34, kEntryStep = 44;

Picture Backdrop()
{
    Picture p(640, 480);
    p.Rect(0, 0, 640, 480, kInk);
    p.Outline(4, 4, 632, 372, kEdge);
    p.Panel(30, 80, 96, 30, kPanel, kEdge);   // the money
    p.Words(30, 60, "Money", kWords);
    // The entries lead to the status, skills, items and options pages.
    static const char* const kEntries[4] = {"Status", "Skills", "Items", "Options"};
    for (int i = 0; i < 4; ++i) {
        p.Panel(kEntryX, kEntryY + kEntryStep * i, kEntryW, kEntryH, kPanel, kEdge);
        p.Words(kEntryX + 14, kEntryY + kEntryStep * i + 10, kEntries[i], kWords);
    }
    p.Outline(kEntryX - 3, kEntryY - 3, kEntryW + 6, kEntryH + 6, kLit);   // entry 0 lit
    return p;
}

Picture EntryLight(int i)
{
    Picture p(640, 480);
    p.Outline(kEntryX - 3, kEntryY + kEntryStep * i - 3, kEntryW + 6, kEntryH + 6, kLit);
    return p;
}

Picture StatusPanel()
{
    Picture p(640, 480);
    p.Rect(0, 0, 640, 376, kInk);
    p.Panel(20, 30, 200, 330, kPanel, kEdge);   // the numbers
    // Beside the numbers the page writes at these rows.
    static const std::pair<int, const char*> kRows[] = {{91, "Level"},  {118, "XP"},     {136, "Next"},   {164, "HP"},
                                                        {191, "MP"},    {220, "Attack"}, {248, "Spirit"}, {276, "Def"},
                                                        {304, "Speed"}, {332, "Luck"}};
    for (const auto& [y, word] : kRows) p.Words(30, y + 2, word, kWords);
    p.Panel(240, 30, 110, 140, kPanel, kEdge);   // the portrait
    p.Panel(352, 50, 270, 286, kPanel, kEdge);   // the six slots
    for (int s = 0; s < 6; ++s) p.Outline(360, 60 + 46 * s, 254, 40, Rgb(10, 12, 20));
    return p;
}

Picture Box(int w, int h, uint16_t fill, uint16_t edge)
{
    Picture p(w, h);
    p.Panel(0, 0, w, h, fill, edge);
    return p;
}

Picture LitBox(int w, int h)
{
    Picture p(w, h);
    p.Outline(0, 0, w, h, kLit);
    return p;
}

Picture Arrow(bool up, uint16_t c)
{
    Picture p(14, 12);
    p.Triangle(up, c);
    return p;
}

// The item-kind page's two entries, baked where the page shows them.
Picture KindEntry(int i)
{
    Picture p(640, 480);
    p.Rect(0, 0, 640, 376, kInk);
    static const char* const kKinds[2] = {"Items", "Equip"};
    for (int k = 0; k < 2; ++k) {
        p.Panel(240, 150 + 60 * k, 160, 40, kPanel, kEdge);
        p.Words(254, 163 + 60 * k, kKinds[k], kWords);
    }
    p.Outline(237, 147 + 60 * i, 166, 46, kLit);
    return p;
}

// The options entries at (71, 50): five rows, one lit; the two volume bars.
Picture OptionsEntry(int i)
{
    Picture p(400, 220);
    p.Panel(0, 0, 400, 220, kPanel, kEdge);
    static const char* const kRows[5] = {"Save", "Load", "Music", "Sound", "Title"};
    for (int k = 0; k < 5; ++k) {
        p.Outline(8, 8 + 40 * k, 384, 34, k == i ? kLit : Rgb(10, 12, 20));
        p.Words(16, 18 + 40 * k, kRows[k], kWords);
    }
    p.Rect(82, 108, 128, 4, Rgb(12, 14, 22));
    p.Rect(82, 141, 128, 4, Rgb(12, 14, 22));
    return p;
}

// The shop's page arrows (none, up, down, both) above and below its rows,
// on the right half of the page they cover (placed at (247, -3)).
Picture ShopArrows(int bits)
{
    Picture p(393, 306);   // down to the buying and selling frames
    p.Rect(0, 0, 393, 306, kInk);
    p.Panel(28, 40, 352, 250, kPanel, kEdge);
    if (bits & 1) p.Rect(190, 44, 20, 8, kLit);
    if (bits & 2) p.Rect(190, 278, 20, 8, kLit);
    return p;
}

// The left half of the buying page for goods that are not worn.
Picture GoodsPanel()
{
    Picture p(247, 325);
    p.Panel(0, 0, 247, 325, kPanel, kEdge);
    return p;
}

// The title page (objects 1000-1003: the backdrop, then one full-screen
// picture a lit entry): new game, load, quit down the middle.
constexpr int kTitleEntryX = 220, kTitleEntryY = 270, kTitleEntryW = 200, kTitleEntryH = 36, kTitleEntryStep = 52;

Picture TitleBackdrop()
{
    Picture p(640, 480);
    for (int y = 0; y < 480; ++y) p.Rect(0, y, 640, 1, Rgb(2 + y / 60, 3 + y / 48, 10 + y / 40));
    const char* title = "A Small Tale";
    p.Words((640 - LettersWidth(title, 5)) / 2, 110, title, kLit, 5);
    static const char* const kEntries[3] = {"New Game", "Load Game", "Quit"};
    for (int i = 0; i < 3; ++i) {
        const int y = kTitleEntryY + kTitleEntryStep * i;
        p.Panel(kTitleEntryX, y, kTitleEntryW, kTitleEntryH, kPanel, kEdge);
        p.Words(kTitleEntryX + (kTitleEntryW - LettersWidth(kEntries[i], 2)) / 2, y + 11, kEntries[i], kWords);
    }
    return p;
}

Picture TitleEntryLight(int i)
{
    Picture p(640, 480);
    p.Outline(kTitleEntryX - 3, kTitleEntryY + kTitleEntryStep * i - 3, kTitleEntryW + 6, kTitleEntryH + 6, kLit);
    return p;
}

// A save slot's card (400 x 96 from x 240): the thumbnail's frame at (277, 16),
// the map name under it; an empty slot says so.
Picture SlotCard(bool empty)
{
    Picture p(400, 96);
    p.Panel(0, 2, 400, 92, kPanel, kEdge);
    if (empty) p.Words(150, 40, "Empty", Rgb(14, 16, 24));
    else p.Outline(35, 14, 84, 64, Rgb(10, 12, 20));
    return p;
}

// Over the cards the cursor is not on: every other pixel darkened.
Picture SlotShade()
{
    Picture p(400, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = (y & 1); x < 400; x += 2) p.px[(size_t)y * 400 + x] = kInk;
    return p;
}

// A slot card's portrait of a hero (frames 30 and up of act 10003).
Picture CardPortrait(int k)
{
    Picture p(40, 64);
    p.Panel(0, 0, 40, 64, Rgb(6 + 3 * k, 8, 18 - 2 * k), kEdge);
    p.Rect(13, 10, 14, 14, Rgb(26, 20, 14));
    p.Rect(9, 27, 22, 30, Rgb(8 + 3 * k, 10, 24 - 2 * k));
    return p;
}

// A head and shoulders for the party bar (64 x 92 from its top-left corner).
Picture BarFace(int k)
{
    Picture p(64, 92);
    p.Rect(8, 60, 48, 32, Rgb(6 + 4 * k, 8, 22 - 3 * k));   // shoulders
    p.Rect(20, 20, 24, 30, Rgb(27, 21, 15));                // face
    p.Rect(18, 12, 28, 10, Rgb(8, 5, 3));                   // hair
    p.Rect(26, 30, 3, 3, Rgb(4, 4, 6));
    p.Rect(35, 30, 3, 3, Rgb(4, 4, 6));
    p.Rect(27, 41, 10, 2, Rgb(18, 8, 8));
    p.Rect(28, 50, 8, 10, Rgb(24, 18, 12));   // neck
    return p;
}

// The streams of an act set by entry (empty where it has none).
std::vector<std::vector<uint16_t>> StreamsOf(const std::vector<uint8_t>& set)
{
    auto u16 = [&set](size_t at) { return (uint16_t)(set[at] | set[at + 1] << 8); };
    auto u32 = [&](size_t at) { return (uint32_t)u16(at) | (uint32_t)u16(at + 2) << 16; };
    std::vector<std::vector<uint16_t>> out;
    if (set.size() < 2) return out;
    const size_t count = u16(0);
    if (set.size() < 2 + 4 * count) return out;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t from = u32(2 + 4 * i);
        if (from == 0 || from >= set.size()) continue;
        size_t to = set.size();
        for (size_t k = i + 1; k < count; ++k)
            if (const uint32_t next = u32(2 + 4 * k); next > from) {
                to = next;
                break;
            }
        for (size_t at = from; at + 1 < to; at += 2) out[i].push_back(u16(at));
    }
    return out;
}

// The set's entries of frameOf show this sprite's frames; the others keep
// what the set had (the small box where it had nothing).
std::vector<uint8_t> PatchAct(const std::vector<uint8_t>& old, const std::map<int, int>& frameOf, int sprite,
                              int entries)
{
    std::vector<std::vector<uint16_t>> streams = StreamsOf(old);
    if ((int)streams.size() < entries) streams.resize((size_t)entries);
    for (size_t q = 0; q < streams.size(); ++q) {
        auto it = frameOf.find((int)q);
        if (it == frameOf.end() && !streams[q].empty()) continue;
        const int s = it == frameOf.end() ? kBoxSprite : sprite;
        const int f = it == frameOf.end() ? 0 : it->second;
        streams[q] = AssembleAct("RF " + std::to_string(s) + " PA " + std::to_string(f) + " ED OV");
    }
    return BuildActSet(streams);
}

void AddFrame(std::vector<QhvFrame>& frames, std::map<int, int>& frameOf, int qq, const Picture& p)
{
    frameOf[qq] = (int)frames.size();
    frames.push_back(EncodeQhvFrame(16, p.w, p.h, p.px.data()));
}

}   // namespace

void AddDemoMenuPictures(std::map<int, std::vector<uint8_t>>& sprites, std::map<int, std::vector<uint8_t>>& acts)
{
    std::vector<QhvFrame> frames;
    std::map<int, int> at;
    AddFrame(frames, at, 0, Backdrop());
    for (int i = 1; i <= 3; ++i) AddFrame(frames, at, i, EntryLight(i));
    AddFrame(frames, at, 7, StatusPanel());
    AddFrame(frames, at, 13, LitBox(254, 40));   // the equipment slot cursor
    AddFrame(frames, at, 21, [] {                // the skill cost plate
        Picture p(640, 480);
        p.Panel(390, 140, 160, 34, kPanel, kEdge);
        return p;
    }());
    AddFrame(frames, at, 22, Arrow(false, kRed));
    AddFrame(frames, at, 24, Arrow(true, kGreen));
    AddFrame(frames, at, 25, Arrow(true, kGreen));
    AddFrame(frames, at, 30, KindEntry(0));
    AddFrame(frames, at, 31, KindEntry(1));
    for (int i = 0; i < 5; ++i) AddFrame(frames, at, 50 + i, OptionsEntry(i));
    AddFrame(frames, at, 55, Box(10, 20, kLit, kEdge));   // a volume knob
    AddFrame(frames, at, 56, SlotCard(false));
    AddFrame(frames, at, 57, SlotCard(true));
    AddFrame(frames, at, 58, SlotShade());
    AddFrame(frames, at, 60, LitBox(60, 30));   // yes / no
    for (int b = 0; b < 4; ++b) AddFrame(frames, at, 70 + b, ShopArrows(b));
    AddFrame(frames, at, 74, [] {   // the selling page's heading
        Picture p(380, 20);
        p.Rect(0, 0, 380, 20, Rgb(16, 6, 6));
        return p;
    }());
    AddFrame(frames, at, 75, Box(380, 170, Rgb(10, 5, 5), kEdge));   // selling
    AddFrame(frames, at, 76, GoodsPanel());                          // goods that are not worn
    AddFrame(frames, at, 77, Box(380, 170, kPanel, kEdge));          // buying
    AddFrame(frames, at, 79, Arrow(false, kLit));                    // the row cursor
    AddFrame(frames, at, 80, TitleBackdrop());
    for (int i = 0; i < 3; ++i) AddFrame(frames, at, 81 + i, TitleEntryLight(i));
    sprites[kMenuSprite] = BuildSpriteBlock(16, {}, frames);
    acts[kMenuAct] = PatchAct(acts[kMenuAct], at, 9000 + kMenuSprite, 100);

    // Refining: the material prompt and the failed refine.
    std::vector<QhvFrame> refine;
    std::map<int, int> rat;
    AddFrame(refine, rat, 51, Box(636, 120, kPanel, kEdge));
    AddFrame(refine, rat, 52, Box(636, 120, Rgb(12, 4, 4), kRed));
    for (int k = 0; k < 7; ++k) AddFrame(refine, rat, 30 + k, CardPortrait(k));
    sprites[kRefineSprite] = BuildSpriteBlock(16, {}, refine);
    acts[kRefineAct] = PatchAct(acts[kRefineAct], rat, 9000 + kRefineSprite, 100);

    // The plate behind a slot card's number.
    std::vector<QhvFrame> plate;
    std::map<int, int> pat;
    AddFrame(plate, pat, 59, Box(56, 34, Rgb(8, 6, 4), kEdge));
    sprites[kPlateSprite] = BuildSpriteBlock(16, {}, plate);
    acts[kMarkAct] = PatchAct(acts[kMarkAct], pat, 9000 + kPlateSprite, 100);

    // The party bar's portrait of each hero (act 8010 + id, frame 0).
    for (int k = 0; k < 5; ++k) {
        std::vector<QhvFrame> face;
        std::map<int, int> fat;
        AddFrame(face, fat, 0, BarFace(k));
        sprites[kFaceSprite + k] = BuildSpriteBlock(16, {}, face);
        acts[kFaceAct + k] = PatchAct(acts[kFaceAct + k], fat, 9000 + kFaceSprite + k, 1);
    }
}

void AddDemoShopkeeper(MapsDat* d)
{
    d->roles.push_back(StandingRole((uint16_t)kDemoShopGuid, 4, kDemoShopCellX, kDemoShopCellY, kDemoShopTalk));
}

void AddDemoShopTalk(std::map<int, TalkScript>& t)
{
    constexpr uint16_t kTrigger = 0xFFF0;
    TalkScript& s = t[kDemoShopTalk];
    auto say = [&s](const std::string& text) {
        s.op(91).w((uint16_t)kDemoNameShopkeeper);
        s.box(1, kTrigger, text);
        s.op(14).w(kTrigger);
    };
    say("Welcome! Salves, swords and caps,%Nall at honest prices.");
    s.op(777).w((uint16_t)kGeDemoShopScript);   // the shop, then back here
    say("Thank you. Come again!");
    s.end();
}

void AddGeDemoShop(std::map<int, GeDataFile>& files)
{
    auto item = [](uint32_t id, const std::string& name, const std::string& text,
                   const std::vector<std::pair<int, int64_t>>& props) {
        GeRecordWriter r(kGeHeadItem, id);
        r.Text(0xF000, 2, name).Text(0xF001, 2, text);
        for (const auto& [n, v] : props) r.Cmd(0x0001, 0, {n, v});
        return r;
    };
    // Property 8: bit 0 sellable, bits 7 and 6 heroes 2000 and 2001 may wear it; 9 the price.
    files[7].records.push_back(
        item(kGeDemoSalve, "Salve", "Soothes cuts and bruises.", {{8, 1}, {9, kGeDemoSalvePrice}}));
    files[7].records.push_back(
        item(kGeDemoIronSword, "Iron sword", "A plain, heavy blade.", {{0, 0}, {8, 0xC1}, {9, 120}}));
    files[7].records.push_back(item(kGeDemoCap, "Cloth cap", "Keeps the sun off.", {{0, 0}, {8, 0xC1}, {9, 50}}));
    GeRecordWriter shop(kGeHeadScript, (uint32_t)kGeDemoShopScript);
    for (int id : {kGeDemoSalve, kGeDemoIronSword, kGeDemoCap}) shop.Cmd(0x2042, 0, {id});
    files[0].records.push_back(shop);
    // The party starts with a few of them: the start-up script gives them.
    for (GeRecordWriter& r : files[0].records) {
        if (r.Id() != (uint32_t)kGeDemoTitle) continue;
        r.Cmd(0x2041, 0, {kGeDemoSalve, 2}).Cmd(0x2041, 0, {kGeDemoCap, 1});
    }
}

}   // namespace datakit
