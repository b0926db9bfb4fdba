// The edit's sources against the files that they name; not for the layers above.
#pragma once

#include "model/timeline.h"

// Copies what a probe found into a source of the edit.
void take_probed_facts(ZT_Source *src, const ZT_Source &probed);
// Whether the file at the source's path may not be the one that was probed: it is another, one
// whose fingerprint is not known yet, or one that has come back. A missing one is not, nor the one
// that is being read for its fingerprint.
bool was_replaced(const ZT_Source &src);
// Probes the sources again whose files were replaced or have come back, as opening the project
// would. Returns whether there were any.
bool refresh_sources();
// Probes the source's file again, and forgets what was asked of the cache for its earlier state.
// Returns whether the file could be probed.
bool reprobe_source(ZT_Source *src);
