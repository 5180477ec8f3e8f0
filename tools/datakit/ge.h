// Writers of the GE data files and "GeIndex.dat".
//
// A GE data file is a 512-byte head (zeros) and then records back to back. A
// record is a header keyword with the record id, commands, and the end
// keyword 0x7F00FFFF. A command is a keyword (0x7F, declared count in bits
// 20-23, width class in 16-19, its 16-bit code below) followed by parameter
// words, or for a text command (code 0xF000 and above, width class 1 or 2)
// by raw bytes ending in "%%".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

constexpr uint32_t kGeEnd = 0x7F00FFFF;
constexpr uint32_t kGeHeadItem = 0x7F100000;
constexpr uint32_t kGeHeadObject = 0x7F101000;
constexpr uint32_t kGeHeadScript = 0x7F102000;
constexpr uint32_t kGeHeadArea = 0x7F103000;

// 0x7F | count (15 when above 14) | width class | code.
uint32_t GeKeywordOf(uint32_t code, int widthClass, size_t count);

class GeRecordWriter {
public:
    GeRecordWriter(uint32_t header, uint32_t id);
    // A command of that 16-bit code; each parameter is written as a word, and
    // the engine keeps its low 4, 2 or 1 bytes for width class 0, 1 or 2.
    // A value in 0x7F000000-0x7FFFFFFF would read as a keyword: refused.
    GeRecordWriter& Cmd(uint32_t code, int widthClass, const std::vector<int64_t>& params);
    // The same with the keyword given whole (any declared count).
    GeRecordWriter& Raw(uint32_t keyword, const std::vector<int64_t>& params);
    // A text command; the width class must be 1 or 2 (class 0 would read as
    // words) and the bytes must not hold "%%".
    GeRecordWriter& Text(uint32_t code, int widthClass, const std::string& bytes);

    uint32_t Header() const { return header_; }
    uint32_t Id() const { return id_; }
    // The record through its end keyword; empty when a command was refused.
    std::vector<uint8_t> Bytes() const;
    // Every keyword in record order (header and end included).
    std::vector<uint32_t> Keywords() const;
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    uint32_t header_, id_;
    std::vector<uint8_t> body_;
    std::vector<uint32_t> keywords_;
    std::string error_;
};

struct GeDataFile {
    std::vector<GeRecordWriter> records;
    // The 512-byte head and the records; empty when a record is bad.
    std::vector<uint8_t> Bytes() const;
};

// "GeIndex.dat" for files by number (0-9): the keyword section and sixteen
// mode sections, equal to what the engine builds by parsing those files
// (first id of a mode kept, runs of one header keyword sorted by id).
std::vector<uint8_t> BuildGeIndex(const std::map<int, GeDataFile>& files);

bool WriteGeDataFile(const std::string& path, const GeDataFile& file);
bool WriteGeIndex(const std::string& path, const std::map<int, GeDataFile>& files);

// The demo's GE data: fight and event scripts in "gfight1.dat" (the demo
// scene 100, the fight 2500, the title script 77777, the talk's scene 2501), hero 2000 in
// "ghero.dat", monster 1234 in "gmon.dat", item 3001 in "gitem.dat", and
// "GeIndex.dat". root ends with '/'.
bool WriteGeDemo(const std::string& root);
std::map<int, GeDataFile> GeDemoFiles();

// The demo's party and inventory records: the companion 2001 in
// "ghero.dat", items in "gitem.dat", skills in "gmagic.dat".
void AddGeDemoParty(std::map<int, GeDataFile>& files);

// The demo's monster group (one shared record, 1244, for monsters 1244-1246
// in "gmon.dat") and script 101, which places the hero and the companion
// and the three monsters on their formation slots and lays out the party.
void AddGeDemoFormation(std::map<int, GeDataFile>& files);
constexpr int kGeDemoFormationScript = 101;
constexpr int kGeDemoMonsterGroup = 1244;
constexpr int kGeDemoMonsterSlots[3] = {4, 5, 6};
constexpr int kGeDemoCompanion = 2001;
constexpr int kGeDemoTonic = 3002;        // three uses per item
constexpr int kGeDemoSword = 3301;        // equipment slot 3
constexpr int kGeDemoKey = 3652;          // a key item
constexpr int kGeDemoSkillSpark = 6001;   // MP 5, the enemy side
constexpr int kGeDemoSkillMend = 6002;    // MP 3

constexpr int kGeDemoScene = 100;   // flags bit 0, an act, a wait, a text label, flags bit 2, end
constexpr int kGeDemoFight = 2500;
constexpr int kGeDemoTitle = 77777;
constexpr int kGeDemoSceneAct = 9001;
constexpr int kGeDemoSceneX = 320, kGeDemoSceneY = 240;
// The scene the storyteller's talk hands over to (777 with a story-scene id:
// it runs frame by frame, unlike ids from 58000 on, which run at once).
constexpr int kGeDemoTale = 2501;
constexpr int kGeDemoTaleBoxX = 120, kGeDemoTaleBoxY = 300;
constexpr const char* kGeDemoTaleText = "Long ago, the GE engine drew this box.";

}   // namespace datakit
