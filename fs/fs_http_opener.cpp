// Placeholder HTTP opener: answers null until the download cache lands.
#include "fs/fs_http_opener.h"

znFile* znFileOpenerHTTP::Open(const char*, const char*)
{
    return nullptr;
}
