// A stable merge sort of arrays by a subclass's comparison.
#ifndef VORNIX_UTIL_ARRAYS_H
#define VORNIX_UTIL_ARRAYS_H

#include <cstdint>
#include <memory>

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace util {
namespace Arrays {

// Orders arrays of T by compare(); equal elements keep their input order. A subclass
// supplies equals and compare. Holds no state of its own, so one instance may sort on
// several threads at once when its compare allows.
template <typename T>
class _Arrays {
  public:
    // True when the two elements are equal.
    virtual bool equals(T a, T b) const = 0;
    // Negative, 0 or positive as `a` orders before, with, or after `b`.
    virtual int32_t compare(T a, T b) const = 0;
    virtual ~_Arrays() = default;

    // Sorts array[from, to) stably. `arrayLength` is the array's length; a range of more
    // than 6 elements uses a scratch array of that many elements. Throws KavrelError
    // ErrorIllegalArgument when the range does not lie inside the array.
    void sort(T* array, int32_t arrayLength, int32_t from, int32_t to) const {
        if (from < 0 || from > to || to > arrayLength) {
            throw KavrelError(ErrorIllegalArgument, "sort range outside the array");
        }
        // Runs of 6 by insertion sort: an element moves left while its neighbour is greater.
        for (int32_t runStart = from; runStart < to; runStart += RunLength) {
            int32_t runEnd = runStart + RunLength < to ? runStart + RunLength : to;
            for (int32_t i = runStart + 1; i < runEnd; ++i) {
                for (int32_t j = i; j > runStart && compare(array[j - 1], array[j]) > 0; --j) {
                    T moved = array[j];
                    array[j] = array[j - 1];
                    array[j - 1] = moved;
                }
            }
        }
        if (to - from <= RunLength) {
            return;
        }
        std::unique_ptr<T[]> scratch(new T[static_cast<size_t>(arrayLength)]);
        T* source = array;
        T* target = scratch.get();
        for (int64_t width = RunLength; width < to - from; width *= 2) {
            for (int64_t start = from; start < to; start += 2 * width) {
                int32_t middle = static_cast<int32_t>(start + width < to ? start + width : to);
                int32_t end = static_cast<int32_t>(start + 2 * width < to ? start + 2 * width : to);
                mergeRuns(source, target, static_cast<int32_t>(start), middle, end);
            }
            T* swapped = source;
            source = target;
            target = swapped;
        }
        if (source != array) {
            for (int32_t i = from; i < to; ++i) {
                array[i] = source[i];
            }
        }
    }

  private:
    static constexpr int32_t RunLength = 6;

    // Merges source[start, middle) and source[middle, end) into target[start, end).
    void mergeRuns(const T* source, T* target, int32_t start, int32_t middle, int32_t end) const {
        int32_t k = start;
        if (middle >= end || compare(source[middle - 1], source[middle]) <= 0) {
            // Already in order (or a lone run): copy unchanged.
            for (int32_t i = start; i < end; ++i) {
                target[k++] = source[i];
            }
            return;
        }
        if (compare(source[start], source[end - 1]) > 0) {
            // Every left element is greater than every right one.
            for (int32_t i = middle; i < end; ++i) {
                target[k++] = source[i];
            }
            for (int32_t i = start; i < middle; ++i) {
                target[k++] = source[i];
            }
            return;
        }
        int32_t i = start;
        int32_t j = middle;
        while (i < middle && j < end) {
            target[k++] = compare(source[i], source[j]) <= 0 ? source[i++] : source[j++];
        }
        while (i < middle) {
            target[k++] = source[i++];
        }
        while (j < end) {
            target[k++] = source[j++];
        }
    }
};

}  // namespace Arrays
}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_ARRAYS_H
