// Data files, bit sets, the engine's flag bits and words, digit helpers.
#include "ge/DataFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

// Wraps a POSIX descriptor for read-only data files and keeps the engine's flags as bits in its
// word array. Open records the size that ReadAt checks, while SeekBegin and Read do the actual
// transfer. File calls return 1 or 0 and leave an errno value in lastError for system failures.
// Free helpers handle 256-bit sets and decimal digits.
EngineWordsRec EngineWords;

// A handle of -1 means closed. Open calls Close first, so the handle must be valid or negative by
// then.
void DataFile::Create()
{
    handle = -1;
    lastError = 0;
    size = 0;
    name[0] = 0;
}

void DataFile::Destroy()
{
    Close();
    lastError = 0;
}

void DataFile::Close()
{
    if (handle >= 0) ::close(handle);
    handle = -1;
}

int DataFile::Exists(const char* path)
{
    if (!path) {
        lastError = ENOENT;
        return 0;
    }
    int fd = plat::OpenFile(path, O_RDONLY);
    if (fd < 0) {
        lastError = (uint32_t)errno;
        return 0;
    }
    ::close(fd);
    lastError = 0;
    return 1;
}

int DataFile::Open(const char* path)
{
    Close();
    if (!path) {
        lastError = ENOENT;
        return 0;
    }
    // Read-only: a missing data file contributes nothing and is not created.
    int fd = plat::OpenFile(path, O_RDONLY);
    if (fd < 0) {
        lastError = (uint32_t)errno;
        size = 0;
        return 0;
    }
    struct stat st;
    bool statted = fstat(fd, &st) == 0;
    // A directory can be opened read-only as well, so anything but a regular file is refused here.
    if (!statted || !S_ISREG(st.st_mode)) {
        lastError = statted ? (uint32_t)EISDIR : (uint32_t)errno;
        ::close(fd);
        size = 0;
        return 0;
    }
    handle = fd;
    // Files past 4 GiB are read only up to the first 4 GiB.
    size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)st.st_size;
    std::snprintf(name, sizeof name, "%s", path);
    lastError = 0;
    return 1;
}

// Asks the system anew, whereas ReadAt relies on the size stored by Open.
uint32_t DataFile::Size()
{
    if (handle < 0) return 0;
    struct stat st;
    if (fstat(handle, &st) != 0) {
        lastError = (uint32_t)errno;
        return 0;
    }
    return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)st.st_size;
}

int DataFile::ReadAt(void* buffer, uint32_t offset, uint32_t* count)
{
    // The sum is made in 64 bits; in 32 bits a large offset could wrap around and pass the check.
    if (!count || (uint64_t)offset + *count > size) return 0;
    if (!SeekBegin(offset)) return 0;
    return Read(buffer, count);
}

// A short file still returns 1, with count lowered to the bytes read, so callers must check count.
int DataFile::Read(void* buffer, uint32_t* count)
{
    if (handle < 0 || !buffer || !count || *count == 0) return 0;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < *count) {
        ssize_t r = ::read(handle, p + done, *count - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            lastError = (uint32_t)errno;
            *count = 0;
            return 0;
        }
        if (r == 0) break;
        done += (uint32_t)r;
    }
    *count = done;
    lastError = 0;
    return 1;
}

int DataFile::SeekBegin(uint32_t offset)
{
    if (handle < 0) {
        lastError = EBADF;
        return 0;
    }
    if (::lseek(handle, (off_t)offset, SEEK_SET) < 0) {
        lastError = (uint32_t)errno;
        return 0;
    }
    lastError = 0;
    return 1;
}

// Numbers wrap at 256, so the array needs eight words. Bit 37 is bit 5 of word 1.
void SetBit(int32_t* bits, int n)
{
    if (!bits) return;
    n &= 255;
    bits[n >> 5] = (int32_t)((uint32_t)bits[n >> 5] | (1u << (n & 31)));
}

void ClearBit(int32_t* bits, int n)
{
    if (!bits) return;
    n &= 255;
    bits[n >> 5] = (int32_t)((uint32_t)bits[n >> 5] & ~(1u << (n & 31)));
}

int TestBit(const int32_t* bits, int n)
{
    if (!bits) return 0;
    n &= 255;
    return (int)((uint32_t)bits[n >> 5] & (1u << (n & 31)));
}

uint32_t* GameFlagBits::Words() { return reinterpret_cast<uint32_t*>(EngineWords.word); }

// Returns the bit's mask, not 1: flag 1011 gives bit 19 of word 31. Numbers out of range read as 0
// and do not wrap.
uint32_t GameFlagBits::Test(int n)
{
    if (n < 0 || n >= GAME_FLAG_COUNT) return 0;
    return Words()[n >> 5] & (1u << (n & 31));
}

void GameFlagBits::Set(int n)
{
    if (n < 0 || n >= GAME_FLAG_COUNT) return;
    Words()[n >> 5] |= 1u << (n & 31);
}

void GameFlagBits::Clear(int n)
{
    if (n < 0 || n >= GAME_FLAG_COUNT) return;
    Words()[n >> 5] &= ~(1u << (n & 31));
}

void ClearGameFlags() { std::memset(EngineWords.word, 0, GAME_FLAG_BYTES); }

namespace {

// The decimal text of value; returns its length.
int DecimalText(int32_t value, char* out, size_t room)
{
    int n = std::snprintf(out, room, "%d", (int)value);
    return n < 0 ? 0 : n;
}

}   // namespace

// A minus sign counts too: -45 gives 3.
int CountDigits(int32_t value)
{
    char text[16];
    return DecimalText(value, text, sizeof text);
}

// Counts from the left. A position outside the text means the last digit, so 472 at 5 gives 2; a
// minus sign gives 0.
int DigitAt(int32_t value, int position)
{
    char text[16];
    int n = DecimalText(value, text, sizeof text);
    if (n <= 0) return 0;
    if (position < 0 || position >= n) position = n - 1;
    char c = text[position];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}
