/*
 * Builds the GE data files and the index that finds their records, then fills them with the demo's
 * scripts, fighters, items and skills. A GeRecordWriter collects the words of one record, the
 * keywords used and the latest error; GeDataFile joins records behind a 512-byte head.
 * BuildGeIndex walks the same records in the same order to work out offsets, so the data files and
 * the index have to come from the same map, as WriteGeDemo does.
 */
#include "datakit/ge.h"
#include "datakit/demo_menu.h"
#include "datakit/ge_rewards.h"

#include <algorithm>
#include <set>
#include "datakit/bytes.h"
#include "datakit/demo_defeat.h"
#include "datakit/demo_fight.h"

namespace datakit {

namespace {

// Compares as signed, so keywords run from 0x7F000000 to 0x7FFFFFFF. Words with the top bit set
// are negative and count as data, which lets a parameter such as -3 through.
bool IsKeyword(uint32_t w) { return (int32_t)w >= 0x7F000000; }

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    // Low byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

}   // namespace

uint32_t GeKeywordOf(uint32_t code, int widthClass, size_t count)
{
    // The count has four bits, so 15 stands for fifteen or more. Code 0x2005 with width class 0
    // and two parameters gives 0x7F202005.
    uint32_t n = count > 14 ? 15 : (uint32_t)count;
    return 0x7F000000u | n << 20 | ((uint32_t)widthClass & 15) << 16 | (code & 0xFFFF);
}

GeRecordWriter::GeRecordWriter(uint32_t header, uint32_t id) : header_(header), id_(id)
{
    // Below the keyword prefix a header may use bits 12 to 15, which BuildGeIndex reads as the
    // mode; the low 12 bits have to be zero.
    if (!IsKeyword(header) || (header & 0xFFF) != 0 || header == kGeEnd) error_ = "bad record header";
    if (IsKeyword(id)) error_ = "record id reads as a keyword";
    keywords_.push_back(header);
}

GeRecordWriter& GeRecordWriter::Raw(uint32_t keyword, const std::vector<int64_t>& params)
{
    // Errors do not stop the chain of calls. The words are still appended, a later error replaces
    // an earlier one, and Bytes() gives nothing once any is set.
    if (!IsKeyword(keyword)) error_ = "not a keyword";
    // A code from 0xF000 up with a width class other than 0 announces text closed by an end mark,
    // which plain parameters would not supply.
    bool text = (keyword & 0xFFFF) >= 0xF000 && ((keyword >> 16) & 15) != 0 && keyword != kGeEnd;
    if (text) error_ = "a text keyword needs Text()";
    Put32(body_, keyword);
    keywords_.push_back(keyword);
    for (int64_t p : params) {
        uint32_t w = (uint32_t)p;
        // A value in the keyword range would look like the start of the next command, so it is
        // refused.
        if (IsKeyword(w)) error_ = "parameter reads as a keyword";
        Put32(body_, w);
    }
    return *this;
}

GeRecordWriter& GeRecordWriter::Cmd(uint32_t code, int widthClass, const std::vector<int64_t>& params)
{
    if (widthClass < 0 || widthClass > 2) error_ = "width class must be 0, 1 or 2";
    return Raw(GeKeywordOf(code, widthClass, params.size()), params);
}

GeRecordWriter& GeRecordWriter::Text(uint32_t code, int widthClass, const std::string& bytes)
{
    if ((code & 0xFFFF) < 0xF000 || (code & 0xFFFF) == 0xFFFF) error_ = "text codes are 0xF000-0xFFFE";
    if (widthClass != 1 && widthClass != 2) error_ = "a text needs width class 1 or 2";
    // The text runs up to the first "%%". A single '%' at its end would join the mark as "%%%" and
    // end the text one byte early. Binary words packed into the text are checked as well.
    if (bytes.find("%%") != std::string::npos || (!bytes.empty() && bytes.back() == '%'))
        error_ = "a text cannot hold its end mark";
    // A text always carries the count 15, however long it is. It is not padded either, so the next
    // keyword may start at any byte.
    uint32_t keyword = GeKeywordOf(code, widthClass, 15);
    Put32(body_, keyword);
    keywords_.push_back(keyword);
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    body_.push_back('%');
    body_.push_back('%');
    return *this;
}

std::vector<uint8_t> GeRecordWriter::Bytes() const
{
    // A good record has at least 12 bytes (header, id and end word), so an empty result can only
    // mean an error.
    if (!Ok()) return {};
    std::vector<uint8_t> b;
    Put32(b, header_);
    Put32(b, id_);
    b.insert(b.end(), body_.begin(), body_.end());
    Put32(b, kGeEnd);
    return b;
}

std::vector<uint32_t> GeRecordWriter::Keywords() const
{
    std::vector<uint32_t> k = keywords_;
    k.push_back(kGeEnd);
    return k;
}

std::vector<uint8_t> GeDataFile::Bytes() const
{
    std::vector<uint8_t> b(512, 0);
    for (const GeRecordWriter& r : records) {
        std::vector<uint8_t> rec = r.Bytes();
        // One bad record empties the whole file, while a file without records still gives its 512
        // zero bytes. WriteGeDataFile relies on this difference.
        if (rec.empty()) return {};
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

// Lists the distinct keywords first, then sixteen lists of record entries, one per mode. Each item
// is preceded by its size in bytes: 4 for a keyword, 16 for an entry.
std::vector<uint8_t> BuildGeIndex(const std::map<int, GeDataFile>& files)
{
    struct Entry {
        uint32_t keyword, id, offset, file;
    };
    std::vector<uint32_t> keywords;
    std::set<uint32_t> codes;
    std::vector<Entry> modes[16];
    for (const auto& [number, file] : files) {
        // Offsets leave out the 512-byte head: a record at offset 36 starts at byte 548 of its
        // file.
        uint32_t offset = 0;
        for (const GeRecordWriter& r : file.records) {
            // Keywords are told apart by their low 16 bits alone, so a code used with several
            // counts or widths is listed once, in the form met first.
            for (uint32_t k : r.Keywords())
                if (codes.insert(k & 0xFFFF).second) keywords.push_back(k);
            uint32_t h = r.Header();
            int mode = (h & 0xFFFF) ? (int)((h >> 12) & 15) : 0;
            modes[mode].push_back({h, r.Id(), offset, (uint32_t)number});
            offset += (uint32_t)r.Bytes().size();
        }
    }
    std::stable_sort(keywords.begin(), keywords.end(),
                     [](uint32_t a, uint32_t b) { return (a & 0xFFFF) < (b & 0xFFFF); });
    Bytes out;
    out.u32((uint32_t)keywords.size());
    for (uint32_t k : keywords) {
        out.u32(4);
        out.u32(k);
    }
    out.u32(16);
    for (auto& list : modes) {
        // The first record of an id stays; runs of one header keyword are
        // ordered by id.
        std::vector<Entry> kept;
        // Ids need to be unique within a mode, across files too. Files are walked in ascending
        // number, so of two records with the same id the one in the lower file stays.
        std::set<uint32_t> ids;
        for (const Entry& e : list)
            if (ids.insert(e.id).second) kept.push_back(e);
        for (size_t i = 0; i < kept.size();) {
            // Finds the end of the run that shares this header. Sorting stays inside the run, so
            // the runs themselves keep the order in which they were met.
            size_t j = i;
            while (j < kept.size() && kept[j].keyword == kept[i].keyword) ++j;
            std::stable_sort(kept.begin() + (long)i, kept.begin() + (long)j,
                             [](const Entry& a, const Entry& b) { return a.id < b.id; });
            i = j;
        }
        out.u32((uint32_t)kept.size());
        for (const Entry& e : kept) {
            out.u32(16);
            out.u32(e.keyword);
            out.u32(e.id);
            out.u32(e.offset);
            out.u32(e.file);
        }
    }
    return out.data;
}

bool WriteGeDataFile(const std::string& path, const GeDataFile& file)
{
    std::vector<uint8_t> b = file.Bytes();
    // A record error writes nothing and returns false, so a file already at that path is left
    // alone.
    return !b.empty() && WriteFile(path, b);
}

bool WriteGeIndex(const std::string& path, const std::map<int, GeDataFile>& files)
{
    return WriteFile(path, BuildGeIndex(files));
}

namespace {

GeRecordWriter Fighter(uint32_t id, const std::string& name, const std::vector<std::pair<int, int64_t>>& props)
{
    GeRecordWriter r(kGeHeadObject, id);
    r.Text(0xF000, 2, name);
    // Property records are whole words: {group, number, value} in memory.
    for (const auto& [n, v] : props) r.Cmd(0x1001, 0, {n, v});
    return r;
}

// Items and skills both come through here with the same header, so they share one mode in the
// index and their ids must differ even though they lie in files 7 and 8.
GeRecordWriter ItemRecord(uint32_t id, const std::string& name, const std::vector<std::pair<int, int64_t>>& props)
{
    GeRecordWriter r(kGeHeadItem, id);
    r.Text(0xF000, 2, name);
    for (const auto& [n, v] : props) r.Cmd(0x0001, 0, {n, v});
    return r;
}

}   // namespace

void AddGeDemoParty(std::map<int, GeDataFile>& files)
{
    // The companion: one learned skill and a sword.
    // clang-format off
    files[4].records.push_back(Fighter(kGeDemoCompanion, "Companion",
                                       {{5, 1}, {4, 50}, {16, 80}, {17, 80}, {22, 30}, {23, 30}, {29, 9},
                                        {35, 12}, {41, 4}, {47, 12}, {53, 6}, {10, 100}, {11, 0},
                                        {220, kGeDemoSkillSpark}, {221, kGeDemoSword}}));
    // Items: a tonic of three uses, a sword (slot 3), a key item.
    // clang-format on
    files[7].records.push_back(ItemRecord(kGeDemoTonic, "Tonic", {{0, 0}, {1, 8110}, {2, 8111}, {6, 3}})
                                   .Text(0xF001, 2, "Heals 20 HP. Three sips a flask."));
    files[7].records.push_back(ItemRecord(kGeDemoSword, "Sword", {{0, 0}, {3, 8120}}));
    // The companion's properties 220 and 221 hold the ids of the Spark and Sword records, so those
    // records have to stay when this list changes.
    files[7].records.push_back(ItemRecord(kGeDemoKey, "Old key", {{8, 0}}));
    // Skills: a spark at the enemy side, a mend for one member.
    files[8].records.push_back(ItemRecord(kGeDemoSkillSpark, "Spark", {{0, 3}, {2, 8130}, {5, 5}, {8, 2}}));
    files[8].records.push_back(ItemRecord(kGeDemoSkillMend, "Mend", {{0, 0}, {1, 8140}, {2, 8141}, {5, 3}}));
}

void AddGeDemoFormation(std::map<int, GeDataFile>& files)
{
    // A monster without its own record shares its tens' record id + 4.
    files[5].records.push_back(
        Fighter(kGeDemoMonsterGroup, "Goblin",
                {{5, 2}, {16, 45}, {17, 45}, {29, 10}, {41, 3}, {47, 7}, {182, 0xEFFF}, {190, 15}, {219, 8}}));
    GeRecordWriter s(kGeHeadScript, kGeDemoFormationScript);
    s.Cmd(0x2005, 0, {2000, 0}).Cmd(0x2005, 0, {kGeDemoCompanion, 1});
    // Each slot names the same group id, so the one Goblin record added above serves them all.
    for (int slot : kGeDemoMonsterSlots) s.Cmd(0x2005, 0, {kGeDemoMonsterGroup, slot});
    s.Cmd(0x2013, 0, {0, 1})   // draw the scene: the party takes its formation
        .Cmd(0x2051, 0, {3});
    files[0].records.push_back(s);
}

std::map<int, GeDataFile> GeDemoFiles()
{
    std::map<int, GeDataFile> files;

    // File 0 ("gfight1.dat"): event scripts.
    GeRecordWriter scene(kGeHeadScript, kGeDemoScene);
    scene
        .Cmd(0x2013, 0, {0, 1})                                                        // draw the scene
        .Cmd(0x2004, 0, {0, kGeDemoSceneX, kGeDemoSceneY, kGeDemoSceneAct, 0, 0, 0})   // a one-shot act
        .Cmd(0x2051, 0, {35})                                                          // a second
        .Text(0xF002, 1, "GE demo")                                                    // a label until a key
        .Cmd(0x2013, 0, {2, 1});                                                       // then the scene ends
    GeRecordWriter fight(kGeHeadScript, kGeDemoFight);
    fight
        .Cmd(0x2005, 0, {2000, 0})   // hero 2000 on slot 0
        .Cmd(0x2005, 0, {1230, 4})   // monster 1230 on slot 4 (id 1234)
        .Cmd(0x2013, 0, {0, 1})
        .Cmd(0x2051, 0, {3})
        .Cmd(0x200E, 0, {});   // victory
    GeRecordWriter title(kGeHeadScript, kGeDemoTitle);
    // Story flag 3500, and the scene drawn: the title page clears GameFlags
    // bit 0, and without it nothing of the page reaches the screen.
    title.Cmd(0x204C, 0, {3500, 1}).Cmd(0x2013, 0, {0, 1});
    // The story's GE scene (talk 777 hands over to it): the scene drawn, the
    // storyteller's act, a styled label until a key, a dialogue box waited on,
    // then GameFlags bit 2 ends the scene and the map gets the frame back.
    GeRecordWriter tale(kGeHeadScript, kGeDemoTale);
    std::string box;
    // Appends a 16-bit value low byte first, so 0xFFFD becomes FD FF. The string is grown byte by
    // byte because the words contain zero bytes, which would cut a C string short.
    auto word = [&box](int v) {
        box.push_back((char)(v & 0xFF));
        box.push_back((char)((v >> 8) & 0xFF));
    };
    word(3);   // a waiting box of form 1
    word(0);
    word(0);
    word(0xFFFD);   // no role: the GE speaker
    word(9005);
    word(kGeDemoTaleBoxX);
    word(kGeDemoTaleBoxY);
    word(34);
    word(4);
    box += kGeDemoTaleText;
    // Nine words, 18 bytes, stand before the text. The closing 'Q' also keeps the box from ending
    // in '%', which Text() refuses.
    box += "%Q";
    tale.Cmd(0x2013, 0, {0, 1})
        .Cmd(0x2004, 0, {0, kGeDemoSceneX, kGeDemoSceneY, kGeDemoSceneAct, 0, 0, 0})
        .Text(0xF002, 1, "A tale told by the GE engine")
        .Text(0xF027, 1, box)
        .Cmd(0x2032, 0, {0, -3})
        .Cmd(0x2013, 0, {2, 1});   // the scene ends: the frame goes back
    // Assigning replaces the whole list, so records added to file 0 by other functions have to
    // come later.
    files[0].records = {scene, fight, title, tale};

    // File 4 ("ghero.dat") and 5 ("gmon.dat").
    files[4].records = {Fighter(2000, "Hero",
                                {{5, 1},
                                 {4, 50},
                                 {16, 100},
                                 {17, 100},
                                 {22, 20},
                                 {23, 20},
                                 {29, 12},
                                 {35, 8},
                                 {41, 5},
                                 {47, 10},
                                 {53, 5},
                                 {10, 100},
                                 {11, 0}})};
    // Id 1234 is what the fight script's monster 1230 on slot 4 comes to.
    files[5].records = {Fighter(
        1234, "Slime", {{5, 1}, {16, 30}, {17, 30}, {29, 8}, {41, 2}, {47, 5}, {182, 0xEFFF}, {190, 10}, {219, 5}})};

    // File 7 ("gitem.dat"): item 3001.
    GeRecordWriter herb(kGeHeadItem, 3001);
    herb.Text(0xF000, 2, "Herb").Text(0xF001, 2, "Heals.").Cmd(0x0001, 0, {0, 0}).Cmd(0x0001, 0, {1, 8100});
    files[7].records = {herb};
    // The party and the formation append to lists assigned above, so these two calls stay below
    // the assignments, which would otherwise drop their records.
    AddGeDemoParty(files);
    AddGeDemoFormation(files);
    AddGeDemoShop(files);
    AddGeDemoRewards(files);
    AddGeDemoSpar(files);
    AddGeDemoDefeat(files);
    return files;
}

bool WriteGeDemo(const std::string& root)
{
    // Indexed by file number, so the map's keys have to stay within 0 to 9.
    static const char* const kNames[10] = {"gfight1.dat", "gfight2.dat", "gfight3.dat", "gfight4.dat", "ghero.dat",
                                           "gmon.dat",    "glevel.dat",  "gitem.dat",   "gmagic.dat",  "gmap.dat"};
    std::map<int, GeDataFile> files = GeDemoFiles();
    // The index is written last, and only when every data file went out; a failure leaves the
    // files already written in place.
    for (const auto& [n, f] : files)
        if (!WriteGeDataFile(root + kNames[n], f)) return false;
    return WriteGeIndex(root + "GeIndex.dat", files);
}

}   // namespace datakit
