#pragma once

// The map picture as a BMP file: uncompressed, 24 bits per pixel, bottom-up rows with a
// BITMAPINFOHEADER, the form that every image viewer opens.

#include <QByteArray>
#include <string>

#include "platform/result.h"

class QImage;

namespace mirelt {

// Empty when the image is null or too large for a BMP file's 32-bit sizes.
QByteArray encode_bmp24(const QImage& image);

// Writes the file (UTF-8 path) so that a failure leaves any earlier file of that name
// intact; a file that is replaced keeps its permissions, and a symbolic link at the path
// is replaced by the file, its target left untouched. A directory, device, FIFO or socket
// at the path is refused.
Result<> write_bmp24(const QImage& image, const std::string& path);

}  // namespace mirelt
