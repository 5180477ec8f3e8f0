// cFile over POSIX descriptors: 1/0 results, seeks that answer position + 1,
// one read-only mapping with one current view, and the last failure's text.
#include "shell/File.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "shell/misc.h"

cFile::cFile() = default;

cFile::~cFile()
{
    if (mapping_) {
        if (!UnmapCurrentView()) return;
        mapping_ = false;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        std::free(name_);
        name_ = nullptr;
    }
}

cFile::cFile(const cFile&) {}

// Copies nothing, so assigning an object to itself is as harmless as any other.
cFile& cFile::operator=(const cFile&) { return *this; }   // NOLINT(bugprone-unhandled-self-assignment)

void cFile::RecordError(int err)
{
    // strerror's text, cut to what the 64-byte field holds.
    std::snprintf(lastError_, sizeof lastError_, "%s", std::strerror(err));
}

int cFile::Open(const char* name, uint32_t creation, uint32_t access)
{
    if (fd_ >= 0) Close();
    if (!name) {
        RecordError(EINVAL);
        return 0;
    }
    int flags;
    bool wantRead = access & GENERIC_READ;
    bool wantWrite = access & GENERIC_WRITE;
    if (wantRead && wantWrite) flags = O_RDWR;
    else if (wantWrite) flags = O_WRONLY;
    else flags = O_RDONLY;
    switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!wantWrite) {
            RecordError(EINVAL);
            return 0;
        }
        flags |= O_TRUNC;
        break;
    default: RecordError(EINVAL); return 0;
    }
    // A read-only file opened for writing becomes writable, as a cleared
    // read-only attribute does.
    if (wantWrite) plat::MakeWritable(name);
    int fd = plat::OpenFile(name, flags, 0644);
    if (fd < 0) {
        RecordError(errno);
        return 0;
    }
    // No sharing: a second holder of the same file is refused. The lock is
    // advisory, so it keeps out our own objects and cooperating programs only.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        int err = errno;
        close(fd);
        RecordError(err);
        return 0;
    }
    size_t n = std::strlen(name) + 1;
    name_ = static_cast<char*>(std::malloc(n));
    if (name_) std::memcpy(name_, name, n);
    fd_ = fd;
    lseek(fd_, 0, SEEK_SET);
    return 1;
}

// 1 when no view is left (none was there, or it was unmapped); 0 with the error recorded.
int cFile::UnmapCurrentView()
{
    if (!view_) return 1;
    if (!plat::UnmapView(viewBase_, viewMapLen_)) {
        RecordError(errno);
        return 0;
    }
    view_ = nullptr;
    viewBase_ = nullptr;
    viewMapLen_ = 0;
    viewSize_ = 0;
    return 1;
}

int cFile::Close()
{
    if (fd_ < 0) return 1;
    if (!CloseMapping()) return 0;
    if (close(fd_) != 0 && errno != EINTR) {
        RecordError(errno);
        fd_ = -1;   // the descriptor is gone either way on Linux
        std::free(name_);
        name_ = nullptr;
        return 0;
    }
    fd_ = -1;
    std::free(name_);
    name_ = nullptr;
    lastError_[0] = 0;
    return 1;
}

int cFile::Read(void* buffer, uint32_t* length)
{
    if (fd_ < 0 || !buffer || !length || *length == 0) {
        RecordError(fd_ < 0 ? EBADF : errno);
        return 0;
    }
    uint8_t* p = static_cast<uint8_t*>(buffer);
    size_t want = *length, done = 0;
    while (done < want) {
        ssize_t r = read(fd_, p + done, want - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            if (done > 0) break;
            RecordError(errno);
            *length = 0;
            return 0;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    *length = static_cast<uint32_t>(done);
    return 1;
}

int cFile::Write(const void* buffer, uint32_t* length)
{
    if (fd_ < 0 || !buffer || !length || *length == 0) {
        RecordError(fd_ < 0 ? EBADF : errno);
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    size_t want = *length, done = 0;
    while (done < want) {
        ssize_t w = write(fd_, p + done, want - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            if (done > 0) break;   // a short write: the caller sees the count
            RecordError(errno);
            *length = 0;
            return 0;
        }
        if (w == 0) break;
        done += static_cast<size_t>(w);
    }
    *length = static_cast<uint32_t>(done);
    return 1;
}

int cFile::ReadExact(void* dest, uint32_t count)
{
    uint32_t n = count;
    if (!Read(dest, &n)) {
        RecordError(errno);
        return 0;
    }
    return 1;
}

int cFile::WriteExact(const void* data, uint32_t count)
{
    uint32_t n = count;
    int ok = Write(data, &n);
    if (ok && n == count) return 1;
    RecordError(ok ? (errno ? errno : ENOSPC) : errno);
    return 0;
}

int cFile::WriteByte(uint8_t v) { return WriteExact(&v, 1); }
int cFile::WriteChar(char v) { return WriteExact(&v, 1); }

int cFile::WriteWord(uint16_t v)
{
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return WriteExact(b, 2);
}

int cFile::WriteDword(uint32_t v)
{
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return WriteExact(b, 4);
}

int cFile::WriteInt(int32_t v) { return WriteDword(static_cast<uint32_t>(v)); }
int cFile::WriteLong(int32_t v) { return WriteDword(static_cast<uint32_t>(v)); }
int cFile::WriteUint(uint32_t v) { return WriteDword(v); }

int cFile::WriteString(const char* s)
{
    if (!s) {
        RecordError(EINVAL);
        return 0;
    }
    return WriteExact(s, static_cast<uint32_t>(std::strlen(s) + 1));
}

int cFile::ReadByte(uint8_t* v) { return ReadExact(v, 1); }
int cFile::ReadChar(char* v) { return ReadExact(v, 1); }

// The typed reads keep the destination's old bytes past a short read, as the
// plain read into it would.
int cFile::ReadWord(uint16_t* v)
{
    if (!v) return ReadExact(nullptr, 2);
    uint8_t b[2] = {static_cast<uint8_t>(*v), static_cast<uint8_t>(*v >> 8)};
    if (!ReadExact(b, 2)) return 0;
    *v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return 1;
}

int cFile::ReadDword(uint32_t* v)
{
    if (!v) return ReadExact(nullptr, 4);
    uint8_t b[4] = {static_cast<uint8_t>(*v), static_cast<uint8_t>(*v >> 8), static_cast<uint8_t>(*v >> 16),
                    static_cast<uint8_t>(*v >> 24)};
    if (!ReadExact(b, 4)) return 0;
    *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
    return 1;
}

int cFile::ReadInt(int32_t* v)
{
    if (!v) return ReadExact(nullptr, 4);
    uint32_t u = static_cast<uint32_t>(*v);
    if (!ReadDword(&u)) return 0;
    *v = static_cast<int32_t>(u);
    return 1;
}

int cFile::ReadLong(int32_t* v) { return ReadInt(v); }
int cFile::ReadUint(uint32_t* v) { return ReadDword(v); }

int cFile::ReadString(char* dest, uint32_t destSize)
{
    if (!dest || destSize == 0) {
        RecordError(EINVAL);
        return 0;
    }
    for (uint32_t i = 0; i < destSize; ++i) {
        uint32_t n = 1;
        char c;
        if (!Read(&c, &n) || n == 0) {
            dest[i] = 0;   // the file ended before its zero byte
            return 0;
        }
        dest[i] = c;
        if (c == 0) return 1;
    }
    dest[destSize - 1] = 0;   // no room for the rest of the string
    return 0;
}

int32_t cFile::Seek(uint32_t method, int32_t distance)
{
    if (fd_ < 0) {
        RecordError(EBADF);
        return -1;
    }
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: RecordError(EINVAL); return -1;
    }
    off_t pos = lseek(fd_, static_cast<off_t>(distance), whence);
    if (pos < 0) {
        RecordError(errno);
        return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(pos));
}

// Position + 1, 0 on failure; the sum wraps as a 32-bit value (a position of
// 0x7FFFFFFF must not overflow).
int32_t cFile::SeekBegin(int32_t distance) { return (int32_t)((uint32_t)Seek(FILE_BEGIN, distance) + 1u); }
int32_t cFile::SeekEnd(int32_t distance) { return (int32_t)((uint32_t)Seek(FILE_END, distance) + 1u); }

int cFile::Tell(uint32_t* position)
{
    if (fd_ < 0) {
        RecordError(EBADF);
        return 0;
    }
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) {
        RecordError(errno);
        return 0;
    }
    if (position) *position = static_cast<uint32_t>(pos);
    return 1;
}

int32_t cFile::Size()
{
    if (fd_ < 0) return -1;
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        RecordError(errno);
        return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
}

int cFile::SetEnd()
{
    if (fd_ < 0) return 0;
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) {
        RecordError(errno);
        return 0;
    }
    // A view mapped later past the new end would fault when read: refuse
    // while a mapping exists, view or not, as the system refuses to change
    // the size of a mapped file.
    if (mapping_) {
        RecordError(EBUSY);
        return 0;
    }
    if (ftruncate(fd_, pos) != 0) {
        RecordError(errno);
        return 0;
    }
    return 1;
}

namespace {

// 100-ns units since 1601, as file times are counted.
uint64_t FileTime(const struct timespec& t)
{
    constexpr uint64_t EPOCH_DIFF = 11644473600ull;   // seconds from 1601 to 1970
    if (t.tv_sec < 0) return 0;
    return (static_cast<uint64_t>(t.tv_sec) + EPOCH_DIFF) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

}   // namespace

int cFile::GetTime(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite)
{
    if (fd_ < 0) return 0;
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        RecordError(errno);
        return 0;
    }
    // No creation time in stat: the status change time stands in.
    if (creation) *creation = FileTime(st.st_ctim);
    if (lastAccess) *lastAccess = FileTime(st.st_atim);
    if (lastWrite) *lastWrite = FileTime(st.st_mtim);
    return 1;
}

int cFile::Fill(uint8_t value, uint32_t length)
{
    if (length == 0) {
        uint32_t n = 0;
        return Write(&value, &n);
    }
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(length));
    if (!buf) {
        RecordError(ENOMEM);
        return 0;
    }
    std::memset(buf, value, length);
    int ok = WriteExact(buf, length);
    std::free(buf);
    return ok;
}

int cFile::CreateMapping()
{
    if (fd_ < 0) {
        RecordError(EBADF);
        return 0;
    }
    if (mapping_ && !CloseMapping()) return 0;
    int fl = fcntl(fd_, F_GETFL);
    if (fl < 0 || (fl & O_ACCMODE) == O_WRONLY) {
        RecordError(fl < 0 ? errno : EACCES);
        return 0;
    }
    int32_t size = Size();
    if (size == 0 || size == -1) {
        // An empty file cannot be mapped.
        RecordError(size == 0 ? EINVAL : errno);
        return 0;
    }
    mapping_ = true;
    mappingSize_ = static_cast<uint32_t>(size);
    return 1;
}

const uint8_t* cFile::MapView(uint32_t offset, uint32_t size)
{
    if (!UnmapCurrentView()) return nullptr;
    if (!mapping_ || fd_ < 0) {
        RecordError(EBADF);
        return nullptr;
    }
    // Views stay inside the mapping.
    if (offset >= mappingSize_) {
        RecordError(EINVAL);
        return nullptr;
    }
    uint32_t avail = mappingSize_ - offset;
    if (size == 0) size = avail;
    if (size > avail) {
        RecordError(EINVAL);
        return nullptr;
    }
    void* base = nullptr;
    size_t len = 0;
    const uint8_t* v = plat::MapView(fd_, offset, size, &base, &len);
    if (!v) {
        RecordError(errno);
        return nullptr;
    }
    view_ = const_cast<uint8_t*>(v);
    viewBase_ = base;
    viewMapLen_ = len;
    viewSize_ = size;
    return view_;
}

int cFile::CloseView(const void* view)
{
    if (view != view_) {
        DebugLog("cFile ,CloseView Src/Dest difference ");
        return 0;
    }
    return UnmapCurrentView();
}

int cFile::CloseMapping()
{
    if (!mapping_) return 1;
    if (!UnmapCurrentView()) return 0;
    mapping_ = false;
    mappingSize_ = 0;
    return 1;
}
