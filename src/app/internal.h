// What the files of this layer share; not for the layers above.
#pragma once

#include "model/text.h"
#include "model/timeline.h"

#include <string_view>

// Marks the project as modified and what was rendered as stale.
void edit_changed();

// Whether writing to the host path would destroy one of the edit's sources (or its project file).
// If so, the status line says it.
bool refuse_source(const char *path);
bool refuse_source_or_project(const char *path);

// Sets the cache up from the settings, and the stores' callbacks.
void cache_start();
// Fingerprints the source and queues what the settings want made of it.
void cache_request(ZT_Source *src);
// Gives up the cache's job in flight, if there is one. It is started again later.
void cache_stop();
