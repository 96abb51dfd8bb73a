// Builds small indexes for reader tests.
#include "support/IndexBuilder.h"

#include <memory>
#include <stdexcept>

#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/DocumentWriter.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/store/Directory.h"

namespace vornix {
namespace testsupport {

using document::Document;
using document::Field;
using index::SegmentInfo;
using index::SegmentInfos;

namespace {

void deleteFiles(store::Directory* directory, const std::vector<std::u16string>& names) {
    for (const std::u16string& name : names) {
        directory->deleteFile(name, true);
    }
}

}  // namespace

// Inverts each document into a one-document segment, then merges each run under a fresh number.
// With sizes {2, 1} and no compound files, documents 0 and 1 take numbers 0 and 1, their merge
// takes 2, document 2 takes 3, and infos lists segments 2 and 3 with the counter at 4.
void buildIndex(store::Directory* directory, const std::vector<DocPlan>& docs,
                const std::vector<int32_t>& segmentSizes, bool compound) {
    analysis::WhitespaceAnalyzer analyzer;
    index::DocumentWriter writer(directory, &analyzer, nullptr, 10000, 128);
    SegmentInfos infos;
    int32_t counter = 0;
    size_t next = 0;
    for (int32_t size : segmentSizes) {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < size; ++i) {
            if (next >= docs.size()) {
                throw std::logic_error("segment sizes exceed the documents");
            }
            Document doc;
            for (const FieldPlan& plan : docs[next]) {
                doc.add(new Field(plan.name.c_str(), plan.value.c_str(), plan.config));
            }
            ++next;
            const std::u16string name = SegmentInfos::segmentName(counter++);
            writer.addDocument(name, &doc);
            names.push_back(name);
        }
        // A compound segment goes through the merger even for one document, since the merger is
        // what packs the files.
        if (size == 1 && !compound) {
            infos.add(new SegmentInfo(names[0], 1, directory));
            continue;
        }
        const std::u16string merged = SegmentInfos::segmentName(counter++);
        index::SegmentMerger* merger = new index::SegmentMerger(directory, merged, 128, compound);
        std::vector<std::u16string> oldFiles;
        for (const std::u16string& name : names) {
            SegmentInfo info(name, 1, directory);
            auto* reader = new index::SegmentReader(&info);
            // The names are collected while the reader is at hand, because the deletion comes only
            // after the merger has closed it.
            const std::vector<std::u16string> files = reader->files();
            oldFiles.insert(oldFiles.end(), files.begin(), files.end());
            merger->add(reader);
        }
        const int32_t count = merger->merge();
        merger->closeReaders();
        if (compound) {
            std::vector<std::u16string> packed;
            merger->createCompoundFile(merged + u".cfs", packed);
            deleteFiles(directory, packed);
        }
        releaseRef(merger);
        // Only now are the one-document segments unneeded: the merge has read them and its readers
        // are closed.
        deleteFiles(directory, oldFiles);
        infos.add(new SegmentInfo(merged, count, directory));
    }
    // Checked before infos.write, so a mismatch leaves no new catalogue behind.
    if (next != docs.size()) {
        throw std::logic_error("segment sizes do not cover the documents");
    }
    // Stored so that a writer opening this index continues with unused segment numbers.
    infos.counter = counter;
    infos.write(directory);
}

// Works from the plans alone, without the index classes' inversion, so it can serve as an
// independent expectation.
PostingsModel postingsOf(const std::vector<DocPlan>& docs) {
    PostingsModel model;
    for (size_t d = 0; d < docs.size(); ++d) {
        std::map<std::u16string, int32_t> nextPosition;
        for (const FieldPlan& plan : docs[d]) {
            // A field with neither index bit yields no postings and takes no positions.
            if ((plan.config & Field::IndexTokenized) == 0 &&
                (plan.config & Field::IndexUntokenized) == 0) {
                continue;
            }
            std::vector<std::u16string> tokens;
            // The untokenized bit wins if both are set, and the whole value, spaces included, is
            // one token.
            if ((plan.config & Field::IndexUntokenized) != 0) {
                tokens.push_back(plan.value);
            } else {
                std::u16string token;
                // The added space closes the last token, and empty tokens are dropped, so "a  b"
                // gives "a" and "b". Only u' ' separates; a tab would stay inside its token.
                for (char16_t c : plan.value + u" ") {
                    if (c == u' ') {
                        if (!token.empty()) {
                            tokens.push_back(token);
                        }
                        token.clear();
                    } else {
                        token.push_back(c);
                    }
                }
            }
            // Positions run on when a document repeats a field name: "a b" followed by "a" puts a
            // at 0 and 2, and b at 1.
            int32_t& position = nextPosition[plan.name];
            for (const std::u16string& token : tokens) {
                std::vector<Posting>& list = model[{plan.name, token}];
                // Documents are visited in increasing order, so looking at the last posting is
                // enough to find this document's entry.
                if (list.empty() || list.back().doc != static_cast<int32_t>(d)) {
                    list.push_back({static_cast<int32_t>(d), {}});
                }
                list.back().positions.push_back(position++);
            }
        }
    }
    return model;
}

}  // namespace testsupport
}  // namespace vornix
