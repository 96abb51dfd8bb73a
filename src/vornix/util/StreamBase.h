// The pull interface of every byte and character stream, and the stream over text in memory.
#ifndef VORNIX_UTIL_STREAMBASE_H
#define VORNIX_UTIL_STREAMBASE_H

#include <cstdint>
#include <cstring>
#include <string>

namespace jstreams {

// The state of a stream. A stream moves from Ok to Eof or Error and never back, except
// that a successful reset of a string or buffered stream returns it to Ok.
enum StreamStatus : int32_t { Ok = 0, Eof = 1, Error = 2 };

// A source of items (bytes as char, or TCHAR code units) handed out by pointer into the
// stream's own memory. Failures are not thrown: they set Error, keep a message in `error`
// and make the call return -2. One thread at a time; not reference counted.
template <class T>
class StreamBase {
  public:
    StreamBase() : size(-1), position(0), status(Ok) {}
    virtual ~StreamBase() = default;
    StreamBase(const StreamBase&) = delete;
    StreamBase& operator=(const StreamBase&) = delete;

    // Points `start` at the next items and returns how many there are: at least `min`
    // unless the end comes first, at most `max` (`max` <= 0: as many as are available).
    // Returns -1 at the end and -2 on failure. The items stay valid until the next call.
    virtual int32_t read(const T*& start, int32_t min, int32_t max) = 0;
    // Skips up to n items; returns the number skipped, or a read's failure result (< -1).
    virtual int64_t skip(int64_t n);
    // Moves back (or forward) to `pos` when the stream still holds it; returns the
    // position reached, which the caller compares with `pos`; -2 on failure.
    virtual int64_t reset(int64_t pos) = 0;
    // Reads ahead `limit` items and returns to the current position, so that a later
    // reset to any position within the next `limit` items succeeds. Returns reset's result.
    int64_t mark(int32_t limit);

    // Total number of items, or -1 while the stream cannot tell.
    int64_t getSize() const { return size; }
    // Number of items consumed so far.
    int64_t getPosition() const { return position; }
    StreamStatus getStatus() const { return status; }
    // The text of the last failure (empty when none).
    const char* getError() const { return error.c_str(); }

  protected:
    int64_t size;
    int64_t position;
    std::string error;
    StreamStatus status;
};

template <class T>
int64_t StreamBase<T>::skip(int64_t n) {
    int64_t skipped = 0;
    const T* begin;
    while (skipped < n) {
        int64_t left = n - skipped;
        int32_t step = left <= 1024 ? static_cast<int32_t>(left) : 1024;
        int32_t got = read(begin, 1, step);
        if (got < -1) {
            return got;
        }
        if (got <= 0) {
            break;
        }
        skipped += got;
    }
    return skipped;
}

template <class T>
int64_t StreamBase<T>::mark(int32_t limit) {
    int64_t markedAt = position;
    const T* begin;
    read(begin, limit, -1);
    return reset(markedAt);
}

// A stream over items in memory. With `copy` the items are copied into a terminated
// array the stream frees; without it the caller's items are used in place and must
// outlive the stream. A negative length means: up to the terminator (a zero item).
template <class T>
class StringReader : public StreamBase<T> {
  public:
    StringReader(const T* value, int32_t length = -1, bool copy = true);
    ~StringReader() override;
    // Reads `value` from its start instead, in place (as without `copy`).
    void setText(const T* value, int32_t length);

    int32_t read(const T*& start, int32_t min, int32_t max) override;
    int64_t skip(int64_t n) override;
    int64_t reset(int64_t pos) override;

  private:
    // `length`, or the units up to the terminator when it is negative.
    static int32_t lengthOf(const T* value, int32_t length) {
        if (length < 0) {
            length = 0;
            if (value != nullptr) {
                while (value[length] != 0) {
                    ++length;
                }
            }
        }
        return length;
    }

    const T* data;
    bool dataOwner;
};

template <class T>
StringReader<T>::StringReader(const T* value, int32_t length, bool copy)
    : data(value), dataOwner(false) {
    length = lengthOf(value, length);
    this->size = length;
    if (copy) {
        T* own = new T[static_cast<size_t>(length) + 1];
        if (length > 0) {
            std::memcpy(own, value, static_cast<size_t>(length) * sizeof(T));
        }
        own[length] = 0;
        data = own;
        dataOwner = true;
    }
}

template <class T>
StringReader<T>::~StringReader() {
    if (dataOwner) {
        delete[] data;
    }
}

template <class T>
void StringReader<T>::setText(const T* value, int32_t length) {
    if (dataOwner) {
        delete[] data;
        dataOwner = false;
    }
    data = value;
    this->size = lengthOf(value, length);
    this->position = 0;
    this->status = jstreams::Ok;
}

template <class T>
int32_t StringReader<T>::read(const T*& start, int32_t /*min*/, int32_t max) {
    int64_t left = this->size - this->position;
    if (left <= 0) {
        this->status = Eof;
        return -1;
    }
    int32_t count = (max <= 0 || max > left) ? static_cast<int32_t>(left) : max;
    start = data + this->position;
    this->position += count;
    if (this->position == this->size) {
        this->status = Eof;
    }
    return count;
}

template <class T>
int64_t StringReader<T>::skip(int64_t n) {
    // A count of 0 would otherwise read "as many as available".
    if (n <= 0) {
        return 0;
    }
    const T* begin;
    int32_t count = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    return read(begin, count, count);
}

template <class T>
int64_t StringReader<T>::reset(int64_t pos) {
    if (pos < 0) {
        this->position = 0;
        this->status = Ok;
    } else if (pos >= this->size) {
        this->position = this->size;
        this->status = Eof;
    } else {
        this->position = pos;
        this->status = Ok;
    }
    return this->position;
}

}  // namespace jstreams

#endif  // VORNIX_UTIL_STREAMBASE_H
