// A window of fixed or open length onto another stream.
#ifndef VORNIX_UTIL_SUBINPUTSTREAM_H
#define VORNIX_UTIL_SUBINPUTSTREAM_H

#include <cassert>
#include <cstdint>
#include <cstdio>

#include "vornix/util/StreamBase.h"

namespace jstreams {

// Reads `length` items of `input` from its current position on (-1: up to its end). The
// input is not owned and must outlive the window. Positions are relative to the window.
template <class T>
class SubInputStream : public StreamBase<T> {
  public:
    // Requires: length >= -1.
    explicit SubInputStream(StreamBase<T>* input_, int64_t length = -1);

    // With a known length, a read that cannot get `min` items fails with
    // "Premature end of stream\n"; a failure of the input is copied.
    int32_t read(const T*& start, int32_t min, int32_t max) override;
    int64_t skip(int64_t n) override;
    int64_t reset(int64_t pos) override;

  private:
    StreamBase<T>* input;
    int64_t offset;
};

template <class T>
SubInputStream<T>::SubInputStream(StreamBase<T>* input_, int64_t length)
    : input(input_), offset(input_->getPosition()) {
    assert(length >= -1);
    this->size = length;
}

template <class T>
int32_t SubInputStream<T>::read(const T*& start, int32_t min, int32_t max) {
    if (this->size != -1) {
        int64_t left = this->size - this->position;
        if (left <= 0) {
            this->status = Eof;
            return -1;
        }
        if (max <= 0 || max > left) {
            max = static_cast<int32_t>(left);
        }
        if (min > max) {
            min = max;
        }
    }
    int32_t got = input->read(start, min, max);
    if (got < -1) {
        this->status = Error;
        this->error = input->getError();
        std::fputs("substream too short.\n", stderr);
        return got;
    }
    if (got < min) {
        if (this->size != -1) {
            this->status = Error;
            this->error = "Premature end of stream\n";
            return -2;
        }
        this->status = Eof;
        if (got > 0) {
            this->position += got;
        }
        this->size = this->position;
        return got;
    }
    if (got > 0) {
        this->position += got;
    }
    if (this->size != -1 && this->position == this->size) {
        this->status = Eof;
    }
    return got;
}

template <class T>
int64_t SubInputStream<T>::skip(int64_t n) {
    if (this->size != -1) {
        int64_t left = this->size - this->position;
        if (left <= 0) {
            this->status = Eof;
            return -1;
        }
        if (n > left) {
            n = left;
        }
    }
    int64_t skipped = input->skip(n);
    if (input->getStatus() == Error) {
        this->status = Error;
        this->error = input->getError();
        return skipped;
    }
    if (skipped > 0) {
        this->position += skipped;
    }
    if (this->size != -1 && this->position == this->size) {
        this->status = Eof;
    }
    return skipped;
}

template <class T>
int64_t SubInputStream<T>::reset(int64_t pos) {
    int64_t reached = input->reset(offset + pos);
    if (reached >= offset) {
        this->position = reached - offset;
        this->status = input->getStatus();
    } else {
        this->status = Error;
        this->error = input->getError();
        std::fputs("###########\n", stdout);
    }
    return this->position;
}

}  // namespace jstreams

#endif  // VORNIX_UTIL_SUBINPUTSTREAM_H
