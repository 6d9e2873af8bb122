#include "driver/configuration_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace driver::configuration {
namespace {

std::string failure(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Closes it now; the error of close (a write the file system could not finish) counts.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The file a save replaces: the target of a symbolic link that points at an existing file (the
// link stays a link), else PATH itself.
std::string replacedFile(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr), &std::free);
    return target ? std::string(target.get()) : path;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Parsed<std::string> readConfigurationText(const std::string& path) {
    using Result = Parsed<std::string>;
    // Not blocking in open: a named pipe without a writer reads as empty instead of hanging.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) return Result::fail(failure(path, errno));
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) return Result::fail(failure(path, EISDIR));
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char buffer[65536];
    while (text.size() <= kMaxConfigurationBytes) {
        const std::size_t wanted = std::min(sizeof buffer, kMaxConfigurationBytes + 1 - text.size());
        const ssize_t n = ::read(file.get(), buffer, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Result::fail(failure(path, errno));
        if (n == 0) return Result::ok(std::move(text));
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return Result::fail(path + ": more than " + std::to_string(kMaxConfigurationBytes) +
                        " bytes, too large for a configuration file");
}

std::string saveTargetError(const std::string& path) {
    if (path.empty()) return "the configuration file's name is empty";
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return failure(path, EISDIR);
        if (!S_ISREG(status.st_mode)) return path + ": not a regular file";
        if (::access(path.c_str(), W_OK) != 0) return failure(path, errno);
    }
    const std::string temporary = replacedFile(path) + ".part";
    Descriptor created(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (created) {
        ::unlink(temporary.c_str());
        return {};
    }
    if (errno != EEXIST) return failure(temporary, errno);
    // One left by someone else stays; it only has to be writable.
    if (!Descriptor(::open(temporary.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC))) return failure(temporary, errno);
    return {};
}

bool replaceFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string target = replacedFile(path);
    const std::string temporary = target + ".part";
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) {
        error = failure(temporary, errno);
        return false;
    }
    auto fail = [&](const std::string& where) {
        error = failure(where, errno);
        ::unlink(temporary.c_str());
        return false;
    };
    if (replacing) {
        // The new file is the old one's: a file kept private stays private. An owner this user
        // cannot give (only root can) is left as it comes.
        if (::fchmod(file.get(), existing.st_mode & 07777) != 0) return fail(temporary);
        (void)::fchown(file.get(), existing.st_uid, existing.st_gid);
    }
    if (!writeAll(file.get(), text) || ::fsync(file.get()) != 0 || !file.close()) return fail(temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(target);
    // The rename itself is on disk only once the folder is. (A file system that cannot sync a
    // folder says EINVAL; there the rename is as durable as it gets.)
    Descriptor folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || (::fsync(folder.get()) != 0 && errno != EINVAL)) {
        error = "written, but " + failure(folderOf(target), errno);
        return false;
    }
    return true;
}

}  // namespace driver::configuration
