/*
 * Turns act script text into streams of 16-bit words and lays those streams out behind an offset
 * table. AssembleAct cuts the text into tokens, looks each opcode up for its operand count and
 * takes that many numbers after it. BuildActSet then places the finished streams in one byte
 * block, and WriteActPack stores such blocks by id.
 */
#include "datakit/act.h"
#include <cctype>
#include <cstdlib>
#include "datakit/bytes.h"
#include "datakit/qhv.h"

namespace datakit {

const char* const ActPackNames[6] = {
    "all_char.act", "all_item.act", "all_magic.act", "all_sys.act", "all_map1.act", "all_map2.act",
};

namespace {

struct OpInfo {
    const char* name;
    int operands;
};

// The counts steer the parser. One that is too low makes the next operand read as an opcode, one
// too high makes the next opcode read as a number; either way the script is refused.
const OpInfo kOps[] = {
    {"AE", 1}, {"AH", 0}, {"AM", 0}, {"AN", 0}, {"AT", 1}, {"AX", 1}, {"AY", 1}, {"CB", 2}, {"CG", 2},
    {"CL", 0}, {"CR", 2}, {"FL", 7}, {"GS", 1}, {"LD", 1}, {"LP", 3}, {"NO", 0}, {"OA", 1}, {"OX", 1},
    {"OY", 1}, {"PA", 1}, {"QE", 1}, {"RF", 1}, {"RO", 1}, {"SC", 1}, {"SD", 1}, {"SM", 0}, {"TN", 1},
    {"TW", 1}, {"VI", 0}, {"WH", 2}, {"WV", 1}, {"XY", 2}, {"ED", 0}, {"OV", 0}, {"O2", 0},
};

bool ParseNumber(const std::string& tok, uint16_t* out)
{
    if (tok.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(tok.c_str(), &end, 0);
    // Signed and unsigned 16-bit spellings both pass: -1 and 65535 become 0xFFFF. Base 0 also
    // reads a leading 0 as octal, so 010 is 8.
    if (*end || v < -32768 || v > 65535) return false;
    *out = (uint16_t)v;
    return true;
}

}   // namespace

int ActOperandCount(const std::string& name)
{
    for (const OpInfo& op : kOps)
        if (name == op.name) return op.operands;
    return -1;
}

std::vector<uint16_t> AssembleAct(const std::string& text, std::string* error)
{
    std::vector<std::string> toks;
    std::string cur;
    bool comment = false;
    for (char c : text) {
        if (comment) {
            if (c == '\n') comment = false;
            continue;
        }
        if (c == '#' || std::isspace((unsigned char)c) || c == ',') {
            if (!cur.empty()) toks.push_back(cur);
            cur.clear();
            comment = c == '#';
            continue;
        }
        cur += c;
    }
    if (!cur.empty()) toks.push_back(cur);

    std::vector<uint16_t> words;
    for (size_t i = 0; i < toks.size(); i++) {
        const std::string& t = toks[i];
        if (t == "DW") {   // a raw word, for streams with words that are no opcode
            uint16_t v;
            if (i + 1 >= toks.size() || !ParseNumber(toks[i + 1], &v)) {
                if (error) *error = "DW needs a value";
                return {};
            }
            words.push_back(v);
            i++;
            continue;
        }
        int n = ActOperandCount(t);
        if (n < 0) {
            if (error) *error = "unknown opcode " + t;
            return {};
        }
        // The first letter goes in the high byte: RF is 0x5246, which BuildActSet then writes low
        // byte first.
        words.push_back((uint16_t)(((uint8_t)t[0] << 8) | (uint8_t)t[1]));
        for (int k = 0; k < n; k++) {
            uint16_t v;
            if (i + 1 >= toks.size() || !ParseNumber(toks[i + 1], &v)) {
                if (error) *error = t + " needs " + std::to_string(n) + " operands";
                return {};
            }
            words.push_back(v);
            i++;
        }
    }
    if (error) error->clear();
    return words;
}

std::vector<uint8_t> BuildActSet(const std::vector<std::vector<uint16_t>>& entries)
{
    Bytes b;
    b.u16((uint16_t)entries.size());
    b.zeros(4 * entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        if (entries[i].empty()) continue;
        // Offsets count from the start of the set. With two entries the head is 2 + 8 bytes, so
        // the first stream starts at 10; a skipped entry keeps its zero.
        b.put32(2 + 4 * i, (uint32_t)b.size());
        for (uint16_t w : entries[i]) b.u16(w);
    }
    return b.data;
}

bool WriteActPack(const std::string& path, const std::map<int, std::vector<uint8_t>>& sets)
{
    return WritePack(path, sets);
}

}   // namespace datakit
