#pragma once

namespace kr {

// Lets the allocator keep the memory the program frees (up to far more than any
// keyring's tables and lists take) for its next allocations, instead of handing it
// back to the system at once. Opening a database again and refilling the name list
// then reuse pages already there; handed back, each page would be faulted in and
// zeroed anew. Called once at the start of a program.
void KeepFreedMemory();

} // namespace kr
