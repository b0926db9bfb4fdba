// What the C library does with the memory that the program frees.
#pragma once

// Makes every block of 128 KiB or more a mapping of its own, given back to the system when it is
// freed. Pictures are such blocks, freed on the libraries' own threads; left to itself, the C
// library would keep them in one pool for each thread, for good. Call it first, before any thread
// starts.
void Memory_GiveBackLargeBlocks();

// Gives the system the pages that freed smaller blocks leave empty. It takes a few milliseconds,
// so it belongs where a large piece of work has ended.
void Memory_GiveBackFreed();
