#include "scanner/map_writer.h"

#include <charconv>

#include "mapdata/map_format.h"

namespace mirelt {

using namespace map_format;

void MapWriter::number(std::uint64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, end);
}

void MapWriter::header(std::string_view drive_spec, std::uint32_t sector_len,
                       std::uint32_t cluster_len, std::uint32_t free_clusters,
                       std::uint32_t total_clusters) {
    buffer_ += static_cast<char>('0' + kMinPathNumber);
    buffer_ += kHeaderMark;
    buffer_ += drive_spec;
    buffer_ += kDirectoryEnd;
    buffer_ += kLineEnd;
    number(sector_len);
    buffer_ += kFieldSeparator;
    number(cluster_len);
    buffer_ += kFieldSeparator;
    number(free_clusters);
    buffer_ += kFieldSeparator;
    number(total_clusters);
    buffer_ += kLineEnd;
}

void MapWriter::entry(int path_number, std::string_view path, std::uint32_t size,
                      std::span<const std::uint32_t> chain) {
    // Quoted, so that commas in long names stay in the record.
    buffer_ += kQuote;
    buffer_ += static_cast<char>('0' + path_number);
    buffer_ += kEntryMark;
    buffer_ += path;
    buffer_ += kQuote;
    buffer_ += kFieldSeparator;
    number(size);
    buffer_ += kLineEnd;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        number(chain[i]);
        const bool line_end = i + 1 == chain.size() || (i + 1) % kNumbersPerLine == 0;
        if (line_end) {
            buffer_ += kLineEnd;
            flush_if_full();
        } else {
            buffer_ += kFieldSeparator;
        }
    }
    flush_if_full();
}

void MapWriter::flush() {
    out_.write(buffer_);
    buffer_.clear();
}

void MapWriter::finish() {
    flush();
}

}  // namespace mirelt
