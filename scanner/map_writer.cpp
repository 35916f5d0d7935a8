#include "scanner/map_writer.h"

#include <charconv>

namespace mirelt {

void MapWriter::number(std::uint64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, end);
}

void MapWriter::header(std::string_view drive_spec, std::uint32_t sector_len,
                       std::uint32_t cluster_len, std::uint32_t free_clusters,
                       std::uint32_t total_clusters) {
    buffer_ += "0/";
    buffer_ += drive_spec;
    buffer_ += "\\\r\n";
    number(sector_len);
    buffer_ += ',';
    number(cluster_len);
    buffer_ += ',';
    number(free_clusters);
    buffer_ += ',';
    number(total_clusters);
    buffer_ += "\r\n";
}

void MapWriter::entry(int path_number, std::string_view path, std::uint32_t size,
                      std::span<const std::uint32_t> chain) {
    // Quoted, so that commas in long names stay in the record.
    buffer_ += '"';
    buffer_ += static_cast<char>('0' + path_number);
    buffer_ += ':';
    buffer_ += path;
    buffer_ += "\",";
    number(size);
    buffer_ += "\r\n";
    for (std::size_t i = 0; i < chain.size(); ++i) {
        number(chain[i]);
        bool line_end = i + 1 == chain.size() || (i + 1) % 16 == 0;
        buffer_ += line_end ? "\r\n" : ",";
        if (line_end) flush_if_full();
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
