#pragma once
// The configuration file on disk: read with a bound on its size, and written so that a failed or
// interrupted save never leaves half a file, and a finished one survives a power cut.
#include "driver/parsed.h"

#include <cstddef>
#include <string>

namespace driver::configuration {

// A saved configuration is a few kilobytes; a file far larger is not one (a link to /dev/zero,
// a log), and is refused after reading just past this.
constexpr std::size_t kMaxConfigurationBytes = 1 << 20;

// The file's text, or "PATH: REASON".
Parsed<std::string> readConfigurationText(const std::string& path);

// Empty when a save can write PATH; else why not ("PATH: is a directory", "PATH.part: REASON").
// Nothing is left behind by the check.
std::string saveTargetError(const std::string& path);

// Writes the text to PATH.part beside the file (beside the file a symbolic link points to),
// with the mode of the file it replaces, syncs it, renames it over the file and syncs the
// folder. False with `error` set on any failure; the file is then as it was, unless only the
// folder's sync failed ("written, but FOLDER: REASON").
bool replaceFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace driver::configuration
