#include "datakit/ge_rewards.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace datakit {

namespace {

constexpr int kLevelFile = 6;     // "glevel.dat"
constexpr int kMonsterFile = 5;   // "gmon.dat"
constexpr int kScriptFile = 0;
constexpr int kMessageFrames = 15;
constexpr uint32_t kBanditRecord = 1254;   // the sparring fight's bandits, when present

GeRecordWriter* FindRecord(std::map<int, GeDataFile>& files, int file, uint32_t header, uint32_t id)
{
    auto it = files.find(file);
    if (it == files.end()) return nullptr;
    for (GeRecordWriter& r : it->second.records)
        if (r.Header() == header && r.Id() == id) return &r;
    return nullptr;
}

void Attributes(GeRecordWriter& r, const std::vector<std::pair<int, int64_t>>& attrs)
{
    for (const auto& [n, v] : attrs) r.Cmd(0x1001, 0, {n, v});
}

// The record code of a hero's next level: hero id * 100 + level + 1.
uint32_t LevelRecordId(int hero, int level) { return (uint32_t)(hero * 100 + level + 1); }

// A waiting dialogue box of the GE speaker showing message buffer `buffer`.
std::string MessageBox(int buffer)
{
    std::string box;
    auto word = [&box](int v) {
        box.push_back((char)(v & 0xFF));
        box.push_back((char)((v >> 8) & 0xFF));
    };
    word(3);
    word(0);
    word(0);
    word(0xFFFD);
    word(9005);
    word(120);   // x, y, width and rows of the box
    word(300);
    word(34);
    word(4);
    return box + std::to_string(buffer);
}

void MessageScript(std::map<int, GeDataFile>& files, uint32_t id, std::initializer_list<int> buffers)
{
    if (FindRecord(files, kScriptFile, kGeHeadScript, id)) return;
    GeRecordWriter s(kGeHeadScript, id);
    // Each box closes by itself too, so an unattended run gets past it. A
    // buffer's box comes without a height: it is asked for as one line.
    for (int b : buffers)
        s.Cmd(0x2029, 0, {kMessageFrames}).Cmd(0x202D, 0, {}).Text(0xF027, 1, MessageBox(b)).Cmd(0x2032, 0, {0, -3});
    files[kScriptFile].records.push_back(s);
}

}   // namespace

void AddGeDemoRewards(std::map<int, GeDataFile>& files)
{
    for (int hero : {2000, kGeDemoCompanion}) {
        // clang-format off
        for (int level = 1; level <= kGeDemoLevels; ++level) {
            GeRecordWriter r(kGeHeadObject, LevelRecordId(hero, level));
            Attributes(r, {{5, 1}, {4, 0}, {10, GeDemoXpNeeded(level + 1)}, {16, 12}, {17, 12}, {22, 10}, {23, 10},
                           {29, 5}, {35, 4}, {41, 3}, {47, 3}, {53, 12}});
            if (level == kGeDemoLevelSkill) r.Cmd(0x1001, 0, {220, kGeDemoSkillMend});
            files[kLevelFile].records.push_back(r);
        }
        // clang-format on
    }
    // clang-format off
    if (GeRecordWriter* slime = FindRecord(files, kMonsterFile, kGeHeadObject, kGeDemoSlimeId))
        Attributes(*slime, {{208, 1}, {209, kGeDemoSlimeDrop}, {211, 2}, {212, kGeDemoSlimeSecondDrop}, {201, 0},
                            {202, 0}, {203, kGeDemoSlimeStealGold}, {205, 1}, {206, kGeDemoTonic}});
    if (GeRecordWriter* goblin = FindRecord(files, kMonsterFile, kGeHeadObject, kGeDemoMonsterGroup))
        // clang-format on
        Attributes(*goblin, {{208, 1}, {209, kGeDemoGoblinDrop}, {201, 0}, {202, 0}, {203, kGeDemoGoblinStealGold}});
    if (GeRecordWriter* bandit = FindRecord(files, kMonsterFile, kGeHeadObject, kBanditRecord))
        Attributes(*bandit, {{208, 1}, {209, kGeDemoSlimeDrop}, {201, 0}, {202, 0}, {203, kGeDemoGoblinStealGold}});
    MessageScript(files, 8002, {0, 1});   // XP and gold
    MessageScript(files, 8004, {0});      // loot, gains, skills, steals
    MessageScript(files, 8005, {});       // the level-up screen follows
}

}   // namespace datakit
