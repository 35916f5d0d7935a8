/*
 * Reads a map file in one pass and tallies it into a MinimalLoad. Fields cuts the file into
 * fields, and minimal_load tells them apart by their second byte: a colon opens an entry, a slash
 * opens a header, and anything else is a cluster of the entry opened last. The header has to come
 * before entries with a size, because their fill is worked out from its cluster length. A field is
 * a view into the reader's buffer and holds only until the next one is asked for.
 */
#include "bench/loader/minimal_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string_view>

namespace mirelt {
namespace {

// Indexed by path number; 8 and 9 share the last colour.
constexpr std::array<std::uint32_t, 9> kColours = {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF,
                                                   0x00FFFF, 0x008080, 0xFFFFFF, 0x000000};

// The fields of a file read in chunks; a field cut by a chunk's end is read again whole.
class Fields {
  public:
    explicit Fields(int fd) : fd_(fd), buffer_(kChunk) {}

    // The next field, or false at the end of the file.
    bool next(std::string_view& field) {
        for (;;) {
            // A failed split leaves pos_ where it was, so the same field is tried again after the
            // refill.
            if (split(field)) return true;
            if (done_) {
                if (pos_ == end_) return false;
                // The last field, without a delimiter.
                field = take(end_, end_);
                return true;
            }
            refill();
        }
    }

    std::int32_t number() {
        std::string_view field;
        if (!next(field)) return 0;
        return digits(field);
    }

    static std::int32_t digits(std::string_view field) {
        // Stops at the first byte that is not a digit, so an empty field gives 0.
        std::int32_t v = 0;
        for (char c : field) {
            if (c < '0' || c > '9') break;
            v = v * 10 + (c - '0');
        }
        return v;
    }

  private:
    static constexpr std::size_t kChunk = 64 * 1024;

    // Splits off the next field when its delimiter is in the buffer.
    bool split(std::string_view& field) {
        const char* const b = buffer_.data();
        std::size_t p = pos_;
        while (p < end_ && (b[p] == ' ' || b[p] == '\t')) ++p;
        if (p < end_ && b[p] == '"') {
            // q is the closing quote, or the line end if there is none, and d the delimiter after
            // it. In "D:\a,b",5 the inner comma does not split the field.
            std::size_t q = p + 1;
            while (q < end_ && b[q] != '"' && b[q] != '\r' && b[q] != '\n') ++q;
            std::size_t d = q < end_ && b[q] == '"' ? q + 1 : q;
            while (d < end_ && b[d] != ',' && b[d] != '\r' && b[d] != '\n') ++d;
            if (d == end_) return false;
            pos_ = p + 1;
            field = take(q, d);
            return true;
        }
        std::size_t d = p;
        while (d < end_ && b[d] != ',' && b[d] != '\r' && b[d] != '\n') ++d;
        if (d == end_) return false;
        pos_ = p;
        field = take(d, d);
        return true;
    }

    // The field from pos_ to `stop`; the delimiter at `delimiter` is passed over.
    std::string_view take(std::size_t stop, std::size_t delimiter) {
        std::string_view field(buffer_.data() + pos_, stop - pos_);
        pos_ = delimiter;
        if (pos_ < end_) {
            const char c = buffer_[pos_++];
            if (c == '\r' && pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
        }
        return field;
    }

    void refill() {
        // The unread tail moves to the front so that the next read completes the cut field.
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        // With a 40 KiB tail only 24 of 64 KiB are free, so the buffer doubles. A long field thus
        // fits in the end, and read never gets a length of 0, whose result would look like the end
        // of the file.
        if (buffer_.size() - end_ < kChunk / 2) buffer_.resize(buffer_.size() * 2);
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n <= 0) {
            done_ = true;
            return;
        }
        end_ += static_cast<std::size_t>(n);
    }

    int fd_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool done_ = false;
};

// The ratio is the size over the room of the clusters it needs: 5000 bytes in clusters of 2048
// take three, 5000 / 6144 = 0.81, and 8.14 - 0.5 rounds to bin 8. A full file has 9.5, which
// rounds to even, bin 10.
void add_fill(MinimalLoad& load, std::int64_t size, std::int32_t cluster_len) {
    const std::int64_t whole = size / cluster_len;
    const float ratio = size % cluster_len == 0
                            ? 1.0F
                            : static_cast<float>(static_cast<double>(size) /
                                                 static_cast<double>((whole + 1) * cluster_len));
    load.fill_sum += ratio;
    load.fill_sq_sum += ratio * ratio;
    ++load.file_count;
    const auto bin = static_cast<std::size_t>(std::nearbyint(double{ratio} * 10 - 0.5));
    ++load.fill_hist[bin];
}

}  // namespace

bool minimal_load(const std::string& path, MinimalLoad& load) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    Fields fields(fd);
    load = MinimalLoad{};
    std::int32_t cluster_len = 0, prev = 0;
    std::size_t np = 0;
    bool directory = false, skip = false;
    std::string_view field;
    while (fields.next(field)) {
        const char second = field.size() >= 2 ? field[1] : '\0';
        if (second == ':') {
            np = field[0] >= '0' && field[0] <= '9' ? static_cast<std::size_t>(field[0] - '0') : 0;
            directory = field.back() == '\\';
            skip = false;
            prev = 0;
            // Must be copied before number(), which may refill the buffer under the view.
            load.texts.append(field);
            load.entry_starts.push_back(static_cast<std::uint32_t>(load.owners.size()));
            const std::int32_t size = fields.number();
            if (size >= 1) add_fill(load, size, cluster_len);
            continue;
        }
        if (second == '/') {
            skip = true;
            fields.number();  // the sector length
            cluster_len = fields.number();
            fields.number();  // the free clusters
            load.total_clusters = fields.number();
            continue;
        }
        const std::int32_t mp = Fields::digits(field);
        if (skip) continue;
        auto& row = load.cat_table[np];
        // Columns: first cluster of a directory, first of a file, next in sequence, jump, total. A
        // file on 5, 6, 9 adds one each to columns 1, 2 and 3, and three to column 4.
        ++row[prev == 0 ? (directory ? 0 : 1) : (prev + 1 == mp ? 2 : 3)];
        ++row[4];
        load.colours += kColours[np < 8 ? np : 8];
        load.owners.push_back(mp);
        prev = mp;
    }
    ::close(fd);
    return true;
}

}  // namespace mirelt
