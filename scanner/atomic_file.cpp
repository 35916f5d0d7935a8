#include "scanner/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "volume/scan_error.h"

namespace mirelt {

std::optional<mode_t> AtomicFile::check_path() const {
    const PathState at = what_is_at(path_);
    // A symbolic link is replaced by the map, its target left as it is.
    if (at.holds == PathHolds::nothing || at.holds == PathHolds::link) return std::nullopt;
    if (at.holds == PathHolds::folder) fail(EISDIR);
    if (at.holds != PathHolds::regular) {
        throw MapPathError("cannot write " + path_ + ": it is " + kind_of(at.mode) +
                           "; a map replaces only a regular file");
    }
    return at.mode & 07777;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    check_path();
    remove_left_temp_files(path_);
    file_.emplace(path_);
    if (const Result<> made = file_->made(); !made) fail(made.error().code);
}

void AtomicFile::fail(int err) const {
    throw MapPathError("cannot write " + path_ + ": " + std::strerror(err));
}

void AtomicFile::write(std::string_view bytes) {
    if (const Result<> written = file_->write(bytes); !written) fail(written.error().code);
}

void AtomicFile::commit() {
    // Looked at again: the path may have changed during the scan. A replaced map keeps
    // its mode. A map is not synced: a scan is repeated more cheaply than it is waited on.
    const mode_t mode = check_path().value_or(new_file_mode());
    if (const Result<> done = file_->commit(mode, false); !done) fail(done.error().code);
}

}  // namespace mirelt
