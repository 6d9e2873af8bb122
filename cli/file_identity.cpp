/*
 * Decides whether two paths name one file, by device and inode when both exist and otherwise by
 * comparing their normalized absolute paths.
 */
#include "cli/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace cli {

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // This path is taken when either file is missing, as a log not yet written is. Any error in
    // resolving gives false.
    std::error_code error;
    const std::filesystem::path one = std::filesystem::weakly_canonical(std::filesystem::absolute(first, error), error);
    if (error) return false;
    const std::filesystem::path other = std::filesystem::weakly_canonical(std::filesystem::absolute(second, error), error);
    return !error && one == other;
}

}  // namespace cli
