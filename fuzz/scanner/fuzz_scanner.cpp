// Any bytes as a FAT or exFAT volume: the scan ends in a map or in one ScanError, never a
// crash, a hang or unbounded memory.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <streambuf>

#include "scanner/exfat_scan.h"
#include "scanner/map_writer.h"
#include "scanner/output_sink.h"
#include "scanner/volume_scan.h"
#include "volume/block_source.h"
#include "volume/scan_error.h"

namespace {

class NullSink : public mirelt::OutputSink {
  public:
    void write(std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static NullBuffer buffer;
    static std::ostream null_stream(&buffer);
    mirelt::MemoryBlockSource source(std::span<const std::uint8_t>(data, size));
    NullSink sink;
    mirelt::MapWriter map(sink);
    try {
        mirelt::scan_any_volume(source, "F:", mirelt::ScanOptions::from_bits(7), map, null_stream,
                                null_stream);
        map.finish();
    } catch (const mirelt::ScanError&) {
    }
    return 0;
}
