// KytArray: the framework's growable array of pointers. Storage grows by a
// fixed step (10 unless told otherwise), reallocating the pointer array, so
// small lists of views or clients never over-allocate. Not owning.
#pragma once
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class KytArray {
    static_assert(std::is_pointer_v<T>, "KytArray holds pointers");

public:
    explicit KytArray(int capacity = 10, int growBy = 10) : growStep(growBy > 0 ? growBy : 10)
    {
        Reserve(capacity > 0 ? capacity : 0);
    }
    KytArray(const KytArray&) = delete;
    KytArray& operator=(const KytArray&) = delete;
    ~KytArray() { std::free(items); }

    int Count() const { return count; }
    int Capacity() const { return capacity; }
    // The element at index, or null outside 0..Count()-1.
    T Get(int index) const { return index >= 0 && index < count ? items[index] : nullptr; }
    T operator[](int index) const { return Get(index); }

    // Appends; grows by the step when full. Throws std::bad_alloc when memory runs out.
    void Add(T item) { Insert(count, item); }
    // Inserts before index (clamped to 0..Count()); later entries move up by one.
    void Insert(int index, T item)
    {
        if (count == capacity)
            Reserve(capacity + growStep);
        if (index < 0)
            index = 0;
        if (index > count)
            index = count;
        std::memmove(items + index + 1, items + index, sizeof(T) * size_t(count - index));
        items[index] = item;
        ++count;
    }
    // Removes the entry at index; the following entries move down by one. Nothing outside the range.
    void RemoveAt(int index)
    {
        if (index < 0 || index >= count)
            return;
        std::memmove(items + index, items + index + 1, sizeof(T) * size_t(count - index - 1));
        --count;
    }
    // Index of the first occurrence of item, or -1.
    int Find(T item) const
    {
        for (int i = 0; i < count; ++i)
            if (items[i] == item)
                return i;
        return -1;
    }
    // Forgets every entry; the storage stays.
    void Clear() { count = 0; }

private:
    void Reserve(int newCapacity)
    {
        if (newCapacity <= capacity)
            return;
        void* grown = std::realloc(items, sizeof(T) * size_t(newCapacity));
        if (!grown)
            throw std::bad_alloc();
        items = static_cast<T*>(grown);
        capacity = newCapacity;
    }

    T* items = nullptr;
    int count = 0;
    int capacity = 0;
    int growStep;
};
