// znArray: the engine's one growable array, and znStringMap, a linear map from owned texts to
// pointer-sized values. Growth and shrink rules are shared by every instance:
// - before storing, when count + 1 >= capacity: 32 slots for a fresh array, 8 when one element
//   is held, otherwise max(2 * capacity, count + 1);
// - after a removal, with auto_shrink: when 1 <= count <= capacity / 4, the capacity halves.
// Elements are copied by assignment, so elements owning texts are copied deeply.
// An array is never used by two threads without its owner's lock.
#pragma once

#include <cstdint>
#include <type_traits>

template <typename T>
struct znArray {
    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    bool auto_shrink = true;

    znArray() = default;
    znArray(const znArray& other) { *this = other; }
    ~znArray() { delete[] data; }

    znArray& operator=(const znArray& other) {
        if (this == &other) return *this;
        delete[] data;
        data = nullptr;
        count = other.count;
        capacity = other.capacity;
        if (capacity > 0) {
            data = new T[capacity];
            for (int32_t i = 0; i < count; ++i) data[i] = other.data[i];
        }
        return *this;  // auto_shrink stays as it was
    }

    // Back to the zeroed state: no storage, empty, auto_shrink off.
    void Reset() {
        delete[] data;
        data = nullptr;
        count = 0;
        capacity = 0;
        auto_shrink = false;
    }

    void Append(const T& element) {
        if (count + 1 >= capacity) {
            T copy = element;  // element may live in the storage about to be replaced
            Grow();
            data[count++] = copy;
            return;
        }
        data[count++] = element;
    }

    void InsertFirst(const T& element) {
        T copy = element;
        if (count + 1 >= capacity) Grow();
        for (int32_t i = count; i > 0; --i) data[i] = data[i - 1];
        data[0] = copy;
        ++count;
    }

    // An index outside 0..count-1 does nothing.
    void RemoveAt(int32_t index) {
        if (count <= 0 || index < 0 || index >= count) return;
        for (int32_t i = index + 1; i < count; ++i) data[i - 1] = data[i];
        --count;
        if (auto_shrink && data && count >= 1 && count <= capacity / 4) SetCapacity(capacity / 2);
    }

    void RemoveFirst() { RemoveAt(0); }

    // Never drops elements: the capacity becomes max(n, count).
    void SetCapacity(int32_t n) {
        if (n == capacity) return;
        int32_t new_capacity = n > count ? n : count;
        T* storage = new_capacity > 0 ? new T[new_capacity] : nullptr;
        for (int32_t i = 0; i < count; ++i) storage[i] = data[i];
        delete[] data;
        data = storage;
        capacity = new_capacity;
    }

    // Arrays of owned record pointers: deletes every pointee; the storage stays.
    void DeleteAll() requires std::is_pointer_v<T> {
        for (int32_t i = 0; i < count; ++i) delete data[i];
        count = 0;
    }

   private:
    void Grow() {
        if (!data)
            SetCapacity(32);
        else if (count == 1)
            SetCapacity(8);
        else
            SetCapacity(2 * capacity > count + 1 ? 2 * capacity : count + 1);
    }
};

// One pair of a znStringMap: the key is an owned copy, the value a pointer or a number.
struct znStringMapPair {
    char* key = nullptr;
    intptr_t value = 0;

    znStringMapPair() = default;
    znStringMapPair(const char* key_text, intptr_t value);
    znStringMapPair(const znStringMapPair& other);
    znStringMapPair& operator=(const znStringMapPair& other);
    ~znStringMapPair();
};

// Keys compare byte for byte; a null key never matches.
struct znStringMap : znArray<znStringMapPair> {
    bool Contains(const char* key) const;
    // The first pair with key gets value; otherwise {copy of key, value} is appended
    // (a null key is stored as "").
    void Set(const char* key, intptr_t value);
    // Address of the first matching value; a missing key is appended with 0 first.
    intptr_t* Get(const char* key);
};
