// The pieces of the edit that are rendered ahead, on the cache's runner; not for the layers above.
#pragma once

#include "model/text.h"

#include <optional>

// Something beside the edit has changed what the pieces are called or where they lie.
void bg_forget();

// The file that holds the piece as the edit is now. This works out one key, not all.
std::optional<ZT_Path> piece_file(int piece);

// Whether a piece may be left to render.
bool bg_wanted();
// Starts the next piece, or notes that none is left.
void bg_start_next();
// Whether an edit has made the piece in flight useless.
bool bg_piece_changed();
// The piece in flight has ended.
void bg_finished(bool ok);
