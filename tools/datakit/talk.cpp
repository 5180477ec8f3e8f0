/*
 * Assembles story scripts and lays them out in a file. TalkScript appends bytes and notes where
 * labels and jump targets fall; TalkFileBytes later places the scripts and replaces the zero left
 * at each target with the label's final offset. Labels may therefore be used before they are
 * defined, even across entries.
 */
#include "datakit/talk.h"
#include "datakit/bytes.h"

namespace datakit {

TalkScript& TalkScript::w(uint16_t v)
{
    bytes_.push_back((uint8_t)v);
    bytes_.push_back((uint8_t)(v >> 8));
    return *this;
}

TalkScript& TalkScript::l(uint32_t v)
{
    w((uint16_t)v);
    return w((uint16_t)(v >> 16));
}

TalkScript& TalkScript::raw(const std::string& s)
{
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

TalkScript& TalkScript::text(const std::string& s)
{
    raw(s);
    if (s.size() < 2 || s.compare(s.size() - 2, 2, "%Q") != 0) raw("%Q");
    return *this;
}

TalkScript& TalkScript::label(const std::string& name)
{
    labels_[name] = (uint32_t)bytes_.size();
    return *this;
}

TalkScript& TalkScript::target(const std::string& name)
{
    fixups_.push_back({(uint32_t)bytes_.size(), name});
    return l(0);
}

TalkScript& TalkScript::box(uint16_t opcode, uint16_t speaker, const std::string& s, uint16_t frameAct,
                            const std::vector<uint16_t>& extra)
{
    op(opcode).w(speaker).w(frameAct);
    for (uint16_t v : extra) w(v);
    return text(s);
}

std::vector<uint8_t> TalkFileBytes(const std::map<int, TalkScript>& entries, std::string* error)
{
    Bytes b;
    b.zeros(512);
    std::map<int, uint32_t> base;
    std::map<std::string, uint32_t> labels;
    uint32_t at = kTalkFirstScript;
    // Positions must be settled for the whole file before a jump can be patched. If entry 0 is 10
    // bytes long, entry 1 starts at 4014, and a label at its byte 6 becomes 4020.
    for (const auto& [e, s] : entries) {
        if (e < 0 || e > 1000) continue;
        base[e] = at;
        for (const auto& [name, off] : s.labels()) labels[name] = at + off;
        at += (uint32_t)s.bytes().size();
    }
    for (int e = 0; e <= 1000; ++e) b.u32(base.count(e) ? base[e] : 0);
    for (const auto& [e, s] : entries) {
        if (!base.count(e)) continue;
        size_t start = b.size();
        b.raw(s.bytes().data(), s.bytes().size());
        for (const auto& [pos, name] : s.fixups()) {
            auto it = labels.find(name);
            if (it == labels.end()) {
                // Only the first undefined name is kept; its field stays 0, and WriteTalkFile then
                // writes nothing.
                if (error && error->empty()) *error = "undefined label " + name;
                continue;
            }
            // start + pos is a position in the file, while the stored value excludes the 512-byte
            // head.
            b.put32(start + pos, it->second);
        }
    }
    return b.data;
}

bool WriteTalkFile(const std::string& path, const std::map<int, TalkScript>& entries)
{
    std::string error;
    std::vector<uint8_t> bytes = TalkFileBytes(entries, &error);
    return error.empty() && WriteFile(path, bytes);
}

int TalkFileNumber(int talk, int* entry)
{
    // Talk 2005 is entry 5 of file 3; talk 2000 is entry 1000 of file 2.
    int k = talk / 1000, e = talk % 1000;
    if (entry) *entry = e ? e : 1000;
    return e ? k + 1 : k;
}

std::vector<uint8_t> NameFileBytes(const std::map<int, std::string>& texts)
{
    int top = texts.empty() ? -1 : texts.rbegin()->first;
    Bytes b;
    b.zeros(512);
    // With texts 0 = A and 2 = BC the table takes 12 bytes: text 0 is at 12, text 1 states 0 and
    // text 2 is at 15.
    uint32_t at = 4u * (uint32_t)(top + 1);
    std::string body;
    for (int i = 0; i <= top; ++i) {
        auto it = texts.find(i);
        b.u32(it == texts.end() ? 0 : at + (uint32_t)body.size());
        if (it != texts.end()) body += it->second + "%Q";
    }
    b.str(body);
    return b.data;
}

}   // namespace datakit
