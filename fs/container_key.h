// The scrambled container's key, which is also its magic. Shipped containers depend on it, so the
// default never changes; a build may override it with the CMake cache variable ZN_CONTAINER_KEY
// (exactly 13 printable ASCII characters). The container only obscures text: no secret belongs in it.
#pragma once

#if defined(ZN_CONTAINER_KEY_OVERRIDE)
#include "zn_container_key_override.h"
#else
#define ZN_CONTAINER_KEY "Zanth#Wrap-v1"
#endif

static_assert(sizeof(ZN_CONTAINER_KEY) == 14, "the container key is exactly 13 characters");
