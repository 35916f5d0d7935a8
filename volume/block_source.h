#pragma once

// Where the scanner reads a volume from: an image file, a block device, or memory.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mirelt {

// Bytes of a source seen in place, without a copy: a read-only mapping of a file or a
// device, or a view of memory. Empty when the source cannot show the range in place.
class MappedRange {
  public:
    MappedRange() = default;
    // A view that owns nothing.
    explicit MappedRange(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Owns the mapping [base, base + mapped); bytes lies inside it.
    MappedRange(void* base, std::size_t mapped, std::span<const std::uint8_t> bytes)
        : base_(base), mapped_(mapped), bytes_(bytes) {}
    ~MappedRange();
    MappedRange(MappedRange&& other) noexcept;
    MappedRange& operator=(MappedRange&& other) noexcept;
    MappedRange(const MappedRange&) = delete;
    MappedRange& operator=(const MappedRange&) = delete;

    bool empty() const { return bytes_.empty(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // Whether most of the pages are in memory already (a view of memory always is), so
    // that reading them costs no disk reads.
    bool mostly_in_memory() const;
    // Lets this process's memory drop the pages before byte `end` of bytes(), for a range
    // read once from front to back, in whole stretches of kHugePageBytes of the address
    // space; they still read the same, from the file's cache or the disk. Calls go forward:
    // each drops only what the last one did not.
    void release_before(std::size_t end);
    static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

  private:
    void* base_ = nullptr;
    std::size_t mapped_ = 0;
    std::size_t released_ = 0;  // bytes from base_ let go of
    std::span<const std::uint8_t> bytes_;
};

// read() and map() keep no state between calls, so that two threads may read one source
// at once (the FAT copies are compared beside the walk).
class BlockSource {
  public:
    virtual ~BlockSource() = default;
    // Bytes the source holds.
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes at offset and returns how many it read; fewer only at
    // the end of the source. Throws ScanError when the device reports an error.
    virtual std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // The bytes [offset, offset + length) in place, or an empty range when the source
    // cannot show them so (then read them). The range lies wholly inside the source; its
    // pages come in as they are touched.
    virtual MappedRange map(std::uint64_t, std::size_t) { return {}; }
};

class FileBlockSource : public BlockSource {
  public:
    // Accepts a regular file or a block device, opened without waiting (a FIFO would
    // block forever). Throws ScanError with the reason, and for a permission problem
    // what is needed.
    explicit FileBlockSource(const std::string& path);
    // Takes over an open descriptor (a device or image the viewer opened), with the same
    // checks: a regular file or a block device. Throws ScanError otherwise.
    explicit FileBlockSource(int fd);
    ~FileBlockSource() override;
    FileBlockSource(const FileBlockSource&) = delete;
    FileBlockSource& operator=(const FileBlockSource&) = delete;

    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    MappedRange map(std::uint64_t offset, std::size_t length) override;

  private:
    void adopt();

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

class MemoryBlockSource : public BlockSource {
  public:
    explicit MemoryBlockSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    MappedRange map(std::uint64_t offset, std::size_t length) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// A window of another source: a partition, or the part after a byte offset.
class WindowBlockSource : public BlockSource {
  public:
    WindowBlockSource(BlockSource& inner, std::uint64_t start, std::uint64_t length);
    std::uint64_t size() const override { return length_; }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    MappedRange map(std::uint64_t offset, std::size_t length) override;

  private:
    BlockSource& inner_;
    std::uint64_t start_;
    std::uint64_t length_;
};

// A read error in a mapped range arrives as SIGBUS, not as an error code: from this
// call on, it ends the process with `line` (ended by a line end) on standard error and
// exit status 1, as a read error reported by read() would. Safe to call again.
void on_mapped_read_error(const std::string& line);

}  // namespace mirelt
