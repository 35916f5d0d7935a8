#include "shell/bmp_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mirelt {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kDefaultDotsPerMeter = 3780;  // 96 dpi

void put16(char*& p, std::uint16_t v) {
    for (int i = 0; i < 2; ++i) *p++ = static_cast<char>((v >> (8 * i)) & 0xff);
}

void put32(char*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

QByteArray encode_bmp24(const QImage& image) {
    if (image.isNull()) return {};
    const std::uint64_t width = static_cast<std::uint64_t>(image.width());
    const std::uint64_t height = static_cast<std::uint64_t>(image.height());
    const std::uint64_t row_bytes = (width * 3 + 3) / 4 * 4;
    const std::uint64_t pixel_bytes = row_bytes * height;
    const std::uint64_t file_bytes = kFileHeaderSize + kInfoHeaderSize + pixel_bytes;
    if (file_bytes > std::numeric_limits<std::uint32_t>::max() ||
        file_bytes > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        return {};

    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull()) return {};
    const auto dpm = [](int v) {
        return static_cast<std::uint32_t>(v > 0 ? v : kDefaultDotsPerMeter);
    };

    QByteArray out(static_cast<qsizetype>(file_bytes), '\0');
    char* p = out.data();
    *p++ = 'B';
    *p++ = 'M';
    put32(p, static_cast<std::uint32_t>(file_bytes));
    put32(p, 0);  // reserved
    put32(p, kFileHeaderSize + kInfoHeaderSize);
    put32(p, kInfoHeaderSize);
    put32(p, static_cast<std::uint32_t>(width));
    put32(p, static_cast<std::uint32_t>(height));  // positive: bottom row first
    put16(p, 1);                                   // planes
    put16(p, 24);                                  // bits per pixel
    put32(p, 0);                                   // BI_RGB, uncompressed
    put32(p, static_cast<std::uint32_t>(pixel_bytes));
    put32(p, dpm(image.dotsPerMeterX()));
    put32(p, dpm(image.dotsPerMeterY()));
    put32(p, 0);  // colours used
    put32(p, 0);  // important colours
    for (std::uint64_t y = 0; y < height; ++y) {
        const uchar* src = bgr.constScanLine(static_cast<int>(height - 1 - y));
        std::memcpy(p, src, static_cast<std::size_t>(width * 3));
        p += row_bytes;  // padding stays zero
    }
    return out;
}

namespace {

// Writes `bytes` to a new file in `folder` and renames it over `path`: a failure leaves
// any earlier file intact, and a symbolic link at the path is replaced itself, never the
// file it points to. `mode` is the new file's permission bits.
std::string replace_file(const QByteArray& bytes, const std::string& path,
                         const std::string& folder, mode_t mode) {
    std::string temp = folder + "/.mirelt-bmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::string(std::strerror(err));
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += n;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return std::strerror(err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return std::strerror(err);
    }
    return {};
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string write_bmp24(const QImage& image, const std::string& path) {
    if (image.isNull()) return "保存する画像がありません。";
    const QByteArray bytes = encode_bmp24(image);
    if (bytes.isEmpty()) return "画像が大きすぎて BMP ファイルにできません。";
    const QFileInfo target(QString::fromStdString(path));
    // What is at the path itself, a symbolic link not followed.
    struct stat st;
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    // The commonest causes in the user's language; the system's words for the rest.
    if (exists && S_ISDIR(st.st_mode)) return "同じ名前のフォルダがあります。";
    if (!target.dir().exists()) return "保存先のフォルダがありません。";
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return "同じ名前の特殊なファイル（デバイスなど）があります。";
    if (exists && S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) != 0)
        return "ファイルが書き込み禁止になっています。";
    if (!QFileInfo(target.absolutePath()).isWritable())
        return "保存先のフォルダに書き込む権限がありません。";
    // A file that is replaced keeps its permissions.
    const mode_t mode = exists && S_ISREG(st.st_mode) ? st.st_mode & 07777 : new_file_mode();
    return replace_file(bytes, path, target.absolutePath().toStdString(), mode);
}

}  // namespace mirelt
