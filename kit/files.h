#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kit {

// The platform's file operations under the preference store, in kit/files_<platform>.cpp.
// None throws; each failure comes back as a one-line reason.

// Creates `dir` and its missing parents, owner-only where the platform has permission bits.
std::optional<std::string> createFolders(const std::filesystem::path& dir);

// What reading a file found: its whole content, no file at all, or why it could not be read.
struct FileMissing {};
struct FileUnreadable {
  std::string reason;
};
using FileRead = std::variant<std::string, FileMissing, FileUnreadable>;

// Reads `file` whole without ever blocking on it: anything but a regular file (a folder, a
// FIFO, a device) is unreadable. A symbolic link is followed.
FileRead readRegularFile(const std::filesystem::path& file);

// Replaces `file` with `content` so that a crash at any moment leaves either the old or the new
// content, never a mix: the content goes to a new owner-only file beside it, is flushed to
// stable storage and renamed over `file`, and the folder is flushed. When `file` is a symbolic
// link, the file it points to is replaced and the link stays. Anything but a regular file in
// its place is left alone and reported.
std::optional<std::string> replaceFile(const std::filesystem::path& file, std::string_view content);

// The start of the names replaceFile gives its new files beside `file`.
std::string tempNamePrefix(const std::filesystem::path& file);

// Removes the new files that replace calls cut short (a killed process) left beside `file`.
void removeLeftoverTemps(const std::filesystem::path& file);

}  // namespace kit
