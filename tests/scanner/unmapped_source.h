#pragma once

// A source that reads another but never maps it: the plain reading, to check that both
// ways of reading a volume give the same map.

#include <cstdint>
#include <span>

#include "volume/block_source.h"

namespace mirelt::test {

class UnmappedBlockSource : public BlockSource {
  public:
    explicit UnmappedBlockSource(BlockSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return inner_.read(offset, out);
    }

  private:
    BlockSource& inner_;
};

}  // namespace mirelt::test
