#pragma once
// What a folder holds after a file was written or refused, read with the system's own calls so
// that names are bytes (a name that is not UTF-8 is seen as it is): entries, contents, modes,
// link targets; and a way to run a step as a user other than root.

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnel;

namespace files {

// A new folder under the system's temporary folder, removed with all it holds (names as bytes,
// which QTemporaryDir cannot do for a name that is not UTF-8).
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnel-files-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TemporaryFolder()
    {
        if (!path_.empty())
            ::nftw(path_.c_str(), [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
                   FTW_DEPTH | FTW_PHYS);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The names in folder (not . and ..), sorted.
inline std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The file's bytes, or "<none>" where it cannot be read.
inline std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<none>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void Write(const std::string& path, const std::string& bytes, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Permission bits of the file itself (not a link's target), or -1 where there is none.
inline int Mode(const std::string& path)
{
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

inline uid_t Owner(const std::string& path)
{
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0 ? s.st_uid : uid_t(-1);
}

// What the symbolic link at path points to; "" where path is no link.
inline std::string LinkTarget(const std::string& path)
{
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, std::size_t(length));
}

// One thing a folder should hold afterwards: path (below the folder) with its content and mode,
// or a symbolic link with its target. content "<png>": any PNG file; "<dir>": a folder.
struct Expected {
    std::string path;
    std::string content = {};
    int mode = 0;
    std::string link = {};  // non-empty: path is this link, unchanged
};
inline Expected Link(const std::string& path, const std::string& target) { return {path, "", 0, target}; }

// What differs between the folder and expected, every folder on the way holding just what
// expected names there (so no temporary file was left); "" when nothing does.
inline std::string Check(const std::string& folder, const std::vector<Expected>& expected)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> listed{{"", {}}};
    auto namesIn = [&](const std::string& sub) -> std::vector<std::string>& {
        for (auto& [name, names] : listed)
            if (name == sub)
                return names;
        return listed.emplace_back(sub, std::vector<std::string>()).second;
    };
    std::string problems;
    for (const Expected& e : expected) {
        std::string parent;  // each folder on the way holds the next name
        for (std::size_t begin = 0; begin <= e.path.size();) {
            const std::size_t end = std::min(e.path.find('/', begin), e.path.size());
            const std::string name = e.path.substr(begin, end - begin);
            std::vector<std::string>& names = namesIn(parent);
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            parent = parent.empty() ? name : parent + "/" + name;
            begin = end + 1;
        }
        const std::string path = folder + "/" + e.path;
        struct stat s {};
        if (::lstat(path.c_str(), &s) != 0) {
            problems += e.path + " is missing; ";
            continue;
        }
        if (!e.link.empty()) {
            if (!S_ISLNK(s.st_mode) || LinkTarget(path) != e.link)
                problems += e.path + " is no longer a link to " + e.link + "; ";
            continue;
        }
        if (e.content == "<dir>") {
            if (!S_ISDIR(s.st_mode))
                problems += e.path + " is not a folder; ";
            continue;
        }
        const std::string bytes = Bytes(path);
        if (!S_ISREG(s.st_mode))
            problems += e.path + " is not a regular file; ";
        else if (e.content == "<png>" ? bytes.compare(0, 4, "\x89PNG") != 0 : bytes != e.content)
            problems += e.path + " holds " + std::to_string(bytes.size()) + " other bytes; ";
        if (int(s.st_mode & 07777) != e.mode) {
            std::ostringstream modes;
            modes << std::oct << (s.st_mode & 07777) << ", not " << e.mode;
            problems += e.path + " has mode " + modes.str() + "; ";
        }
    }
    for (auto& [sub, names] : listed) {
        std::sort(names.begin(), names.end());
        const std::vector<std::string> found = Entries(sub.empty() ? folder : folder + "/" + sub);
        if (found != names) {
            problems += "the folder " + (sub.empty() ? std::string(".") : sub) + " holds";
            for (const std::string& name : found)
                problems += " '" + name + "'";
            problems += "; ";
        }
    }
    return problems;
}

// Sets the umask for its lifetime.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

// The user "nobody" (uid and gid), or uid -1 where the system has none.
struct User {
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
};
inline User Nobody()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry ? User{entry->pw_uid, entry->pw_gid} : User{};
}

// step's text, as run in a child process that has become user (no supplementary groups, umask
// 022); "<child failed>" where the child could not become user or died.
inline std::string AsUser(const User& user, const std::function<std::string()>& step)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "<child failed>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
            ::_exit(1);
        ::umask(022);
        const std::string text = step();
        const ssize_t written = ::write(pipe[1], text.data(), text.size());
        ::_exit(written == ssize_t(text.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<child failed>";
    return text;
}

}  // namespace files
