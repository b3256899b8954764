// Owns the memory of one libolm object and clears it (wiping its keys) when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mx::crypto {

template <typename T, std::size_t (*Size)(), T* (*Init)(void*), std::size_t (*Clear)(T*)>
class OlmObject {
 public:
  OlmObject() : memory_(new std::uint8_t[Size()]), ptr_(Init(memory_.get())) {}
  OlmObject(OlmObject&& other) noexcept : memory_(std::move(other.memory_)), ptr_(other.ptr_) { other.ptr_ = nullptr; }
  OlmObject& operator=(OlmObject&& other) noexcept {
    if (this != &other) {
      reset();
      memory_ = std::move(other.memory_);
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
    }
    return *this;
  }
  ~OlmObject() { reset(); }
  T* get() const { return ptr_; }

 private:
  void reset() {
    if (ptr_) Clear(ptr_);
    ptr_ = nullptr;
    memory_.reset();
  }
  std::unique_ptr<std::uint8_t[]> memory_;
  T* ptr_;
};

}  // namespace mx::crypto
