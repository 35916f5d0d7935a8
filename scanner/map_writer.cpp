/*
 * Builds the map text in one buffer and hands it to the sink about a megabyte at a time. A header
 * whose free count is given goes into the buffer like the entries; one still waiting for its count
 * is kept aside and written straight to the sink ahead of the first buffered bytes. The header
 * call therefore has to come before the first entry, and finish() last, as it writes out what is
 * still buffered.
 */
#include "scanner/map_writer.h"

#include <charconv>

#include "mapformat/map_format.h"

namespace mirelt {

using namespace map_format;

void MapWriter::number(std::string& to, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so to_chars always has room and ec needs no check.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    to.append(digits, end);
}

void MapWriter::append_header(std::string& to, std::string_view drive_spec,
                              std::uint32_t sector_len, std::uint32_t cluster_len,
                              std::uint32_t free_clusters, std::uint32_t total_clusters) {
    to += static_cast<char>('0' + kMinPathNumber);
    to += kHeaderMark;
    to += drive_spec;
    to += kDirectoryEnd;
    to += kLineEnd;
    number(to, sector_len);
    to += kFieldSeparator;
    number(to, cluster_len);
    to += kFieldSeparator;
    number(to, free_clusters);
    to += kFieldSeparator;
    number(to, total_clusters);
    to += kLineEnd;
}

void MapWriter::header(std::string_view drive_spec, std::uint32_t sector_len,
                       std::uint32_t cluster_len, std::uint32_t free_clusters,
                       std::uint32_t total_clusters) {
    append_header(buffer_, drive_spec, sector_len, cluster_len, free_clusters, total_clusters);
}

void MapWriter::header(std::string_view drive_spec, std::uint32_t sector_len,
                       std::uint32_t cluster_len, std::function<std::uint32_t()> free_clusters,
                       std::uint32_t total_clusters) {
    // The drive spec is copied, as the caller's view may be gone by the time a later flush builds
    // the header.
    pending_.emplace(PendingHeader{std::string(drive_spec), sector_len, cluster_len, total_clusters,
                                   std::move(free_clusters)});
}

void MapWriter::entry(int path_number, std::string_view path, std::uint64_t size,
                      std::span<const std::uint32_t> chain) {
    // Quoted, so that commas in long names stay in the record.
    buffer_ += kQuote;
    // One character is written, so path_number has to stay within 0 to 9.
    buffer_ += static_cast<char>('0' + path_number);
    buffer_ += kEntryMark;
    buffer_ += path;
    buffer_ += kQuote;
    buffer_ += kFieldSeparator;
    number(buffer_, size);
    buffer_ += kLineEnd;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        number(buffer_, chain[i]);
        // The last number ends its line even when that line is not full. With 8 to a line, 10
        // clusters would give lines of 8 and 2, and 16 would give two lines with no empty third.
        const bool line_end = i + 1 == chain.size() || (i + 1) % kNumbersPerLine == 0;
        if (line_end) {
            buffer_ += kLineEnd;
            flush_if_full();
        } else {
            buffer_ += kFieldSeparator;
        }
    }
    // Needed for an entry without clusters, which never enters the loop.
    flush_if_full();
}

void MapWriter::settle_header() {
    if (!pending_) return;
    PendingHeader h = std::move(*pending_);
    // Emptied before the count is made: if the function throws, a later flush does not call it
    // again.
    pending_.reset();
    std::string head;
    append_header(head, h.drive_spec, h.sector_len, h.cluster_len, h.free_clusters(),
                  h.total_clusters);
    // Nothing was written out yet: written now, it comes first, without moving the entries.
    out_.write(head);
}

void MapWriter::flush() {
    settle_header();
    out_.write(buffer_);
    buffer_.clear();
}

void MapWriter::finish() {
    flush();
}

}  // namespace mirelt
