// Interim bodies of the bitmap calls other modules make, until the pool's memory accounting
// exists: the developer overlays' memory page and history do nothing.
#include "bitmap/bitmap.h"
#include "bitmap/bitmap_pool.h"

void ZNI_UpdateMemoryHistory() {}
void ZNI_DrawMemoryPage() {}
