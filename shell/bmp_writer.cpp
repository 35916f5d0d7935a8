/*
 * Turns a QImage into the bytes of a BMP file in memory, then hands them to replace_file in one
 * piece. The encoder answers every failure it checks for with an empty array, and the writer turns
 * that, or a failed allocation, into an Error before the path is touched. The headers and rows are
 * laid down through one moving pointer, so the order of the calls is the file format.
 */
#include "shell/bmp_writer.h"

#include <QImage>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "platform/atomic_write.h"

namespace mirelt {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kDefaultDotsPerMeter = 3780;  // 96 dpi

void put16(char*& p, std::uint16_t v) {
    for (int i = 0; i < 2; ++i) *p++ = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Lowest byte first whatever the host's byte order, moving the caller's pointer past it: 54 is
// written as 36 00 00 00 in hex.
void put32(char*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

QByteArray encode_bmp24(const QImage& image) {
    if (image.isNull()) return {};
    const std::uint64_t width = static_cast<std::uint64_t>(image.width());
    const std::uint64_t height = static_cast<std::uint64_t>(image.height());
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 * 4 = 16.
    // In 64 bits no int width and height can overflow these products.
    const std::uint64_t row_bytes = (width * 3 + 3) / 4 * 4;
    const std::uint64_t pixel_bytes = row_bytes * height;
    const std::uint64_t file_bytes = kFileHeaderSize + kInfoHeaderSize + pixel_bytes;
    if (file_bytes > std::numeric_limits<std::uint32_t>::max() ||
        file_bytes > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        return {};

    // This format holds blue, green, red in memory, the order a 24-bit BMP stores, so rows can be
    // copied as they are.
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
        // Copies the pixels alone, since the padding bytes of a QImage row are not defined.
        std::memcpy(p, src, static_cast<std::size_t>(width * 3));
        p += row_bytes;  // padding stays zero
    }
    return out;
}

Result<> write_bmp24(const QImage& image, const std::string& path) {
    if (image.isNull()) return Error{0, "保存する画像がありません。"};
    QByteArray bytes;
    try {
        bytes = encode_bmp24(image);
    } catch (const std::bad_alloc&) {
        return Error{0, "メモリが足りないため、BMP ファイルにできません。"};
    }
    // A null image was answered above, so it is not reported as too large.
    if (bytes.isEmpty()) return Error{0, "画像が大きすぎて BMP ファイルにできません。"};
    return replace_file(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace mirelt
