// znStringMap: pairs with owned keys, searched linearly (the lists hold tens of entries).
#include "core/core_array.h"

#include <cstdlib>

#include "core/core_string.h"

znStringMapPair::znStringMapPair(const char* key_text, intptr_t value)
    : key(StrDup(key_text)), value(value) {}

znStringMapPair::znStringMapPair(const znStringMapPair& other)
    : key(other.key ? StrDup(other.key) : nullptr), value(other.value) {}

// The other key is copied before the own one is freed, so assigning a pair to itself keeps its
// text instead of copying freed memory.
znStringMapPair& znStringMapPair::operator=(const znStringMapPair& other) {
    char* copy = other.key ? StrDup(other.key) : nullptr;
    free(key);
    key = copy;
    value = other.value;
    return *this;
}

znStringMapPair::~znStringMapPair() {
    free(key);
}

namespace {

// Returns the index of the first pair whose key equals key, or -1 when there is none or key is
// null.
int FindKey(const znStringMap& map, const char* key) {
    if (!key) return -1;
    for (int32_t i = 0; i < map.count; ++i) {
        if (StrEquals(map.data[i].key, key)) return i;
    }
    return -1;
}

}  // namespace

bool znStringMap::Contains(const char* key) const {
    return FindKey(*this, key) >= 0;
}

void znStringMap::Set(const char* key, intptr_t value) {
    int i = FindKey(*this, key);
    if (i >= 0) {
        data[i].value = value;
        return;
    }
    Append(znStringMapPair(key, value));
}

// The returned address points into data, so it stays valid only until a later Append, InsertFirst
// or removal reallocates the storage.
intptr_t* znStringMap::Get(const char* key) {
    int i = FindKey(*this, key);
    if (i < 0) {
        Append(znStringMapPair(key, 0));
        i = count - 1;
    }
    return &data[i].value;
}
