// Memory blocks (Ptr) as strings of bytes, for the tests of what is kept in them.
#pragma once

#include <cstring>
#include <string>

#include "MacMemory.h"

// The bytes of the block, all of them.
inline std::string BlockBytes(const void* block) {
  return std::string(static_cast<const char*>(block), size_t(GetPtrSize(static_cast<Ptr>(const_cast<void*>(block)))));
}

// A new block holding the bytes; the caller disposes of it.
inline Ptr BlockOf(const std::string& bytes) {
  Ptr block = NewPtr(Size(bytes.size()));
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}
