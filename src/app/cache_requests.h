// What this layer asks of the cache's work; not for the layers above.
#pragma once

#include "model/timeline.h"

// Sets the cache up from the settings.
void cache_start();
// Fingerprints the source and queues what the settings want made of it. A large file is read for
// its fingerprint in idle time, and the items are queued after that.
void cache_request(ZT_Source *src);
// Gives up the cache's job in flight, if there is one. It is started again later.
void cache_stop();
