#pragma once

// The entry records of a map, kept compact: each record is stored as the bytes it does
// not share with the one before it. A map lists a folder's entries one after another, so
// the shared part is mostly the folder's path, and a record costs about its own name.
// Every 16th record is stored whole, so any record is rebuilt from at most 16.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mapdata/growing_array.h"

namespace mirelt {

class RecordTexts {
  public:
    void clear();
    void add(std::string_view record);
    std::size_t size() const { return count_; }
    std::string at(std::size_t index) const;
    std::size_t memory_bytes() const;
    void shrink_to_fit() noexcept;

    // Reads records in ascending order, each after the last without starting again from
    // its block: for lists in map order.
    class Cursor {
      public:
        explicit Cursor(const RecordTexts& texts) : texts_(texts) {}
        const std::string& at(std::size_t index);

      private:
        const RecordTexts& texts_;
        std::size_t next_ = 0;    // the record that `offset_` points at
        std::size_t offset_ = 0;  // into bytes_
        std::string text_;        // the record before next_
        bool started_ = false;
    };

  private:
    static constexpr std::size_t kBlock = 16;
    // The record at `offset`, given the one before it (ignored at a block's start).
    std::size_t decode(std::size_t offset, std::string& text) const;

    GrowingArray<char> bytes_;
    GrowingArray<std::uint64_t> blocks_;  // offset of every 16th record
    std::string last_;                    // the record added last
    std::size_t count_ = 0;
};

}  // namespace mirelt
