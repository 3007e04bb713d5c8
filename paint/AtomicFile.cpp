#include "AtomicFile.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace {

#ifdef O_PATH
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission on the folder
#else
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

constexpr int MostLinks = 40;  // as the system's own limit on links in a path

struct Failure {
    std::string reason;
};

[[noreturn]] void Fail(const std::string& reason) { throw Failure{reason}; }
[[noreturn]] void FailWith(int error) { Fail(std::strerror(error)); }

// A file descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now, for close's own error (a network file system reports a failed write there).
    int Close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// The folder part of path (with its final slash) and the name in it.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file the path names once the symbolic links at its end are followed (folder links on the
// way need no following: the system follows them for the rename as well).
std::string FollowLinks(std::string path)
{
    for (int k = 0; k < MostLinks; ++k) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        // st_size is the target's length, or 0 for the system's own links (as in /proc).
        std::string target(std::size_t(std::max<off_t>(status.st_size, 4096)) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            FailWith(errno);
        if (std::size_t(length) >= target.size())  // the link changed while it was read
            FailWith(ENAMETOOLONG);
        target.resize(std::size_t(length));
        path = target.starts_with('/') ? target : FolderOf(path) + target;
    }
    FailWith(ELOOP);
}

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t(1) << 30));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            FailWith(errno);
        if (written == 0)
            FailWith(EIO);
        bytes.remove_prefix(std::size_t(written));
    }
}

// 8 characters for a temporary name, from the system's random source (or the clock, where that
// is unavailable: the exclusive creation below makes any name safe, randomness only makes a
// clash unlikely).
std::string RandomCharacters()
{
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits))
        bits = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u
               ^ std::uint64_t(::getpid());
    std::string characters;
    for (int k = 0; k < 8; ++k) {
        characters += Alphabet[bits % 62];
        bits /= 62;
    }
    return characters;
}

// The old file's owner, group and permission bits on the new one, as far as this user may set
// them; where the group could not be kept, the group's bits become the others'.
void KeepOwnerAndMode(int fd, const struct stat& old)
{
    mode_t mode = old.st_mode & 0777;
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        FailWith(errno);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0
        && ::fchown(fd, uid_t(-1), old.st_gid) != 0)
        mode = (mode & 0707) | ((mode & 07) << 3);
    if (::fchmod(fd, mode) != 0)
        FailWith(errno);
}

// The content: what produce makes, given to a sink of pieces.
using Producer = std::function<void(const TFileSink&)>;

// Written under a temporary name in the folder, then renamed onto name.
void Replace(const std::string& folder, const std::string& name, const struct stat* old, const Producer& produce)
{
    const Descriptor directory(::open(folder.empty() ? "." : folder.c_str(), FolderFlags));
    if (directory.Get() < 0)
        FailWith(errno);
    std::string temporary;
    Descriptor file;
    for (int attempt = 0; file.Get() < 0; ++attempt) {
        temporary = ".varnel-" + RandomCharacters();
        // The system applies the umask to a new file's 0666; an old file's mode is set below.
        const int fd = ::openat(directory.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                old ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            Fail("cannot create a temporary file in its folder: " + std::string(std::strerror(errno)));
        file.Reset(fd);
    }
    try {
        if (old)
            KeepOwnerAndMode(file.Get(), *old);
        produce([&](std::string_view bytes) { WriteAll(file.Get(), bytes); });
        if (file.Close() != 0)
            FailWith(errno);
        if (::renameat(directory.Get(), temporary.c_str(), directory.Get(), name.c_str()) != 0)
            FailWith(errno);
    } catch (...) {
        ::unlinkat(directory.Get(), temporary.c_str(), 0);
        throw;
    }
}

void Write(const std::string& path, const Producer& produce)
{
    const std::string target = FollowLinks(path);
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            FailWith(errno);
        struct stat folder {};
        const std::string folderName = FolderOf(target);
        if (::stat(folderName.empty() ? "." : folderName.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
            Fail("no such folder");
        if (NameOf(target).empty())
            FailWith(ENOENT);
        return Replace(folderName, NameOf(target), nullptr, produce);
    }
    if (S_ISDIR(status.st_mode))
        Fail("a folder has that name");
    if ((status.st_mode & 0222) == 0)
        Fail("the file is read-only");
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        FailWith(errno);
    if (S_ISREG(status.st_mode))
        return Replace(FolderOf(target), NameOf(target), &status, produce);
    std::string bytes;
    produce([&](std::string_view piece) { bytes.append(piece); });
    Descriptor device(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (device.Get() < 0)
        FailWith(errno);
    WriteAll(device.Get(), bytes);
    if (device.Close() != 0)
        FailWith(errno);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes, const std::string& what)
{
    WriteFileAtomically(path, [bytes](const TFileSink& sink) { sink(bytes); }, what);
}

void WriteFileAtomically(const std::string& path, const std::function<void(const TFileSink&)>& produce,
                         const std::string& what)
{
    try {
        Write(path, produce);
    } catch (const Failure& failure) {
        throw EInOutError("Cannot write " + what + " to '" + PrintableName(path) + "': " + failure.reason);
    }
}

std::string PrintableName(std::string_view name)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    auto escape = [&](std::string_view bytes) {
        for (const char c : bytes)
            out += {'\\', 'x', Digits[(unsigned char)c >> 4], Digits[(unsigned char)c & 15]};
    };
    for (std::size_t k = 0; k < name.size();) {
        const unsigned char c = (unsigned char)name[k];
        if (c < 0x80) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c < 0x20 || c == 0x7F)
                escape(name.substr(k, 1));
            else
                out += char(c);
            ++k;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, then its code point, which must not
        // be overlong, a surrogate or beyond U+10FFFF.
        const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        char32_t point = length == 2 ? c & 0x1Fu : length == 3 ? c & 0x0Fu : c & 0x07u;
        bool valid = length != 0 && k + length <= name.size();
        for (std::size_t j = 1; valid && j < length; ++j) {
            const unsigned char next = (unsigned char)name[k + j];
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3Fu);
        }
        valid = valid && !(length == 3 && point < 0x800) && !(length == 4 && (point < 0x10000 || point > 0x10FFFF))
                && !(point >= 0xD800 && point <= 0xDFFF);
        if (!valid) {
            escape(name.substr(k, 1));
            ++k;
            continue;
        }
        if (point <= 0x9F || point == 0x2028 || point == 0x2029)  // C1 controls and the separators
            escape(name.substr(k, length));
        else
            out.append(name.substr(k, length));
        k += length;
    }
    return out;
}

}  // namespace varnel
