#pragma once
// Whether two paths a command line names are one file, so that a command never writes one of
// its files over another (a frame log over the configuration it loads).
#include <string>

namespace cli {

// The same file: the same device and inode when both exist; otherwise the same path once made
// absolute and its symbolic links, "." and ".." resolved.
bool sameFile(const std::string& first, const std::string& second);

}  // namespace cli
