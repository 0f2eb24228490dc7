// Memory for the platform's own small records (tree nodes), from the slabs of
// the Memory Manager: many made and freed at a time cost a few instructions
// each. A record so made is no memory block (IsPointerValid refuses it).
#pragma once

#include <cstddef>

// A record of byteCount bytes, not cleared; nil when memory is short.
void* MemoryTakeSlot(std::size_t byteCount);
// Frees a record MemoryTakeSlot made, once (as delete does); nil is
// ignored, and so is the address of a memory block.
void MemoryGiveSlot(void* slot);
