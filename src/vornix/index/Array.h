// A counted array that does not own its elements.
#ifndef VORNIX_INDEX_ARRAY_H
#define VORNIX_INDEX_ARRAY_H

#include <cstdint>

#include "vornix/util/KavrelError.h"
#include "vornix/util/VornixBase.h"

// A pointer to elements and their count. Destroying an Array does not free `values`:
// whoever owns the array frees the values first (deleteValues). Nested arrays
// (Array<Array<T>>) hold the inner arrays by value in `values`. Not shared between threads.
template <typename T>
class Array : public vornix::debug::VornixBase {
  public:
    // No values, length 0.
    Array() : values(nullptr), length(0) {}
    // `length_` elements, allocated with new[] and not initialised.
    explicit Array(int32_t length_) : values(new T[length_ > 0 ? length_ : 0]), length(length_) {}
    // Takes over existing values allocated with new[].
    Array(T* values_, int32_t length_) : values(values_), length(length_) {}

    // The element at i. Throws ErrorIllegalArgument "vector subscript out of range" for an
    // index outside 0 .. length - 1.
    T& operator[](int32_t i) const {
        if (i < 0 || i >= length) {
            throw KavrelError(ErrorIllegalArgument, "vector subscript out of range");
        }
        return values[i];
    }
    T& at(int32_t i) const { return (*this)[i]; }

    // Frees the values with delete[] and empties the array.
    void deleteValues() {
        delete[] values;
        values = nullptr;
        length = 0;
    }

    T* values;
    int32_t length;
};

// Frees every inner array's values, then the outer values, then the outer array itself,
// and clears the pointer. Harmless on null.
template <typename T>
void deleteNestedArray(Array<Array<T>>*& nested) {
    if (nested == nullptr) {
        return;
    }
    for (int32_t i = 0; i < nested->length; ++i) {
        nested->values[i].deleteValues();
    }
    nested->deleteValues();
    delete nested;
    nested = nullptr;
}

#endif  // VORNIX_INDEX_ARRAY_H
