// Interim bodies of the bitmap calls other modules make, until the upload queue and the pool's
// memory accounting exist: nothing is ever queued, and the developer overlays' memory tools do
// nothing.
#include "bitmap/bitmap.h"

bool ZNI_IsBitmapQueuedForUpload(znBitmap*) {
    return false;
}

void ZNI_UpdateMemoryHistory() {}
void ZNI_DrawMemoryPage() {}
void ZNI_RecacheReferencedBitmaps() {}
