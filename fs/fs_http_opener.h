// The HTTP opener: last in the opener chain, never offered relative names.
// Placeholder until the HTTP client and download cache land: it opens nothing.
#pragma once

#include "fs/fs_file.h"

struct znFileOpenerHTTP : znFileOpener {
    znFile* Open(const char* name, const char* mode) override;
    bool UsesSearchPaths() override { return false; }
};
