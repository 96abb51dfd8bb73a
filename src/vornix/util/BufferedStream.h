// Streams that fill a growing read buffer from a source: the base of file and decoding streams.
#ifndef VORNIX_UTIL_BUFFEREDSTREAM_H
#define VORNIX_UTIL_BUFFEREDSTREAM_H

#include <cstdint>
#include <cstring>

#include "vornix/util/StreamBase.h"

namespace jstreams {

// The items a buffered stream holds: `avail` unread items from `readPos` on, preceded by
// items already consumed that stay available for reset until compaction moves them away.
// The array only grows, and only by what a fill is short of.
template <class T>
class ReadBuffer {
  public:
    ReadBuffer() : start(nullptr), capacity(0), readPos(nullptr), avail(0) {}
    ~ReadBuffer() { delete[] start; }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    // Grows the array to `newCapacity` items, keeping content and positions.
    void setSize(int32_t newCapacity);
    // Makes room for `needed` items after the unread ones (compacting first, then growing
    // by the shortfall); returns the free room after them, at least `needed`.
    int32_t makeSpace(int32_t needed);
    // Points `begin` at up to `max` unread items (all when `max` <= 0) and consumes them.
    int32_t take(const T*& begin, int32_t max);
    // The first free slot after the unread items.
    T* fillPos() const { return readPos + avail; }
    // Consumed items still held before readPos.
    int32_t consumed() const { return static_cast<int32_t>(readPos - start); }

    T* start;
    int32_t capacity;
    T* readPos;
    int32_t avail;
};

template <class T>
void ReadBuffer<T>::setSize(int32_t newCapacity) {
    if (newCapacity <= capacity) {
        return;
    }
    T* grown = new T[static_cast<size_t>(newCapacity)];
    int32_t offset = consumed();
    if (start != nullptr) {
        std::memcpy(grown, start, static_cast<size_t>(offset + avail) * sizeof(T));
        delete[] start;
    }
    start = grown;
    readPos = grown + offset;
    capacity = newCapacity;
}

template <class T>
int32_t ReadBuffer<T>::makeSpace(int32_t needed) {
    int32_t space = capacity - consumed() - avail;
    if (space >= needed) {
        return space;
    }
    if (avail > 0) {
        if (readPos != start) {
            std::memmove(start, readPos, static_cast<size_t>(avail) * sizeof(T));
            readPos = start;
        }
    } else {
        readPos = start;
    }
    space = capacity - avail;
    if (space >= needed) {
        return space;
    }
    setSize(capacity + (needed - space));
    return needed;
}

template <class T>
int32_t ReadBuffer<T>::take(const T*& begin, int32_t max) {
    int32_t count = (max <= 0 || max > avail) ? avail : max;
    begin = readPos;
    readPos += count;
    avail -= count;
    return count;
}

// A stream that asks a source for items (fillBuffer) and keeps them in a ReadBuffer, so
// that a reset within the buffered window moves back without asking the source again.
template <class T>
class BufferedInputStream : public StreamBase<T> {
  public:
    BufferedInputStream() : sourceExhausted(false) {}

    int32_t read(const T*& start, int32_t min, int32_t max) override;
    int64_t skip(int64_t n) override;
    // Moves to `pos` when it lies in the buffered window (and returns to Ok); returns the
    // position, unchanged when `pos` was outside. -2 after a failure.
    int64_t reset(int64_t pos) override;

  protected:
    // Writes at most `space` new items at `dest`; returns their number, or -1 when the
    // source has no more. Reports failures through status and error, never by Eof.
    virtual int32_t fillBuffer(T* dest, int32_t space) = 0;

    ReadBuffer<T> buffer;
    bool sourceExhausted;

  private:
    // Fills the buffer until it holds n unread items or the source is exhausted.
    void fillTo(int32_t n);
};

template <class T>
void BufferedInputStream<T>::fillTo(int32_t n) {
    while (buffer.avail < n) {
        int32_t space = buffer.makeSpace(n - buffer.avail);
        int32_t got = fillBuffer(buffer.fillPos(), space);
        if (got < 0) {
            // -1: the source has no more; below that the source failed (status says so).
            sourceExhausted = got == -1;
            break;
        }
        buffer.avail += got;
    }
}

template <class T>
int32_t BufferedInputStream<T>::read(const T*& start, int32_t min, int32_t max) {
    if (this->status == Error) {
        return -2;
    }
    if (this->status == Eof) {
        return -1;
    }
    // Asking for at least one item when none is buffered keeps a read of (0, 0) from
    // handing out nothing forever.
    int32_t wanted = min > 0 ? min : (buffer.avail == 0 ? 1 : 0);
    if (!sourceExhausted && buffer.avail < wanted) {
        fillTo(wanted);
        if (this->status == Error) {
            return -2;
        }
    }
    int32_t count = buffer.take(start, max);
    this->position += count;
    if (this->size > 0 && this->position > this->size) {
        this->status = Error;
        this->error = "Stream is longer than specified.";
        return -2;
    }
    if (this->status == Ok && buffer.avail == 0 && sourceExhausted) {
        this->status = Eof;
        if (this->size == -1) {
            this->size = this->position;
        }
        if (count == 0) {
            return -1;
        }
    }
    return count;
}

template <class T>
int64_t BufferedInputStream<T>::skip(int64_t n) {
    int64_t skipped = 0;
    const T* begin;
    while (skipped < n) {
        int64_t left = n - skipped;
        int64_t step = (buffer.capacity > 0 && buffer.capacity < left) ? buffer.capacity : left;
        if (step > INT32_MAX) {
            step = INT32_MAX;
        }
        int32_t got = read(begin, 1, static_cast<int32_t>(step));
        if (got < 1) {
            break;
        }
        skipped += got;
    }
    return skipped;
}

template <class T>
int64_t BufferedInputStream<T>::reset(int64_t pos) {
    if (this->status == Error) {
        return -2;
    }
    int64_t earliest = this->position - buffer.consumed();
    int64_t latest = this->position + buffer.avail;
    if (pos >= earliest && pos <= latest) {
        int32_t delta = static_cast<int32_t>(pos - this->position);
        buffer.readPos += delta;
        buffer.avail -= delta;
        this->position = pos;
        this->status = Ok;
    }
    return this->position;
}

}  // namespace jstreams

#endif  // VORNIX_UTIL_BUFFEREDSTREAM_H
