#pragma once

// Where the scanner reads a volume from: an image file, a block device, or memory.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mirelt {

class BlockSource {
  public:
    virtual ~BlockSource() = default;
    // Bytes the source holds.
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes at offset and returns how many it read; fewer only at
    // the end of the source. Throws ScanError when the device reports an error.
    virtual std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class FileBlockSource : public BlockSource {
  public:
    // Throws ScanError naming the file and, for a permission problem, what is needed.
    explicit FileBlockSource(const std::string& path);
    ~FileBlockSource() override;
    FileBlockSource(const FileBlockSource&) = delete;
    FileBlockSource& operator=(const FileBlockSource&) = delete;

    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

class MemoryBlockSource : public BlockSource {
  public:
    explicit MemoryBlockSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// A window of another source: a partition, or the part after a byte offset.
class WindowBlockSource : public BlockSource {
  public:
    WindowBlockSource(BlockSource& inner, std::uint64_t start, std::uint64_t length);
    std::uint64_t size() const override { return length_; }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override;

  private:
    BlockSource& inner_;
    std::uint64_t start_;
    std::uint64_t length_;
};

}  // namespace mirelt
