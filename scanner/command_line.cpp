/*
 * Turns an argument list into one scan and an exit status. parse_arguments checks everything
 * before a drive or map is opened, and gives either Arguments or a status to return at once.
 * scan_or_fail then takes the drive from the passed descriptor or the drive table, and scan_drive
 * runs scan_into, which joins the volume, the map file and the progress writer. Failures travel up
 * as exceptions: scan_drive puts the drive's name before those of the volume, and scan_or_fail
 * prints the one line.
 */
#include "scanner/command_line.h"

#include <fcntl.h>

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "scanner/atomic_file.h"
#include "scanner/exfat_scan.h"
#include "scanner/map_writer.h"
#include "scanner/progress_writer.h"
#include "scanner/volume_scan.h"
#include "volume/block_source.h"
#include "volume/scan_error.h"
#include "volume/volume_location.h"

namespace mirelt {
namespace {

constexpr const char* usage =
    "usage: mirelt7 DRIVE OPTIONS OUTPUT\n"
    "       mirelt7 DRIVE OPTIONS OUTPUT [--device-fd N] [--progress-fd N]\n"
    "Scans the FAT or exFAT volume of DRIVE (a letter and a colon, e.g. C:) and writes its\n"
    "cluster map to OUTPUT (replaced only when the new map is complete).\n"
    "OPTIONS is 0 to 7, the sum of what to print while scanning:\n"
    "  1  each entry's path\n"
    "  2  each entry's cluster chain as ranges\n"
    "  4  the drive parameters\n"
    "Drives come from /etc/mtools.conf, ~/.mtoolsrc and mtools.conf in the program's\n"
    "folder (mtools' drive lines), the images added in the viewer\n"
    "(~/.config/mirelt95/drives.conf), and from the FAT and exFAT filesystems that are\n"
    "mounted.\n"
    "--device-fd N reads DRIVE from the open descriptor N instead (a device or image\n"
    "the viewer opened, e.g. through UDisks2): the volume at its start, or else its\n"
    "first partition.\n"
    "--progress-fd N writes progress to the open descriptor N, one line at most every\n"
    "0.2 s while something changes and at least every second, e.g.\n"
    "  progress phase=tree entries=1234 clusters=56789 used=100000 seconds=3.4\n"
    "phase is tables (reading the FAT), tree (walking the directories) or done (the\n"
    "map is written: the last line); used, the drive's clusters in use, appears once\n"
    "known. Lines a slow reader cannot take are dropped; standard output and error\n"
    "stay as they are.\n"
    "Exit status: 0 map written (warnings included), 1 failed, 2 usage error.\n";

bool is_drive_designator(const std::string& s) {
    return s.size() == 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// A descriptor number: decimal digits only, within int.
std::optional<int> descriptor_number(const std::string& s) {
    // Nine digits at most keep n within int: 999999999 fits, while ten digits could overflow. A
    // sign fails the digit test below, so -1 is refused.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

struct Arguments {
    std::string designator;
    int bits = 0;
    std::string output;
    std::optional<int> device_fd;    // read the drive from this descriptor
    std::optional<int> progress_fd;  // write progress lines to this one
};

// F_GETFL fails for a number that is not an open descriptor, so the result is false for that as
// well as for a read-only one.
bool open_for_writing(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// Checks the number after --device-fd or --progress-fd; the exit status when it is wrong.
std::optional<int> descriptor_fault(const std::string& option, const std::string& value,
                                    std::optional<int>& fd, std::ostream& err) {
    // fd has a value only when the option came before, so a repeat is refused instead of replacing
    // the first number.
    if (fd) {
        err << "mirelt7: " << option << " given twice\n";
        return exit_usage;
    }
    fd = descriptor_number(value);
    if (!fd) {
        err << "mirelt7: " << option << ' ' << value << " is not a descriptor number\n";
        return exit_usage;
    }
    return std::nullopt;
}

// The arguments, or the exit status when they ask for the usage or are wrong.
std::variant<Arguments, int> parse_arguments(const std::vector<std::string>& args,
                                             std::ostream& out, std::ostream& err) {
    // Taken only as the sole argument; beside others, --help is checked like any other word.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << usage;
        return exit_ok;
    }
    auto expected = [&] {
        err << "mirelt7: expected DRIVE OPTIONS OUTPUT (mirelt7 --help for more)\n";
        return exit_usage;
    };
    // Three fixed arguments and pairs of option and number make an odd count, such as 3, 5 or 7.
    // An even count means an option lacks its number; refusing it here keeps args[i + 1] within
    // the list.
    if (args.size() < 3 || args.size() % 2 == 0) return expected();
    std::optional<int> device_fd;
    std::optional<int> progress_fd;
    for (std::size_t i = 3; i < args.size(); i += 2) {
        std::optional<int> fault;
        if (args[i] == "--device-fd")
            fault = descriptor_fault(args[i], args[i + 1], device_fd, err);
        else if (args[i] == "--progress-fd")
            fault = descriptor_fault(args[i], args[i + 1], progress_fd, err);
        else
            return expected();
        if (fault) return *fault;
    }
    // The scan would read, then close, a stream it talks on: standard error, where
    // its failure line goes.
    static constexpr const char* streams[] = {"standard input", "standard output",
                                              "standard error"};
    if (device_fd && *device_fd <= 2) {
        // The index stays within the three names, since descriptor_number gives no negative number
        // and the test above lets through only 0 to 2.
        err << "mirelt7: --device-fd " << *device_fd << " is " << streams[*device_fd]
            << ", not a drive\n";
        return exit_usage;
    }
    if (progress_fd && *progress_fd == 0) {
        err << "mirelt7: --progress-fd 0 is standard input\n";
        return exit_usage;
    }
    if (progress_fd && device_fd && *progress_fd == *device_fd) {
        err << "mirelt7: --progress-fd " << *progress_fd << " is the drive's descriptor\n";
        return exit_usage;
    }
    // Descriptors 1 and 2 are accepted for progress, provided they can be written to.
    if (progress_fd && !open_for_writing(*progress_fd)) {
        err << "mirelt7: --progress-fd " << *progress_fd << " is not open for writing\n";
        return exit_usage;
    }
    const std::string& designator = args[0];
    const std::string& bits = args[1];
    const std::string& output = args[2];
    if (!is_drive_designator(designator)) {
        err << "mirelt7: " << designator << " is not a drive (a letter and a colon, e.g. C:)\n";
        return exit_usage;
    }
    // Exactly one digit, so subtracting '0' below gives the sum of the options: '5' becomes 5,
    // which is 1 + 4, the paths and the drive parameters.
    if (bits.size() != 1 || bits[0] < '0' || bits[0] > '7') {
        err << "mirelt7: options " << bits << " are not a number from 0 to 7\n";
        return exit_usage;
    }
    if (output.empty()) {
        err << "mirelt7: no output file\n";
        return exit_usage;
    }
    return Arguments{designator, bits[0] - '0', output, device_fd, progress_fd};
}

const Drive& find_named_drive(const std::vector<Drive>& drives,
                              const std::vector<DriveLineFault>& faults,
                              const std::string& designator) {
    // A usable drive wins over any fault noted for its letter; the faults are searched only when
    // the lookup finds nothing.
    const Drive* drive = find_drive(drives, designator);
    if (!drive) {
        // Clearing bit 0x20 makes an ASCII letter upper case: 'c' is 0x63 and becomes 0x43, 'C'.
        // This holds because parse_arguments let through only a letter.
        char letter = static_cast<char>(designator[0] & ~0x20);
        // The last line for the letter counts, as a later file's lines replace an earlier's.
        for (auto f = faults.rbegin(); f != faults.rend(); ++f) {
            if (f->letter != letter) continue;
            throw ScanError(std::string(1, letter) + ": the drive line in " + f->config +
                            " cannot be used: " + f->why);
        }
        throw ScanError(std::string("unknown drive ") + letter +
                        ": (no drive line in mtools.conf or ~/.mtoolsrc names it, and no "
                        "mounted FAT filesystem has that letter)");
    }
    return *drive;
}

// Scans the drive's volume into the map file. Throws ScanError for the volume, without the
// drive's name; the caller adds it.
ScanSummary scan_into(const Drive& drive, const Arguments& a, std::ostream& out,
                      std::ostream& err) {
    std::unique_ptr<FileBlockSource> file;
    VolumeExtent extent;
    if (a.device_fd) {
        file = std::make_unique<FileBlockSource>(*a.device_fd);
        // The drive's offset and partition play no part here: a descriptor comes without a drive
        // line, so the volume is looked for in the data itself.
        extent = find_volume(*file).extent;
    } else {
        file = std::make_unique<FileBlockSource>(drive.file);
        extent = locate_volume(*file, drive.offset, drive.partition);
    }
    // The window keeps a reference to *file, so file is declared before it and destroyed after it.
    WindowBlockSource volume(*file, extent.start, extent.length);

    // Made only once the volume has been located, so a drive that cannot be opened leaves the
    // output path and its temporary files untouched.
    AtomicFile map_file(a.output);
    MapWriter map(map_file);
    ScanOptions options = ScanOptions::from_bits(a.bits);
    ScanProgress progress;
    std::optional<ProgressWriter> reporter;
    if (a.progress_fd) {
        // The scan gets a pointer to the local progress, which therefore has to stay alive until
        // scan_any_volume returns.
        options.progress = &progress;
        reporter.emplace(progress, *a.progress_fd);
    }
    ScanSummary summary = scan_any_volume(volume, drive.designator(), options, map, out, err);
    // The map must be finished before commit renames the temporary file to its path. An exception
    // up to here skips the rename, so a map already there stays. The last progress line comes
    // after commit because it announces that the map is written.
    map.finish();
    map_file.commit();
    if (reporter) {
        // The last figure comes from the free count, not from the tree: 1000 data clusters with
        // 400 free give 600, even if the entries reached account for fewer.
        reporter->finish(summary.entries, summary.used_clusters,
                         summary.geometry.data_clusters - summary.free_clusters);
    }
    return summary;
}

// Scans the drive; every failure of its volume starts with the drive and its file.
void scan_drive(const Drive& drive, const Arguments& a, std::ostream& out, std::ostream& err) {
    const std::string prefix = drive.designator() + " (" + drive.file + "): ";
    // Set before the volume is read. This text carries the program's name itself, while the
    // messages thrown below get it from scan_or_fail.
    on_mapped_read_error("mirelt7: " + prefix + "read error in a mapped part of the volume");
    ScanSummary summary;
    try {
        summary = scan_into(drive, a, out, err);
    } catch (const MapPathError&) {
        // The output path failed, not the volume, and the message already names that path, so it
        // goes on without the drive's prefix. This handler stands first because the one for
        // ScanError would take it too.
        throw;
    } catch (const ScanError& e) {
        throw ScanError(prefix + e.what());
    } catch (const std::bad_alloc&) {
        // Turned into a ScanError so that it carries the prefix; the bad_alloc handler in
        // scan_or_fail is left for memory that runs out outside the scan.
        throw ScanError(prefix + "out of memory");
    }
    // Reached only after the map has been committed, so this line also tells that the map is in
    // place.
    out << drive.designator() << ' ' << summary.entries << " entries, " << summary.used_clusters
        << " used clusters, " << summary.warnings << " warnings\n";
    out.flush();
}

// Runs the scan and turns whatever ends it early into the one line of a failure.
int scan_or_fail(const Arguments& a, const DriveSources& sources, std::ostream& out,
                 std::ostream& err) {
    auto fail = [&](const std::string& why) {
        // Flushed first, so that what the scan printed comes before the failure line when both
        // streams go to the same terminal.
        out.flush();
        err << "mirelt7: " << why << '\n';
        return exit_failed;
    };
    try {
        // The drive table is not built in this case, so the letter need not be known to any
        // configuration.
        if (a.device_fd) {
            // The viewer opened the drive: its letter names it, the descriptor is its file.
            Drive given;
            given.letter = static_cast<char>(a.designator[0] & ~0x20);
            given.file = "descriptor " + std::to_string(*a.device_fd);
            scan_drive(given, a, out, err);
            return exit_ok;
        }
        std::vector<DriveLineFault> faults;
        // Drive lines that cannot be used are gathered in faults, and one is reported only if it
        // is for the wanted letter and no usable drive has that letter.
        std::vector<Drive> drives = build_drive_table(sources, &faults);
        scan_drive(find_named_drive(drives, faults, a.designator), a, out, err);
        return exit_ok;
    } catch (const ScanError& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, so that a plain message stands in place of the library's
        // what() text.
        return fail("out of memory");
    } catch (const std::exception& e) {
        // Still one line, and the temporary map is removed on the way out.
        return fail(e.what());
    }
}

}  // namespace

int run_mirelt7(const std::vector<std::string>& args, const DriveSources& sources,
                std::ostream& out, std::ostream& err) {
    auto parsed = parse_arguments(args, out, err);
    // The status is exit_ok after --help and exit_usage for wrong arguments; either way no drive
    // has been read and no map file made.
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    return scan_or_fail(std::get<Arguments>(parsed), sources, out, err);
}

}  // namespace mirelt
