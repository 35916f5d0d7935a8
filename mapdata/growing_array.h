#pragma once

// An array of plain values that grows by realloc. A large block is moved by the
// allocator's page remapping rather than copied, so growing it never holds the old and
// the new block at once: a map's index peaks at what it keeps, not at one and a half
// times that. A failed growth throws std::bad_alloc and leaves the array as it was.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace mirelt {

template <typename T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    GrowingArray(GrowingArray&& other) noexcept { swap(other); }
    GrowingArray& operator=(GrowingArray&& other) noexcept {
        GrowingArray(std::move(other)).swap(*this);
        return *this;
    }
    ~GrowingArray() { std::free(data_); }

    void swap(GrowingArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity_bytes() const { return capacity_ * sizeof(T); }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    std::span<const T> span() const { return {data_, size_}; }

    void push_back(const T& value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
    }
    void append(const T* values, std::size_t count) {
        if (count == 0) return;
        if (count > capacity_ - size_) grow(size_ + count);
        std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
    }
    void resize(std::size_t size) {
        if (size > capacity_) grow(size);
        size_ = size;
    }
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) reallocate(capacity);
    }
    // Gives the memory back: an index that is cleared holds nothing.
    void release() {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }
    // Gives back the room not used; where the allocator cannot, the array keeps it.
    void shrink_to_fit() noexcept {
        if (size_ == 0) {
            release();
        } else if (size_ < capacity_) {
            if (void* moved = std::realloc(data_, size_ * sizeof(T))) {
                data_ = static_cast<T*>(moved);
                capacity_ = size_;
            }
        }
    }

  private:
    void grow(std::size_t needed) {
        // Half as much again: a remapped block costs nothing to move, so small steps are cheap.
        const std::size_t max = static_cast<std::size_t>(-1) / sizeof(T);
        if (needed > max) throw std::bad_alloc();
        std::size_t capacity = capacity_ < 16 ? 16 : capacity_ + capacity_ / 2;
        if (capacity < needed || capacity > max) capacity = needed;
        reallocate(capacity);
    }
    void reallocate(std::size_t capacity) {
        void* moved = std::realloc(data_, capacity * sizeof(T));
        if (moved == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(moved);
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace mirelt
