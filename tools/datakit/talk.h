// Story-script files "Talk%d.dat": a script writer with labels and the file
// with its 1,001-entry table, and the name file "namex.dat" the captions read.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

// One entry's script: 16-bit words, 32-bit words, texts ending "%Q" and
// 32-bit jump targets by label. Labels are shared by every entry of a file.
class TalkScript {
public:
    TalkScript& w(uint16_t v);
    TalkScript& l(uint32_t v);
    TalkScript& op(uint16_t opcode) { return w(opcode); }
    // The bytes, with "%Q" added when they do not end with it (no padding: the next word may be odd).
    TalkScript& text(const std::string& s);
    TalkScript& raw(const std::string& bytes);
    TalkScript& label(const std::string& name);
    TalkScript& target(const std::string& name);

    // A dialogue box: opcode 1-6 (or 89, 90 with the two size words in extra), speaker, frame act, text.
    TalkScript& box(uint16_t opcode, uint16_t speaker, const std::string& text, uint16_t frameAct = 9005,
                    const std::vector<uint16_t>& extra = {});
    TalkScript& jump(const std::string& name) { return op(15).target(name); }
    TalkScript& end() { return op(16383); }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const std::map<std::string, uint32_t>& labels() const { return labels_; }
    const std::vector<std::pair<uint32_t, std::string>>& fixups() const { return fixups_; }

private:
    std::vector<uint8_t> bytes_;
    std::map<std::string, uint32_t> labels_;                 // name -> byte in this script
    std::vector<std::pair<uint32_t, std::string>> fixups_;   // byte of a target -> label
};

// First free script offset: the entry table ends at file byte 4516.
constexpr uint32_t kTalkFirstScript = 4004;

// The file: a 512-byte head, entry e's script offset (file position - 512) at
// 512 + 4e (0 for entries without a script), then the scripts in entry order.
// error (optional) names a label that is used and not defined.
std::vector<uint8_t> TalkFileBytes(const std::map<int, TalkScript>& entries, std::string* error = nullptr);
bool WriteTalkFile(const std::string& path, const std::map<int, TalkScript>& entries);

// The file number and entry of a talk number (talk n: file n/1000 + 1, entry n mod 1000; a multiple of 1000 is entry
// 1000 of file n/1000).
int TalkFileNumber(int talk, int* entry);

// "namex.dat": a 512-byte head, u32 offsets (from byte 512) of text i at 512 + 4i, then the texts ending "%Q".
std::vector<uint8_t> NameFileBytes(const std::map<int, std::string>& texts);

}   // namespace datakit
