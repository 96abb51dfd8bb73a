// Small fixtures for index tests: documents with an id and a body, catalogue snapshots,
// checks of an index's live documents and postings against a plain model, and test
// directories that refuse deletions or watch commits.
#ifndef VORNIX_TESTS_SUPPORT_INDEXFIXTURES_H
#define VORNIX_TESTS_SUPPORT_INDEXFIXTURES_H

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/TestText.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/RAMDirectory.h"

namespace vornix {
namespace testsupport {

struct ReleaseDeleter {
    void operator()(vornix::debug::VornixBase* object) const {
        vornix::debug::VornixBase* p = object;
        vornix::releaseRef(p);
    }
};
template <typename T>
using Owned = std::unique_ptr<T, ReleaseDeleter>;

inline Owned<index::Term> idTerm(int32_t id) {
    return Owned<index::Term>(new index::Term(u"id", number(id).c_str()));
}

// A document with a stored untokenized "id" and a stored tokenized "body".
inline vornix::document::Document* makeDoc(int32_t id, const std::u16string& body) {
    using vornix::document::Field;
    auto* doc = new vornix::document::Document();
    doc->add(new Field(u"id", number(id).c_str(), Field::StoreYes | Field::IndexUntokenized));
    doc->add(new Field(u"body", body.c_str(), Field::StoreYes | Field::IndexTokenized));
    return doc;
}

inline void addDoc(index::IndexWriter* writer, int32_t id, const std::u16string& body) {
    Owned<vornix::document::Document> doc(makeDoc(id, body));
    writer->addDocument(doc.get());
}

// The catalogue as committed in a directory.
struct Catalogue {
    typedef std::vector<int32_t> Counts;
    int32_t counter = 0;
    std::vector<std::pair<std::u16string, int32_t>> entries;

    Counts counts() const {
        Counts result;
        for (const auto& entry : entries) {
            result.push_back(entry.second);
        }
        return result;
    }
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> result;
        for (const auto& entry : entries) {
            result.push_back(entry.first);
        }
        return result;
    }
};

inline Catalogue readCatalogue(vornix::store::Directory* directory) {
    Catalogue catalogue;
    index::SegmentInfos infos(true);
    infos.read(directory);
    catalogue.counter = infos.counter;
    for (int32_t i = 0; i < infos.size(); ++i) {
        catalogue.entries.emplace_back(infos.info(i)->name, infos.info(i)->docCount);
    }
    return catalogue;
}

// The ids of the live documents in index order.
inline std::vector<int32_t> liveIds(vornix::store::Directory* directory) {
    std::vector<int32_t> ids;
    Owned<index::IndexReader> reader(index::IndexReader::open(directory));
    for (int32_t n = 0; n < reader->maxDoc(); ++n) {
        if (reader->isDeleted(n)) {
            continue;
        }
        Owned<vornix::document::Document> doc(reader->document(n));
        const TCHAR* id = doc != nullptr ? doc->get(u"id") : nullptr;
        ids.push_back(id != nullptr ? std::stoi(narrow(id)) : -1);
    }
    reader->close();
    return ids;
}

inline void expectIdList(vornix::store::Directory* directory, const std::vector<int32_t>& ids) {
    EXPECT_EQ(liveIds(directory), ids);
}

inline void expectIds(vornix::store::Directory* directory, int32_t from, int32_t count) {
    std::vector<int32_t> ids;
    for (int32_t i = from; i < from + count; ++i) {
        ids.push_back(i);
    }
    expectIdList(directory, ids);
}

inline std::u16string randomBody(std::mt19937& random) {
    static const char16_t* const words[] = {u"alpha", u"beta", u"gamma", u"delta",
                                            u"eps",   u"zeta", u"eta",   u"theta"};
    std::u16string body;
    const uint32_t length = random() % 7;
    for (uint32_t i = 0; i < length; ++i) {
        if (!body.empty()) {
            body += u' ';
        }
        body += words[random() % 8];
    }
    return body;
}

// The live documents of an index in order, with a brute-force view of their postings.
class Model {
  public:
    void add(int32_t id, const std::u16string& body) { docs.emplace_back(id, body); }

    // Whether a live document had that id.
    bool remove(int32_t id) {
        for (auto it = docs.begin(); it != docs.end(); ++it) {
            if (it->first == id) {
                docs.erase(it);
                return true;
            }
        }
        return false;
    }

    // Compares stored fields, then the postings of every term, with the index.
    void check(vornix::store::Directory* directory) const {
        Owned<index::IndexReader> reader(index::IndexReader::open(directory));
        ASSERT_EQ(reader->numDocs(), static_cast<int32_t>(docs.size()));
        // Document number in the index of each live model document.
        std::vector<int32_t> numbers;
        for (int32_t n = 0; n < reader->maxDoc(); ++n) {
            if (reader->isDeleted(n)) {
                continue;
            }
            const size_t i = numbers.size();
            ASSERT_LT(i, docs.size());
            Owned<vornix::document::Document> doc(reader->document(n));
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(std::u16string(doc->get(u"id")), number(docs[i].first));
            const TCHAR* body = doc->get(u"body");
            EXPECT_EQ(body != nullptr ? std::u16string(body) : std::u16string(), docs[i].second);
            numbers.push_back(n);
        }
        ASSERT_EQ(numbers.size(), docs.size());

        // term -> doc number -> positions
        std::map<std::pair<std::u16string, std::u16string>, std::map<int32_t, std::vector<int32_t>>>
            expected;
        for (size_t i = 0; i < docs.size(); ++i) {
            expected[{u"id", number(docs[i].first)}][numbers[i]].push_back(0);
            int32_t position = 0;
            size_t start = 0;
            const std::u16string& body = docs[i].second;
            while (start < body.size()) {
                size_t end = body.find(u' ', start);
                if (end == std::u16string::npos) {
                    end = body.size();
                }
                expected[{u"body", body.substr(start, end - start)}][numbers[i]].push_back(
                    position++);
                start = end + 1;
            }
        }
        for (const auto& entry : expected) {
            SCOPED_TRACE(narrow(entry.first.first) + ":" + narrow(entry.first.second));
            Owned<index::Term> term(
                new index::Term(entry.first.first.c_str(), entry.first.second.c_str()));
            Owned<index::TermPositions> positions(reader->termPositions(term.get()));
            std::map<int32_t, std::vector<int32_t>> actual;
            while (positions->next()) {
                std::vector<int32_t>& list = actual[positions->doc()];
                for (int32_t k = 0; k < positions->freq(); ++k) {
                    list.push_back(positions->nextPosition());
                }
            }
            positions->close();
            EXPECT_EQ(actual, entry.second);
        }
        // No term of the index yields a live document the model does not expect.
        Owned<index::TermEnum> terms(reader->terms());
        while (terms->next()) {
            index::Term* term = terms->term(false);
            Owned<index::TermDocs> termDocs(reader->termDocs(term));
            if (termDocs->next()) {
                EXPECT_TRUE(expected.count({term->field(), term->text()}) == 1)
                    << narrow(term->field()) << ":" << narrow(term->text());
            }
            termDocs->close();
        }
        terms->close();
        reader->close();
    }

  private:
    std::vector<std::pair<int32_t, std::u16string>> docs;
};

// A RAM directory that refuses to delete segment files while `refuse` is set, as a file
// system does for files a reader keeps open.
class StubbornDirectory : public vornix::store::RAMDirectory {
  public:
    bool doDeleteFile(const std::u16string& name) override {
        if (refuse && !name.empty() && name[0] == u'_') {
            return false;
        }
        return RAMDirectory::doDeleteFile(name);
    }
    bool refuse = false;
};

// A RAM directory that checks, at every commit of "segments", that each listed segment
// lives in this directory.
class CommitCheckingDirectory : public vornix::store::RAMDirectory {
  public:
    void renameFile(const std::u16string& from, const std::u16string& to) override {
        RAMDirectory::renameFile(from, to);
        if (to != u"segments") {
            return;
        }
        ++commits;
        index::SegmentInfos infos(true);
        infos.read(this);
        for (int32_t i = 0; i < infos.size(); ++i) {
            const std::u16string& name = infos.info(i)->name;
            if (!fileExists(name + u".fnm") && !fileExists(name + u".cfs")) {
                ++foreignCommits;
                break;
            }
        }
    }
    int32_t commits = 0;
    int32_t foreignCommits = 0;
};

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_INDEXFIXTURES_H
