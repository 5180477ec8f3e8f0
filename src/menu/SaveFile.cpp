// Save-game files: the shared body, the layout test, the crash-safe writer and
// the GE menu's layout.
#include "menu/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "audio/audio.h"
#include "ge/GeBridge.h"
#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "map/City.h"
#include "map/Company.h"
#include "map/LzoPack.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/map.h"
#include "menu/GeSaveLoad.h"
#include "platform/fs.h"
#include "shell/Registry.h"
#include "shell/RootDlg.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace {

// Story flags a full load keeps at the file's values, whatever entering the map does.
constexpr int kFileWinsFlags[6] = {5, 6, 7, 8, 19, 22};
// Byte offsets of two 16-bit words in a 60-byte party record. They are zeroed both when saving and
// when loading, so a value found in a file never reaches the game.
constexpr int kPartyWordA = 38, kPartyWordB = 40;
constexpr int kMapSideSlotLast = 98;
constexpr uint8_t kShakeFillByte = 207;
constexpr size_t kSaveFileMax = 64u << 20;   // no save of either layout comes near this

// Bytes go out lowest first whatever the machine's own order, matching LoadLe16 and LoadLe32 on
// the reading side.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// A section is its packed length, its raw length and the packed bytes, in the order ReadLzo
// expects. The packed buffer belongs to this function and is freed here; on failure nothing has
// been appended.
bool PutLzoSection(std::vector<uint8_t>& out, const uint8_t* raw, uint32_t length)
{
    uint32_t packed = 0;
    uint8_t* data = LzoPack(raw, length, &packed);
    if (!data) return false;
    Put32(out, packed);
    Put32(out, length);
    PutBytes(out, data, packed);
    MEM_FREE(data);
    return true;
}

// The block offsets of the role database's music-table list, up to its 0.
std::vector<uint32_t> MusicListOffsets()
{
    // Word 1 of role section 2 is the offset of a list that itself holds offsets of 8-byte music
    // entries. The walk ends at a 0 or at the end of the block, and a missing section gives an
    // empty list.
    std::vector<uint32_t> offsets;
    ByteView block = RoleBlockView();
    uint32_t bytes = 0;
    const uint8_t* dir = RoleSection(2, &bytes);
    if (!dir || bytes < 8) return offsets;
    // Held in 64 bits so that stepping by 4 near the top of the 32-bit range cannot wrap back into
    // the block.
    const uint64_t list = LoadLe32(dir + 4);
    for (uint64_t at = list; block.Has(at, 4); at += 4) {
        const uint32_t entry = block.U32(at);
        if (entry == 0) break;
        offsets.push_back(entry);
    }
    return offsets;
}

// While null, PlayClockNow reads the system's steady clock.
int64_t (*ClockSource)() = nullptr;

}   // namespace

// ---- Play clock ------------------------------------------------------------------------

int64_t PlayClockNow()
{
    if (ClockSource) return ClockSource();
    // A steady clock: setting the wall clock back never makes a stretch negative.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec;
}

void SetPlayClockSource(int64_t (*source)()) { ClockSource = source; }

// The stored total plus the stretch since PlayClockStart. A replaced clock may run backwards,
// which counts as 0, and the 64-bit sum stops at the largest 32-bit value: 4294967290 plus 10
// gives 4294967295.
uint32_t PlaySecondsNow()
{
    int64_t elapsed = PlayClockNow() - PlayClockStart;
    if (elapsed < 0) elapsed = 0;
    const uint64_t total = (uint64_t)PlaySeconds + (uint64_t)elapsed;
    return total > UINT32_MAX ? UINT32_MAX : (uint32_t)total;
}

// ---- Layouts ---------------------------------------------------------------------------

SaveLayout DetectSaveLayout(const uint8_t* data, size_t size)
{
    if (!data) return SaveLayout::Unknown;
    ByteView v{data, size};
    // The second word of a body is the raw length of its first section, the story flags, so it
    // serves as a mark next to the leading block length. Just these marks are tested;
    // ParseSaveBody may still refuse the file.
    if (v.Has(0, 4) && v.U32(0) == kSaveBlockLength && v.Has(kSaveGeBodyOffset, 8) &&
        v.U32(kSaveGeBodyOffset + 4) == kStoryFlagBytes)
        return SaveLayout::Ge;
    // The length test comes first so that the word at body offset 4 lies inside the data.
    if (size > kSaveExtBodyOffset + 44) {
        bool digits = true;
        for (size_t i = 0; i < kSaveExtDigits; ++i) digits = digits && data[i] >= '0' && data[i] <= '9';
        if (digits && v.U32(kSaveExtBodyOffset + 4) == kStoryFlagBytes) return SaveLayout::MapSide;
    }
    return SaveLayout::Unknown;
}

// ---- Building the body -----------------------------------------------------------------

void FormatSaveTime(char* out12, int hour, int minute)
{
    if (!out12) return;
    // The whole field is cleared so that no bytes of a longer, earlier time reach the file.
    std::memset(out12, 0, kSlotTimeSize);
    // No leading zeros are written: five past nine is "9:5".
    std::snprintf(out12, kSlotTimeSize, "%d:%d", hour, minute);
}

bool BuildSaveBody(std::vector<uint8_t>* out)
{
    if (!out) return false;
    // Sections are appended to what the vector holds, in the order ParseSaveBody reads them, so a
    // change of order or size must be made in both. After a failure the vector holds a partial
    // body, which WriteSaveFile does not write.
    std::vector<uint8_t>& b = *out;

    // 1. Story flags.
    if (!PutLzoSection(b, StoryFlags, kStoryFlagBytes)) return false;

    // 2. The role table as it is now.
    if (!PutLzoSection(b, RoleTable, RoleTable ? RoleTableBytes : 0)) return false;

    // 3. The hero.
    uint32_t cellX = 0, cellY = 0, act = 0, qq = 0, dir = 0;
    // Without a hero slot the cells and action words are saved as 0. Positions become cells of 16:
    // x 330 is cell 20.
    if (HeroSlot >= 0 && HeroSlot < kRoleSlotCount) {
        const RoleSlot& hero = RoleSlots[HeroSlot];
        cellX = hero.x / 16u;
        cellY = hero.y / 16u;
        if (hero.act) {
            act = hero.act->act;
            qq = (uint32_t)hero.act->qq;
            dir = (uint32_t)hero.act->dir;
        }
    }
    // These seven words are the 28 bytes that ParseSaveBody requires after the role table.
    for (uint32_t w : {PlayerGuid, (uint32_t)CurrentMap, cellX, cellY, act, qq, dir}) Put32(b, w);

    // 4. Main story state, sized to its music entries.
    const std::vector<uint32_t> music = MusicListOffsets();
    // The layout is the clock at 0, 256 talk variables from 4, four party records from 1028 and
    // the music entries from 1268, closed by a 16-bit 0. Three entries make 1268 + 24 + 2 = 1294
    // bytes.
    std::vector<uint8_t> raw;
    raw.reserve(kMainStateFixedBytes + 8 * music.size());
    Put32(raw, (uint32_t)StoryClock);
    for (int32_t v : TalkVars) Put32(raw, (uint32_t)v);
    for (int i = 0; i < 4; ++i) {
        // An offset is kept instead of a pointer, since appending the record may move the vector's
        // memory.
        const size_t at = raw.size();
        PutBytes(raw, PartyRecords[i], 60);
        StoreLe16(&raw[at + kPartyWordA], 0);
        StoreLe16(&raw[at + kPartyWordB], 0);
    }
    ByteView block = RoleBlockView();
    for (uint32_t at : music) {
        // An offset that does not fit the block gives a zero entry, so the section's length still
        // follows from the number of entries.
        uint8_t entry[8] = {};
        if (block.Has(at, 8)) std::memcpy(entry, block.data + at, 8);
        PutBytes(raw, entry, 8);
    }
    // A map number of 0 ends the entries when they are read back.
    Put16(raw, 0);
    if (!PutLzoSection(b, raw.data(), (uint32_t)raw.size())) return false;

    // 5. Names.
    PutBytes(b, HeroNameTable, kSaveNamesBytes);

    // 6. Play total; the clock starts a new stretch.
    PlaySeconds = PlaySecondsNow();
    // The order matters: PlaySecondsNow above needs the old start, and restarting the clock first
    // would lose the current stretch. Without the restart that stretch would be counted twice at
    // the next save.
    PlayClockStart = PlayClockNow();
    Put32(b, PlaySeconds);

    // 7. Position record and alarm 0.
    for (int32_t w : SavePosition) Put16(b, (uint16_t)w);
    Put32(b, (uint32_t)StoryAlarm[0].countdown);
    Put32(b, StoryAlarm[0].talkNumber);
    // ParseSaveBody steps over these 48 bytes, but they must be written for the story blocks to be
    // found at their place.
    b.insert(b.end(), 48, 0);

    // 8. Story blocks.
    PutBytes(b, StoryBlocks, sizeof StoryBlocks);

    // 9. The opaque section, empty.
    Put32(b, 0);

    // 10. View shake.
    Put16(b, (uint16_t)ShakeFrames);
    Put16(b, (uint16_t)ShakeCountdown);
    for (int16_t w : ShakeWords) Put16(b, (uint16_t)w);

    // 11. Name texts.
    uint8_t texts[kNameTextsBytes] = {};
    // A name text that is not set goes out as zeros, and ApplySaveBody skips a text whose first
    // byte is 0.
    for (int i = 0; i < 2; ++i)
        if (NameTexts[i]) std::memcpy(texts + kNameTextBytes * i, NameTexts[i], kNameTextBytes);
    return PutLzoSection(b, texts, kNameTextsBytes);
}

// ---- Parsing the body ------------------------------------------------------------------

namespace {

// A read position over the body. The read methods do not check the end, so a caller must ask Has
// for the full amount first; that keeps pos at or below size and Left from wrapping.
struct BodyReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    size_t Left() const { return size - pos; }
    // Comparing with what is left avoids a sum of pos and n, which could overflow for a length
    // taken from the file.
    bool Has(uint64_t n) const { return n <= Left(); }
    uint32_t U32()
    {
        uint32_t v = LoadLe32(data + pos);
        pos += 4;
        return v;
    }
    uint16_t U16()
    {
        uint16_t v = LoadLe16(data + pos);
        pos += 2;
        return v;
    }
    void Bytes(void* out, size_t n)
    {
        std::memcpy(out, data + pos, n);
        pos += n;
    }
};

// For the later sections MISSING ends the body quietly, while BAD refuses the whole file.
enum SectionResult { SECTION_OK, SECTION_MISSING, SECTION_BAD };

// An LZO section whose raw length passes the test; the output must be exactly
// that long. MISSING when its header or data run past the end.
template <typename LengthOk>
SectionResult ReadLzo(BodyReader& r, std::vector<uint8_t>* raw, LengthOk lengthOk, const char** error)
{
    if (!r.Has(8)) return SECTION_MISSING;
    const size_t start = r.pos;
    const uint32_t packed = r.U32();
    const uint32_t length = r.U32();
    if (!r.Has(packed)) {
        // The position goes back to the header, so a section that is cut short consumes nothing.
        r.pos = start;
        return SECTION_MISSING;
    }
    // The length is tested before the buffer is made, so a damaged header cannot ask for up to 4
    // GB.
    if (!lengthOk(length)) {
        *error = "a packed section has the wrong length";
        return SECTION_BAD;
    }
    raw->assign(length, 0);
    // Preset to the size of the buffer and compared afterwards: a stream that yields fewer bytes
    // than its header states counts as damaged.
    uint32_t got = length;
    if (!LzoUnpack(r.data + r.pos, raw->data(), packed, &got) || got != length) {
        *error = "a packed section is damaged";
        return SECTION_BAD;
    }
    r.pos += packed;
    return SECTION_OK;
}

}   // namespace

// Decodes a body into the image and changes nothing in the running game. The flags, roles and hero
// words are required. The later groups each set a "has" flag when read, and a body that ends
// before or inside one still succeeds, with that flag and the ones after it left false.
bool ParseSaveBody(const uint8_t* data, size_t size, SaveBodyImage* image, const char** error)
{
    const char* dummy = nullptr;
    // With a stand-by target the code below can set a reason without testing the pointer each
    // time.
    if (!error) error = &dummy;
    *error = nullptr;
    if (!data || !image) {
        *error = "no body";
        return false;
    }
    SaveBodyImage& im = *image;
    // Resetting the image clears the "has" flags and data of an earlier parse.
    im = SaveBodyImage{};
    BodyReader r{data, size};
    std::vector<uint8_t> raw;

    // Sections 1-3 are in every save.
    auto required = [&](SectionResult s) {
        if (s == SECTION_MISSING && !*error) *error = "the file is cut short";
        return s == SECTION_OK;
    };
    if (!required(ReadLzo(
            r, &raw, [](uint32_t n) { return n == kStoryFlagBytes; }, error)))
        return false;
    // The length test has already fixed the size, so this copy cannot run past the unpacked data.
    std::memcpy(im.storyFlags, raw.data(), kStoryFlagBytes);

    if (!required(ReadLzo(
            r, &raw, [](uint32_t n) { return n % kRoleRecordSize == 0 && n <= kSaveRoleTableMax; }, error)))
        return false;
    im.roles = raw;

    if (!r.Has(28)) {
        *error = "the file is cut short";
        return false;
    }
    for (uint32_t* w : {&im.heroGuid, &im.map, &im.cellX, &im.cellY, &im.act, &im.qq, &im.dir}) *w = r.U32();
    // Entering an unknown map would end the program: such a file is refused.
    if (!FindMapEntry((uint16_t)im.map, nullptr)) {
        *error = "the saved map is not in the map table";
        return false;
    }

    // The later sections, each only while bytes remain.
    if (r.Left() == 0) return true;
    // The length must be the fixed part plus whole 8-byte entries, which also guarantees that the
    // fixed offsets read below are inside the section.
    SectionResult s = ReadLzo(
        r, &raw,
        [](uint32_t n) {
            return n >= kMainStateFixedBytes && (n - kMainStateFixedBytes) % 8 == 0 && n <= kSaveRoleTableMax;
        },
        error);
    if (s == SECTION_BAD) return false;
    if (s == SECTION_MISSING) return true;
    {
        ByteView v{raw.data(), raw.size()};
        im.storyClock = (int32_t)v.U32(0);
        for (int i = 0; i < 256; ++i) im.talkVars[i] = (int32_t)v.U32(4 + 4 * (size_t)i);
        for (int i = 0; i < 4; ++i) std::memcpy(im.party[i], raw.data() + 1028 + 60 * i, 60);
        size_t at = 1268;
        // The entries normally stop at the 16-bit 0. If the closing word is not 0, fewer than 8
        // bytes remain there and the file is refused.
        while (v.Has(at, 2) && v.U16(at) != 0) {
            if (!v.Has(at, 8)) {
                *error = "the music entries run past their section";
                return false;
            }
            im.music.push_back({v.U16(at), v.U16(at + 2), v.U16(at + 4), v.U16(at + 6)});
            at += 8;
        }
        im.hasMainState = true;
    }

    // The group is measured as a whole, so the reads below need no checks of their own. A body
    // that stops inside it is treated as ending before it.
    if (r.Left() == 0 || !r.Has(kSaveNamesBytes + 4 + kSavePositionBytes)) return true;
    r.Bytes(im.names, kSaveNamesBytes);
    im.playSeconds = r.U32();
    for (int16_t& w : im.position) w = (int16_t)r.U16();
    im.alarmCountdown = r.U32();
    im.alarmTalk = r.U32();
    r.pos += 48;
    im.hasNamesClockPosition = true;

    if (r.Left() == 0 || !r.Has(sizeof im.storyBlocks)) return true;
    r.Bytes(im.storyBlocks, sizeof im.storyBlocks);
    im.hasStoryBlocks = true;

    if (r.Left() == 0 || !r.Has(4)) return true;
    {
        // This section is a length and that many bytes, stepped over unread. A length beyond the
        // end stops the parse with success, keeping what was read so far.
        const size_t start = r.pos;
        const uint64_t opaque = r.U32();
        if (!r.Has(opaque)) {
            r.pos = start;
            return true;
        }
        r.pos += (size_t)opaque;
    }

    if (r.Left() == 0 || !r.Has(kSaveShakeBytes)) return true;
    im.shakeHold = (int16_t)r.U16();
    im.shakeCountdown = (int16_t)r.U16();
    r.Bytes(im.shakeTable, sizeof im.shakeTable);
    // The table always ends inside itself: the scene walks it to its end word.
    im.shakeTable[124] = im.shakeTable[125] = im.shakeTable[126] = im.shakeTable[127] = kShakeFillByte;
    im.hasShake = true;

    if (r.Left() == 0) return true;
    s = ReadLzo(
        r, &raw, [](uint32_t n) { return n == kNameTextsBytes; }, error);
    if (s == SECTION_BAD) return false;
    if (s == SECTION_MISSING) return true;
    std::memcpy(im.nameTexts, raw.data(), kNameTextsBytes);
    // The last byte of each text is forced to 0, so both are terminated whatever the file held.
    im.nameTexts[kNameTextBytes - 1] = 0;
    im.nameTexts[2 * kNameTextBytes - 1] = 0;
    im.hasNameTexts = true;
    return true;
}

// ---- Applying the body -----------------------------------------------------------------

namespace {

// Saved entries are matched to the loaded list by map number and not by place, and just the first
// match is changed. A saved map that the list does not have is dropped.
void ApplyMusic(const std::vector<MapMusicEntry>& saved, bool keepLoopBit800)
{
    const std::vector<uint32_t> list = MusicListOffsets();
    ByteView block = RoleBlockView();
    for (const MapMusicEntry& e : saved) {
        for (uint32_t at : list) {
            // The end of the block or a map of 0 ends the search for this saved entry; the next
            // one starts again from the top of the list.
            if (!block.Has(at, 8)) break;
            const uint16_t map = block.U16(at);
            if (map == 0) break;
            if (map != e.map) continue;
            // On request, a live entry with loop bit 0x800 set keeps its current tracks instead of
            // taking the saved ones.
            if (keepLoopBit800 && (block.U16(at + 6) & 0x800)) break;
            uint8_t* p = RoleDataBlock + at;
            StoreLe16(p, e.map);
            StoreLe16(p + 2, e.track1);
            StoreLe16(p + 4, e.track2);
            StoreLe16(p + 6, e.loop);
            break;
        }
    }
}

}   // namespace

// Puts a parsed image into the running game. The image must come from a successful ParseSaveBody,
// which has checked the map. Most groups without their "has" flag leave the current values alone.
// LoadCity comes near the end because it enters the map with the flags, roles and hero set here.
void ApplySaveBody(const SaveBodyImage& im, const SaveApplyOptions& options)
{
    // Story flags; the map flags of the file are noted before the map changes them.
    std::memcpy(StoryFlags, im.storyFlags, kStoryFlagBytes);
    // Read after the copy, so these are the file's values; they are put back once LoadCity has
    // run.
    int fileFlags[6];
    for (int i = 0; i < 6; ++i) fileFlags[i] = CheckFlag(kFileWinsFlags[i]);
    // Set after the copy, so both flags are on whatever the file says.
    SetFlag(3);
    SetFlag(4);

    // Role records by GUID.
    for (size_t at = 0; at + kRoleRecordSize <= im.roles.size(); at += kRoleRecordSize) {
        const uint8_t* rec = im.roles.data() + at;
        UpdateRoleRecord(RoleRecordWord(rec, ROLE_GUID), RoleRecordWord(rec, ROLE_ACT), RoleRecordWord(rec, ROLE_QQ),
                         RoleRecordWord(rec, ROLE_DIR), RoleRecordWord(rec, ROLE_CELL_X),
                         RoleRecordWord(rec, ROLE_CELL_Y), RoleRecordWord(rec, ROLE_TALK),
                         RoleRecordWord(rec, ROLE_PATH), RoleRecordWord(rec, ROLE_FLAGS), 0,
                         RoleRecordWord(rec, ROLE_MAP), LoadLe16(rec + 22));
    }

    // The hero.
    PlayerGuid = im.heroGuid & 0xFFFF;
    // Cut to 16 bits just as in ParseSaveBody's map test, so the map entered is the one that was
    // checked: 65538 becomes 2.
    CurrentMap = (int)(im.map & 0xFFFF);
    const int cellX = (int)(im.cellX & 0xFFFF), cellY = (int)(im.cellY & 0xFFFF);
    if (HeroSlot >= 0 && HeroSlot < kRoleSlotCount && RoleSlots[HeroSlot].act) {
        ActRecord* a = RoleSlots[HeroSlot].act;
        a->act = im.act;
        a->qq = (int32_t)im.qq;
        a->dir = (int32_t)im.dir;
    }

    if (im.hasMainState) {
        StoryClock = im.storyClock;
        std::memcpy(TalkVars, im.talkVars, sizeof TalkVars);
        for (int i = 0; i < 4; ++i) {
            std::memcpy(PartyRecords[i], im.party[i], 60);
            // The file's copies of these two words may hold anything, so they are cleared again on
            // loading.
            StoreLe16(PartyRecords[i] + kPartyWordA, 0);
            StoreLe16(PartyRecords[i] + kPartyWordB, 0);
        }
        ApplyMusic(im.music, options.keepLoopBit800);
    }
    if (im.hasNamesClockPosition) {
        std::memcpy(HeroNameTable, im.names, kSaveNamesBytes);
        PlaySeconds = im.playSeconds;
        // The stretch restarts with the loaded total. Otherwise the time played before loading
        // would be added: a save of 500 seconds loaded after 300 would show 800.
        PlayClockStart = PlayClockNow();
        for (int i = 0; i < 4; ++i) SavePosition[i] = im.position[i];
        // A map of 0 in the position record means none was stored, so the hero's own cell and map
        // take its place.
        if (im.position[2] == 0) {
            SavePosition[0] = cellX;
            SavePosition[1] = cellY;
            SavePosition[2] = CurrentMap;
            SavePosition[3] = 0;
        }
        StoryAlarm[0].countdown = (int32_t)im.alarmCountdown;
        StoryAlarm[0].talkNumber = (uint16_t)im.alarmTalk;
    }
    if (im.hasStoryBlocks) std::memcpy(StoryBlocks, im.storyBlocks, sizeof StoryBlocks);
    // Filled in any case, so a file without a shake section does not leave the previous table
    // behind.
    std::memset(ShakeWords, kShakeFillByte, sizeof ShakeWords);
    if (im.hasShake) {
        ShakeFrames = im.shakeHold;
        ShakeCountdown = im.shakeCountdown;
        for (int i = 0; i < kShakeWords; ++i) ShakeWords[i] = (int16_t)LoadLe16(im.shakeTable + 2 * i);
    }
    // The table pointer and index go back to the start, since an index into the old table means
    // nothing in the new one.
    ShakeTable = ShakeWords;
    ShakeIndex = 0;
    if (im.hasNameTexts) {
        for (int i = 0; i < 2; ++i) {
            const uint8_t* text = im.nameTexts + kNameTextBytes * i;
            // An empty saved text leaves the current one as it is.
            if (!text[0]) continue;
            // NameTexts owns its buffers, so the old one is released before the new one takes its
            // place; if the allocation fails the text is simply null.
            MEM_FREE(NameTexts[i]);
            NameTexts[i] = (uint8_t*)MEM_ALLOC(kNameTextBytes);
            if (NameTexts[i]) std::memcpy(NameTexts[i], text, kNameTextBytes);
        }
    }
    std::memset(&TalkContext, 0xFF, sizeof TalkContext);

    if (options.eventMusicCheck && IsEventMusicOn() && !EventMusicRestored) {
        MusicManager::ClearMode(2);
        MusicManager::RequestMode(1, 1, MusicFade);
    }
    // The image's action words and the cells cut to 16 bits are handed over here as well, so the
    // hero is placed even if no action record existed above.
    LoadCity(CurrentMap, cellX, cellY, (int)im.act, (int)im.qq, (int)im.dir, 0);
    for (int i = 0; i < 6; ++i) PutFlag(kFileWinsFlags[i], fileFlags[i]);
    ClearFlag(10);
}

// ---- Files -----------------------------------------------------------------------------

namespace {

SaveWriteHook WriteHook = nullptr;

// One write may take less than was asked, so it goes on from where it stopped. An interrupted call
// is repeated, and a result of 0 counts as failure so the loop cannot spin for ever.
bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

}   // namespace

void SetSaveWriteHook(SaveWriteHook hook) { WriteHook = hook; }

// The slot is not tested here; callers limit it. The name is built with a backslash and
// ResolvePath turns it into the path that is opened.
std::string SaveFilePath(int slot)
{
    char name[PATH_CAPACITY + 32];
    std::snprintf(name, sizeof name, "%ssave\\%d.sav", InstallRoot, slot);
    return plat::ResolvePath(name);
}

// Reads until the end of the file instead of asking for its size first. On any failure the output
// is empty, so a caller never sees half a file.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out)
{
    if (!path || !out) return false;
    out->clear();
    const int fd = plat::OpenFile(path, O_RDONLY);
    if (fd < 0) return false;
    uint8_t buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        // Tested before appending, so the buffer never grows beyond 64 MiB.
        if (out->size() + (size_t)n > kSaveFileMax) {
            ok = false;
            break;
        }
        out->insert(out->end(), buffer, buffer + n);
    }
    ::close(fd);
    if (!ok) out->clear();
    return ok;
}

// The chunks go to a file with ".tmp" added to the name, which is renamed over the target once it
// is complete. Until the rename the old file is untouched, whatever step fails.
bool WriteFileReplacing(const char* path, const SaveChunk* chunks, int count)
{
    if (!path || (!chunks && count > 0) || count < 0) return false;
    const std::string target = plat::ResolvePath(path);
    const std::string temp = target + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    // The loop runs one step past the last chunk so that the hook is also asked before the sync:
    // three chunks give steps 0, 1, 2 and 3.
    for (int k = 0; ok && k <= count; ++k) {
        const int step = WriteHook ? WriteHook(k) : SAVE_STEP_GO;
        if (step == SAVE_STEP_STOP) {
            // As if the program died here: the temporary file stays behind.
            ::close(fd);
            return false;
        }
        if (step == SAVE_STEP_FAIL) ok = false;
        else if (k < count) ok = WriteAll(fd, static_cast<const uint8_t*>(chunks[k].data), chunks[k].size);
    }
    // The data must be on the disk before the rename; otherwise a power loss could leave the new
    // name on incomplete contents.
    if (ok) ok = ::fsync(fd) == 0;
    // The file is closed even after an error, and an error from close also counts, since it can
    // report a late write failure.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const size_t slash = target.find_last_of('/');
    // "/a/3.sav" gives "/a", "/3.sav" gives "/", and a name without a slash gives the current
    // folder.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the new file is in place, so a folder that cannot be opened or synced does not turn
    // the result into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---- The GE layout ---------------------------------------------------------------------

namespace {

constexpr size_t kFameBytes = 1024;

std::string FamePath()
{
    char name[PATH_CAPACITY + 16];
    std::snprintf(name, sizeof name, "%sFame.dat", InstallRoot);
    return plat::ResolvePath(name);
}

// The thumbnail of a block from its stored 5:5:5 form to the display layout.
void ConvertBlockThumbnail(uint8_t* block)
{
    // The pixels pass through a local array because ConvertPixels works on 16-bit values in place,
    // while the block is plain bytes in low-byte-first order.
    uint16_t pixels[kThumbnailPixels];
    for (int i = 0; i < kThumbnailPixels; ++i) pixels[i] = LoadLe16(block + SLOT_THUMBNAIL + 2 * i);
    ConvertPixels(pixels, kThumbnailPixels);
    for (int i = 0; i < kThumbnailPixels; ++i) StoreLe16(block + SLOT_THUMBNAIL + 2 * i, pixels[i]);
}

void CloseSaveScreenState()
{
    SaveScreenActions = 0;
    SaveLoadUiMode = 0;
}

void RememberSlot(int slot)
{
    // The map-side screen shows three slots from its cursor and has 99 of them.
    SaveScreenSlot = slot > kMapSideSlotLast ? kMapSideSlotLast : slot;
    SaveScreenConfirm = 0;
}

}   // namespace

bool WriteFame()
{
    static const uint8_t zeros[kFameBytes] = {};
    const SaveChunk chunk{zeros, sizeof zeros};
    const std::string path = FamePath();
    return WriteFileReplacing(path.c_str(), &chunk, 1);
}

// Adds the time, map name and thumbnail to a block the caller has already packed, then writes the
// block length, the block and the body as one file. It returns false if the body cannot be built
// or the file cannot be replaced, and the earlier save then stays.
bool WriteSaveFile(int slot, uint8_t* block)
{
    if (slot < 0 || slot >= kSaveSlots || !block) return false;
    // The fame file never stops a save.
    WriteFame();
    RememberSlot(slot);
    // This has to come before BuildSaveBody, whose second section stores the role table as it is
    // at that moment.
    if (HeroSlot >= 0 && HeroSlot < kRoleSlotCount)
        WriteBackRoles(RoleSlots[HeroSlot].x / 16, RoleSlots[HeroSlot].y / 16);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    FormatSaveTime(reinterpret_cast<char*>(block + SLOT_TIME), local.tm_hour, local.tm_min);
    // The map's name as 31 bytes and a NUL.
    char mapName[kSlotMapNameSize] = {};
    std::memcpy(mapName, gMapState.name, sizeof mapName - 1);
    std::memcpy(block + SLOT_MAP_NAME, mapName, sizeof mapName);
    // The thumbnail is kept apart from the global block, so every block gets it.
    for (int i = 0; i < kThumbnailPixels; ++i) StoreLe16(block + SLOT_THUMBNAIL + 2 * i, ScreenThumbnail[i]);

    uint8_t head[4];
    StoreLe32(head, kSaveBlockLength);
    std::vector<uint8_t> body;
    // The body is built completely in memory before a save file is opened, so a section that
    // cannot be packed leaves the disk alone.
    bool ok = BuildSaveBody(&body);
    if (ok) {
        const SaveChunk chunks[3] = {{head, 4}, {block, (size_t)kSaveSlotBlockSize}, {body.data(), body.size()}};
        const std::string path = SaveFilePath(slot);
        ok = WriteFileReplacing(path.c_str(), chunks, 3);
    }
    CloseSaveScreenState();
    return ok;
}

// Unknown also stands for a bad slot number or an unreadable file. The whole file is read for the
// answer, so DrawSlotCard asks just for files it could not show.
SaveLayout SlotLayout(int slot)
{
    if (slot < 0 || slot >= kSaveSlots) return SaveLayout::Unknown;
    std::vector<uint8_t> file;
    const std::string path = SaveFilePath(slot);
    if (!ReadWholeFile(path.c_str(), &file)) return SaveLayout::Unknown;
    return DetectSaveLayout(file.data(), file.size());
}

bool SlotFileExists(int slot)
{
    if (slot < 0 || slot >= kSaveSlots) return false;
    const std::string path = SaveFilePath(slot);
    return plat::FileExists(path.c_str());
}

namespace {

// The file of a slot read and checked: its block brought into range and, for
// a full load, its body parsed. Nothing outside the arguments changes.
bool ReadCheckedSave(int slot, bool full, std::vector<uint8_t>* checked, SaveBodyImage* image, const char** why)
{
    if (slot < 0 || slot >= kSaveSlots) {
        *why = "no such slot";
        return false;
    }
    std::vector<uint8_t> file;
    const std::string path = SaveFilePath(slot);
    if (!ReadWholeFile(path.c_str(), &file)) {
        *why = "the file cannot be read";
        return false;
    }
    ByteView v{file.data(), file.size()};
    // The size test makes the copy of the block below stay inside the file.
    if (!v.Has(0, 4) || v.U32(0) != kSaveBlockLength || file.size() < kSaveGeBodyOffset) {
        *why = DetectSaveLayout(file.data(), file.size()) == SaveLayout::MapSide ? "a save of the map screen"
                                                                                 : "not a save game";
        return false;
    }
    checked->assign(file.begin() + 4, file.begin() + (long)kSaveGeBodyOffset);
    // The check works on the copy, so any value it brings into range changes neither the file nor
    // the game.
    if (!SanitizeSaveSlotBlock(checked->data())) {
        *why = "the saved party is damaged";
        return false;
    }
    // Slot cards stop here: they need just the block, and damage in the body goes unnoticed until
    // a full check.
    if (!full) return true;
    const char* error = nullptr;
    if (!ParseSaveBody(file.data() + kSaveGeBodyOffset, file.size() - kSaveGeBodyOffset, image, &error)) {
        *why = error ? error : "the saved story is damaged";
        return false;
    }
    return true;
}

}   // namespace

// A rehearsal of a full load: the same reading and checks, with the results thrown away.
// SaveOrLoadSlot relies on it to refuse a file before the talk state is cleared.
bool CheckSaveFile(int slot, const char** why)
{
    const char* dummy = nullptr;
    if (!why) why = &dummy;
    *why = nullptr;
    std::vector<uint8_t> checked;
    SaveBodyImage image;
    return ReadCheckedSave(slot, true, &checked, &image, why);
}

// Covers slots 0 to 98, the range of the map-side screen, and asks for both read and write access.
// The contents are not examined.
int AnySaveExists()
{
    for (int s = 0; s <= kMapSideSlotLast; ++s) {
        const std::string path = SaveFilePath(s);
        if (::access(path.c_str(), R_OK | W_OK) == 0) return 1;
    }
    return 0;
}

int ReadSaveFile(int slot, uint8_t* block, int full, const char** why)
{
    const char* dummy = nullptr;
    if (!why) why = &dummy;
    *why = nullptr;
    std::vector<uint8_t> checked;
    SaveBodyImage image;
    // The whole file is read and checked before anything changes.
    if (!block || !ReadCheckedSave(slot, full != 0, &checked, &image, why)) {
        if (!block) *why = "no block";
        // Even a refused full load closes the save screen state, while a failed card read leaves
        // it untouched.
        if (full) {
            CloseSaveScreenState();
            EventMusicRestored = 0;
        }
        return 0;
    }
    // A card read ends here, having changed nothing but the caller's block.
    if (!full) {
        std::memcpy(block, checked.data(), kSaveSlotBlockSize);
        ConvertBlockThumbnail(block);
        return 1;
    }

    RememberSlot(slot);
    ResetMapLists();
    SoundStopHook();
    // The role data is loaded fresh before ApplySaveBody, because ApplyMusic writes the saved
    // entries into that block; the other order would wipe them out.
    LoadRoleDataBlock();
    // Freed up front, so a save without name texts does not inherit those of the running game.
    FreeNameTexts();
    std::memcpy(block, checked.data(), kSaveSlotBlockSize);
    ConvertBlockThumbnail(block);
    // UnpackGameState takes no block argument; SaveOrLoadSlot passes SaveSlotBlock, which the copy
    // above must have filled by now.
    UnpackGameState();
    std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    TalkState &= ~TALK_STATE_HELD;

    SaveApplyOptions options;
    // With the role data just reloaded there is no live music state to protect, so saved entries
    // replace those with bit 0x800 too.
    options.keepLoopBit800 = false;
    options.eventMusicCheck = true;
    ApplySaveBody(image, options);

    CloseSaveScreenState();
    EventMusicRestored = 0;
    return 1;
}
