#pragma once

namespace qunut {

// glibc gives a large block pages of its own, but raises that threshold each time such a block
// is freed, so the pictures and backing stores of later windows land in the heap and their
// pages stay with the process after use. A fixed threshold keeps every large block apart.
void keepLargeBlocksApart();

// Hands back to the system the pages of memory freed inside the heap, which the C library
// otherwise keeps; for after a large short-lived structure (a page's parse, a whole search).
void returnFreedMemory();

} // namespace qunut
