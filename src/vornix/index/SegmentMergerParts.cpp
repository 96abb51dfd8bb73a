// A merge on several threads: the terms cut into ranges merged at once and written in order,
// beside the stored fields, norms and term vectors.
//
// Each range's postings go to ".frq" and ".prx" files of its own in memory, laid out by
// PostingsWriter as the whole segment's would be; a term's postings and skip data are laid
// out relative to its own pointers, so a range appended to the segment's files keeps its
// bytes, and its dictionary entries take its start in those files added to their pointers.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/PostingsWriter.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosWriter.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// The name of a range's postings files in its own directory.
const char16_t* const PartName = u"_part";
// The index interval of a range's dictionary: the merged dictionary's index entries are
// found by reading at most this many entries from the range's index entry before them.
constexpr int32_t PartIndexInterval = 16;
// The work of merging one term, as postings bytes that take as long: the terms between two
// index terms weigh as much besides their postings.
constexpr int64_t TermWeight = 32;

// Thread starts left before the next one fails (SegmentMerger::failThreadStartsAfter);
// negative: none fails.
std::atomic<int32_t> startsBeforeFailing{-1};

// Joins its threads when it ends, however the scope is left.
struct ThreadGroup {
    std::vector<std::thread> threads;
    ~ThreadGroup() {
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    // Starts a thread running body; false when the system gives none, the work then being
    // left to the threads there are.
    template <typename Body>
    bool start(Body& body) {
        int32_t left = startsBeforeFailing.load();
        while (left > 0 && !startsBeforeFailing.compare_exchange_weak(left, left - 1)) {
        }
        if (left == 0) {
            return false;
        }
        try {
            threads.emplace_back(body);
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
};

}  // namespace

void SegmentMerger::failThreadStartsAfter(int32_t starts) {
    startsBeforeFailing = starts < 0 ? -1 : starts;
}

// The merged terms of one range in a directory of their own: the postings files and the
// dictionary, as a segment of those terms alone would hold them, with the merged segment's
// field table and a short index interval, so that the index entries of the merged
// dictionary that fall among them are found quickly.
struct SegmentMerger::TermPart {
    RefGuard<store::RAMDirectory> directory{new store::RAMDirectory()};
};

bool SegmentMerger::cutTerms(int32_t parts, std::vector<Term*>& bounds) {
    // Each index term of each input, with the postings bytes from it to the next one of
    // the same input: about the work of merging the terms between them.
    struct Sample {
        Term* term;
        int64_t weight;
    };
    std::vector<Sample> samples;
    struct Release {
        std::vector<Sample>& samples;
        ~Release() {
            for (Sample& sample : samples) {
                releaseRef(sample.term);
            }
        }
    } release{samples};
    int64_t total = 0;
    for (IndexReader* reader : readers) {
        auto* segmentReader = dynamic_cast<SegmentReader*>(reader);
        if (segmentReader == nullptr) {
            return false;
        }
        const size_t first = samples.size();
        int64_t last = 0;
        segmentReader->forEachIndexTerm(
            [&](const TCHAR* field, const TCHAR* text, int32_t length, const TermInfo& info) {
                const int64_t at = info.freqPointer + info.proxPointer +
                                   TermWeight * TermInfosWriter::DefaultIndexInterval *
                                       static_cast<int64_t>(samples.size() - first + 1);
                if (samples.size() > first) {
                    samples.back().weight = at - last;
                }
                total += at - last;
                last = at;
                samples.push_back(Sample{nullptr, 0});
                samples.back().term = new Term();
                samples.back().term->set(field, text, length, true);
            });
        // The postings after the last index term are not known here: about an average block.
        const int64_t count = static_cast<int64_t>(samples.size() - first);
        if (count > 0) {
            samples.back().weight = last / count;
            total += last / count;
        }
    }
    parts = static_cast<int32_t>(std::min<int64_t>(parts, total / smallestPart));
    if (parts < 2) {
        return false;
    }
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.term->compareTo(b.term) < 0; });
    const int64_t step = total / parts;
    // The postings before the first sample of each input precede every cut.
    int64_t before = total;
    for (const Sample& sample : samples) {
        before -= sample.weight;
    }
    int64_t nextCut = step;
    for (Sample& sample : samples) {
        if (before >= nextCut && (bounds.empty() || bounds.back()->compareTo(sample.term) < 0)) {
            bounds.push_back(sample.term);
            sample.term = nullptr;
            nextCut = (before / step + 1) * step;
        }
        before += sample.weight;
    }
    return !bounds.empty();
}

int32_t SegmentMerger::mergeInParts(const std::vector<Term*>& bounds) {
    const size_t partCount = bounds.size() + 1;
    // Parts merged but not yet written wait in `merged`; at most `window` parts are ahead
    // of the writing, so that their memory stays bounded.
    const size_t window = static_cast<size_t>(threads) * 2;
    std::vector<std::unique_ptr<TermPart>> merged(partCount);
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: the next part to merge, the next to write, whether a thread is
    // writing, and the first failure.
    size_t nextPart = 0;
    size_t nextToWrite = 0;
    bool writing = false;
    std::exception_ptr failure;

    auto fail = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) {
                failure = std::current_exception();
            }
            writing = false;
        }
        changed.notify_all();
    };
    // Merges parts until none is left; the thread that finishes the part whose turn has
    // come writes it and every merged one after it.
    auto work = [&] {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] {
                    return failure || nextPart >= partCount || nextPart < nextToWrite + window;
                });
                if (failure || nextPart >= partCount) {
                    return;
                }
                i = nextPart++;
            }
            std::unique_ptr<TermPart> part;
            try {
                part.reset(mergeTermPart(bounds, i));
            } catch (...) {
                fail();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                merged[i] = std::move(part);
                if (writing) {
                    continue;
                }
                writing = true;
            }
            for (;;) {
                std::unique_ptr<TermPart> next;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (failure || nextToWrite >= partCount || !merged[nextToWrite]) {
                        writing = false;
                        break;
                    }
                    next = std::move(merged[nextToWrite]);
                }
                try {
                    writeTermPart(*next);
                } catch (...) {
                    fail();
                    return;
                }
                next.reset();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++nextToWrite;
                }
                changed.notify_all();
            }
        }
    };

    int32_t count = 0;
    std::exception_ptr otherFailure;
    auto writeOthers = [&] {
        try {
            count = mergeStoredFields();
            mergeNorms();
            if (fieldInfos->hasTermVectors()) {
                mergeVectors();
            }
        } catch (...) {
            otherFailure = std::current_exception();
        }
    };
    {
        ThreadGroup group;
        const bool othersApart = group.start(writeOthers);
        writeTerms([&] {
            {
                // A thread that does not start leaves its share to the others, and at
                // least to this one.
                ThreadGroup helpers;
                for (int32_t t = 1; t < threads && helpers.start(work); ++t) {
                }
                work();
            }
            if (failure) {
                std::rethrow_exception(failure);
            }
        });
        if (!othersApart) {
            writeOthers();
        }
    }
    if (otherFailure) {
        std::rethrow_exception(otherFailure);
    }
    return count;
}

SegmentMerger::TermPart* SegmentMerger::mergeTermPart(const std::vector<Term*>& bounds, size_t i) {
    std::unique_ptr<TermPart> part(new TermPart());
    Term* low = i == 0 ? nullptr : bounds[i - 1];
    Term* high = i < bounds.size() ? bounds[i] : nullptr;
    // Closed on success only: a failed part is thrown away.
    RefGuard<PostingsWriter> postings(new PostingsWriter(part->directory.get(), PartName));
    RefGuard<TermInfosWriter> dictionary(
        new TermInfosWriter(part->directory.get(), PartName, fieldInfos, PartIndexInterval));
    mergeTermRange(low, high, postings.get(),
                   [&](Term* term, const TermInfo& info) { dictionary->add(term, &info); });
    dictionary->close();
    StreamCloser closer;
    postings->close(closer);
    closer.finish();
    return part.release();
}

void SegmentMerger::writeTermPart(TermPart& part) {
    int64_t frqStart = 0;
    int64_t prxStart = 0;
    postingsWriter->appendWritten(part.directory.get(), PartName, frqStart, prxStart);
    termInfosWriter->appendWritten(part.directory.get(), PartName, frqStart, prxStart);
}

}  // namespace index
}  // namespace vornix
