// Writers of ".act" packs: an assembler for act scripts and the ActSet layout.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

// Assembles an act script: two-letter opcodes ("RF", "SD", "PA", "ED", ...)
// each followed by exactly its operands (decimal, 0x hex, or negative), separated
// by blanks, commas or new lines; "DW n" writes the raw word n; "#" starts a comment to the end of the line.
// Returns the 16-bit words; on a fault an empty vector and *error says why.
std::vector<uint16_t> AssembleAct(const std::string& text, std::string* error = nullptr);

// The operand count of an opcode name, or -1 when it is none.
int ActOperandCount(const std::string& name);

// An ActSet: u16 entry count, a u32 offset per entry (0 for an empty stream:
// no such entry), then the streams in entry order.
std::vector<uint8_t> BuildActSet(const std::vector<std::vector<uint16_t>>& entries);

// A whole act pack of sets by local id.
bool WriteActPack(const std::string& path, const std::map<int, std::vector<uint8_t>>& sets);

extern const char* const ActPackNames[6];

}   // namespace datakit
