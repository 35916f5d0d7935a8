#pragma once

// A file written whole: the bytes go to a temporary file in the path's folder (unnamed
// where the file system allows, else under an unpredictable name) that is renamed over
// the path at commit, so a reader finds the old file or the new one and a failure leaves
// the old one. Only a regular file is replaced, or a symbolic link itself, never the
// file it points to; a folder, FIFO, device or socket at the path is refused.
//
// While it is written the temporary file is locked (flock), so that a later writer of
// the same path can tell what a killed one left behind from what a live one is writing.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/result.h"

namespace mirelt {

// What is at a path, a symbolic link not followed.
enum class PathHolds { nothing, regular, link, folder, other };
struct PathState {
    PathHolds holds = PathHolds::nothing;
    mode_t mode = 0;  // st_mode, with the file type
};
PathState what_is_at(const std::string& path);

// "a FIFO", "a socket", "a device" or "not a regular file", for messages.
const char* kind_of(mode_t mode);

// The permission bits a new file gets under the process's umask.
mode_t new_file_mode();

class TempFile {
  public:
    // Makes the temporary file for `path`; made() says why when that failed.
    explicit TempFile(std::string path);
    ~TempFile();  // removes the temporary file unless committed
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    Result<> made() const;
    // Fails with the errno of the failed write.
    Result<> write(std::string_view bytes);
    // Gives the file `mode`, writes it out (unless !sync), closes it and renames it over the
    // path; fails with the errno of the step that failed.
    Result<> commit(mode_t mode, bool sync = true);

  private:
    Result<> give_name();
    void forget_name();

    std::string path_;
    std::string folder_;  // with its trailing "/", or empty
    std::string name_;
    std::string temp_;  // empty while the file is unnamed
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
};

// Writes `bytes` to `path` through a TempFile: a regular file there keeps its mode, a new
// one gets new_file_mode(). A failure says why in the user's language.
Result<> replace_file(const std::string& path, std::string_view bytes);

// Removes what writers of `path` that were killed left in its folder: this user's regular
// files under the temporary names a TempFile of `path` gives, that no writer holds.
// Returns how many were removed.
int remove_left_temp_files(const std::string& path);

// Makes SIGTERM, SIGINT and SIGHUP remove the named temporary file being written before
// the process ends by the signal as it would have.
void remove_temp_file_on_termination();

}  // namespace mirelt
