// cFile: one file with 1/0 results, a read-only mapping with one current view,
// and the text of the last failure.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

class cFile {
public:
    cFile();
    ~cFile();
    cFile(const cFile&);              // yields a closed object
    cFile& operator=(const cFile&);   // leaves this object as it was

    int Open(const char* name, uint32_t creation, uint32_t access);
    int Close();
    bool IsOpen() const { return fd_ >= 0; }

    int Read(void* buffer, uint32_t* length);
    int Write(const void* buffer, uint32_t* length);
    int ReadExact(void* dest, uint32_t count);
    int WriteExact(const void* data, uint32_t count);

    int WriteByte(uint8_t v);
    int WriteChar(char v);
    int WriteWord(uint16_t v);
    int WriteInt(int32_t v);
    int WriteDword(uint32_t v);
    int WriteLong(int32_t v);
    int WriteUint(uint32_t v);
    int WriteString(const char* s);
    int ReadByte(uint8_t* v);
    int ReadChar(char* v);
    int ReadWord(uint16_t* v);
    int ReadDword(uint32_t* v);
    int ReadInt(int32_t* v);
    int ReadLong(int32_t* v);
    int ReadUint(uint32_t* v);
    // Reads up to and including a zero byte; never more than destSize bytes.
    int ReadString(char* dest, uint32_t destSize);

    int32_t Seek(uint32_t method, int32_t distance);
    int32_t SeekBegin(int32_t distance);
    int32_t SeekEnd(int32_t distance);
    int Tell(uint32_t* position);
    int32_t Size();
    int SetEnd();
    int GetTime(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite);
    int Fill(uint8_t value, uint32_t length);

    int CreateMapping();
    const uint8_t* MapView(uint32_t offset, uint32_t size);
    int CloseView(const void* view);
    int CloseMapping();
    const char* LastError() const { return lastError_; }
    // Bytes in the current view (our addition: callers bound their reads by it).
    uint32_t ViewSize() const { return viewSize_; }
    const char* Name() const { return name_; }

private:
    void RecordError(int err);
    int UnmapCurrentView();
    int fd_ = -1;
    bool mapping_ = false;
    uint32_t mappingSize_ = 0;
    uint8_t* view_ = nullptr;
    uint32_t viewSize_ = 0;
    void* viewBase_ = nullptr;   // page-aligned base handed to munmap
    size_t viewMapLen_ = 0;
    char* name_ = nullptr;
    char lastError_[64] = {};
};
