// The Python module vornix: indexes, documents, queries and searches over the handle layer.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vornix/core.h"
#include "vornix/vornix.h"

namespace py = pybind11;

namespace {

// Set at import: the module's KavrelError class (number, message).
PyObject* kavrelErrorType = nullptr;

// The way in for text: pybind11 delivers Python strings as UTF-8, and paths, field names, terms
// and query texts are converted here before the handle layer sees them.
HxString text(const std::string& utf8) {
    return hxFromUtf8(utf8);
}

// The way back out, for whatever Python is to read: stored values, field names, snippets and error
// messages.
std::string utf8(const HxString& value) {
    return hxToUtf8(value);
}

// Raised for an operation on a closed index, writer or searcher.
[[noreturn]] void throwClosed(const char* what) {
    // A plain C++ exception, so it may be thrown while the interpreter lock is released. Unwinding
    // takes the lock back before pybind11 turns it into a Python ValueError.
    throw py::value_error(std::string("operation on a closed ") + what);
}

// The match is exact and case matters: "Standard" is refused with a ValueError. Index and query
// must name the same analyzer if their terms are to agree.
HxAnalyzer analyzerNamed(const std::string& name) {
    if (name == "standard") {
        return HxStandardAnalyzer();
    }
    if (name == "simple") {
        return HxSimpleAnalyzer();
    }
    if (name == "whitespace") {
        return HxWhitespaceAnalyzer();
    }
    if (name == "stop") {
        return HxStopAnalyzer();
    }
    if (name == "keyword") {
        return HxKeywordAnalyzer();
    }
    throw py::value_error("unknown analyzer '" + name +
                          "' (standard, simple, whitespace, stop or keyword)");
}

// ---- Documents --------------------------------------------------------------------------

// How one field is stored and indexed.
struct FieldOptions {
    // These defaults are what a plain str gets when the writer has no options for its field name.
    bool stored = true;
    bool indexed = true;
    bool tokenized = true;
    // Kept as the text Python gave, since Field.term_vectors hands it back; configs() checks the
    // spelling and turns it into bits.
    std::string termVectors = "no";
    double boost = 1.0;

    // Joins one storing choice, one indexing choice and the term vector choice into a single
    // value. The defaults give StoreYes, IndexTokenized and TermVectorNo. With indexed false,
    // tokenized has no effect.
    int32_t configs() const {
        int32_t bits = stored ? HxField::StoreYes : HxField::StoreNo;
        if (!indexed) {
            bits |= HxField::IndexNo;
        } else {
            bits |= tokenized ? HxField::IndexTokenized : HxField::IndexUntokenized;
        }
        if (termVectors == "no") {
            bits |= HxField::TermVectorNo;
        } else if (termVectors == "yes") {
            bits |= HxField::TermVectorYes;
        } else if (termVectors == "positions") {
            bits |= HxField::TermVectorWithPositions;
        } else if (termVectors == "offsets") {
            bits |= HxField::TermVectorWithOffsets;
        } else if (termVectors == "positions_offsets") {
            bits |= HxField::TermVectorWithPositions | HxField::TermVectorWithOffsets;
        } else {
            // Any other spelling ends here, "Yes" and the empty string included.
            throw py::value_error(
                "term_vectors must be 'no', 'yes', 'positions', 'offsets' or "
                "'positions_offsets', not '" +
                termVectors + "'");
        }
        return bits;
    }
};

// Both Field and FieldOptions are built through here, so options that come from Python have passed
// these checks before a document uses them.
FieldOptions makeOptions(bool stored, bool indexed, bool tokenized, bool keyword,
                         const std::string& termVectors, double boost) {
    FieldOptions options;
    options.stored = stored;
    // keyword overrides the two flags beside it: indexed=False, tokenized=True, keyword=True
    // becomes indexed and not tokenized, which makes the whole value one term.
    options.indexed = indexed || keyword;
    options.tokenized = tokenized && !keyword;
    options.termVectors = termVectors;
    options.boost = boost;
    // Tested after keyword has been applied, so stored=False, indexed=False, keyword=True is
    // accepted.
    if (!options.stored && !options.indexed) {
        throw py::value_error("a field must be stored, indexed or both");
    }
    // The bits are dropped; the call is made so that a wrong spelling fails where the options are
    // written, not later when a document is added.
    options.configs();  // checks term_vectors
    return options;
}

// A value of a document with options of its own.
struct FieldValue {
    // Each value becomes an HxField of its own with the same options. An empty list is accepted
    // and adds no field.
    std::vector<std::string> values;
    FieldOptions options;
};

// Accepts str, or a list or tuple of str, and converts nothing else: numbers and None raise a
// TypeError. The name is used in the messages alone. Needs the interpreter lock, since it inspects
// Python objects.
std::vector<std::string> valuesOf(const py::handle& value, const std::string& name) {
    if (py::isinstance<py::str>(value)) {
        return {value.cast<std::string>()};
    }
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        std::vector<std::string> values;
        for (const py::handle& item : value) {
            if (!py::isinstance<py::str>(item)) {
                throw py::type_error("field '" + name + "': values must be str");
            }
            values.push_back(item.cast<std::string>());
        }
        return values;
    }
    // Names the Python type that was passed, so a value of 5 ends the message with "not int".
    throw py::type_error("field '" + name +
                         "': a value is a str, a list of str or a vornix.Field, not " +
                         std::string(py::str(value.get_type().attr("__name__"))));
}

// The document of a dict: name -> str, list of str or Field. Plain values take the
// writer's options for their name, or stored and tokenized. Needs the interpreter lock.
HxDocument documentOf(const py::handle& object,
                      const std::map<std::string, FieldOptions>& fieldOptions) {
    if (!py::isinstance<py::dict>(object)) {
        throw py::type_error("a document is a dict of field names to values");
    }
    // Held by unique_ptr until the whole dict has been read, so that a bad value in a later item
    // frees the fields already made.
    std::vector<std::unique_ptr<HxField>> fields;
    for (const auto& item : object.cast<py::dict>()) {
        if (!py::isinstance<py::str>(item.first)) {
            throw py::type_error("field names must be str");
        }
        std::string name = item.first.cast<std::string>();
        // Stays at the defaults unless the value is a Field or the writer has options for the
        // name.
        FieldOptions options;
        std::vector<std::string> values;
        // A Field brings all of its options with it. They replace the writer's options for that
        // name and are not merged with them.
        if (py::isinstance<FieldValue>(item.second)) {
            const FieldValue& field = item.second.cast<const FieldValue&>();
            options = field.options;
            values = field.values;
        } else {
            auto known = fieldOptions.find(name);
            if (known != fieldOptions.end()) {
                options = known->second;
            }
            values = valuesOf(item.second, name);
        }
        HxString fieldName = text(name);
        // Worked out once per name, as all values of one name share the same options.
        int32_t configs = options.configs();
        for (const std::string& value : values) {
            auto field = std::make_unique<HxField>(fieldName, text(value), configs);
            if (options.boost != 1.0) {
                field->setBoost(options.boost);
            }
            fields.push_back(std::move(field));
        }
    }
    // The document puts each added field first: adding in reverse keeps the dict's order,
    // which is the order the fields are stored and read back in.
    HxDocument doc;
    // For {"a": ["x", "y"], "b": "z"} the vector holds a:x, a:y, b:z and the calls add b:z, a:y,
    // a:x. release() gives up the pointer, so from then on the field belongs to the document.
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        doc.add(field->release());
    }
    return doc;
}

// Stored fields: name -> str, or a list of str for a field stored several times.
using StoredFields = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Builds plain C++ data and touches no Python object, so search() and document() can call it with
// the interpreter lock released; dictOf makes the Python form later.
StoredFields storedFieldsOf(const HxDocument& doc) {
    StoredFields fields;
    vornix::document::Document* core = doc.coreDocument();
    if (core == nullptr) {
        return fields;
    }
    // The field list holds the values in the order they were added.
    for (auto* entry = core->fieldList(); entry != nullptr; entry = entry->next) {
        const TCHAR* value = entry->field->stringValue();
        // A field without a string value has nothing to show as text and is left out.
        if (value == nullptr) {
            continue;
        }
        std::string name = utf8(fromTcharArray(entry->field->name()));
        // A linear search keeps the names in the order they first appear, which a map would lose.
        // The entries a:x, b:z, a:y become a:[x, y], b:[z].
        auto known = std::find_if(fields.begin(), fields.end(),
                                  [&](const auto& field) { return field.first == name; });
        if (known == fields.end()) {
            fields.emplace_back(name, std::vector<std::string>());
            // emplace_back may move the vector's storage, which makes the old iterator invalid, so
            // it is taken again from the new end.
            known = fields.end() - 1;
        }
        known->second.push_back(utf8(fromTcharArray(value)));
    }
    return fields;
}

// Needs the interpreter lock. The shape depends on the number of values: a field written as a list
// of one str is read back as a plain str.
py::dict dictOf(const StoredFields& fields) {
    py::dict result;
    for (const auto& [name, values] : fields) {
        if (values.size() == 1) {
            result[py::str(name)] = py::str(values[0]);
        } else {
            result[py::str(name)] = py::cast(values);
        }
    }
    return result;
}

// ---- Queries and filters ------------------------------------------------------------------

// A handle around a core query the module builds itself.
class CoreQuery : public HxQuery {
  public:
    // Used by fuzzyQuery and rangeQuery, which create the core object themselves and need a handle
    // to carry it.
    explicit CoreQuery(vornix::search::Query* core) : HxQuery(core) {}
};

// A query as Python holds it: the handle and the sub-queries it borrows.
struct Query {
    // Copies of a Query share this handle, so a boost set through one of them shows in all,
    // including a BooleanQuery that took it as a clause.
    std::shared_ptr<HxQuery> handle;
    // Filled by booleanQuery, whose handle receives its clauses as raw pointers. These shared
    // pointers keep the clauses alive after Python has dropped its own objects.
    std::vector<std::shared_ptr<HxQuery>> parts;
};

Query termQuery(const std::string& field, const std::string& value) {
    return {std::make_shared<HxTermQuery>(HxTerm(text(field), text(value))), {}};
}

// The words become terms of one field in the order given. They are not analysed, so each must be
// spelled as it stands in the index.
Query phraseQuery(const std::string& field, const std::vector<std::string>& words, int32_t slop) {
    auto query = std::make_shared<HxPhraseQuery>();
    for (const std::string& word : words) {
        query->addTerm(HxTerm(text(field), text(word)));
    }
    query->setSlop(slop);
    return {query, {}};
}

Query prefixQuery(const std::string& field, const std::string& prefix) {
    return {std::make_shared<HxPrefixQuery>(HxTerm(text(field), text(prefix))), {}};
}

// The term starts with one reference, held by this function. The query takes a reference of its
// own, so the one held here is dropped whether the constructor succeeds or throws.
Query fuzzyQuery(const std::string& field, const std::string& value, double minSimilarity,
                 int32_t prefixLength) {
    HxString fieldText = text(field);
    HxString valueText = text(value);
    auto* term = new vornix::index::Term(fieldText.c_str(), valueText.c_str());
    vornix::search::FuzzyQuery* core = nullptr;
    try {
        core = new vornix::search::FuzzyQuery(term, minSimilarity, prefixLength);
    } catch (...) {
        // Without this the term would leak when the constructor throws; the error then goes on to
        // the caller.
        vornix::releaseRef(term);
        throw;
    }
    vornix::releaseRef(term);
    return {std::make_shared<CoreQuery>(core), {}};
}

// Builds its terms by hand and gives up its references in the same way as fuzzyQuery.
Query rangeQuery(const std::string& field, const std::optional<std::string>& lower,
                 const std::optional<std::string>& upper, bool inclusive) {
    // Tests whether a bound was given, not whether it is empty: lower="" counts as a bound, None
    // does not.
    if (!lower && !upper) {
        throw py::value_error("a range needs a lower or an upper bound");
    }
    HxString fieldText = text(field);
    // A missing bound becomes a null term, which leaves that end of the range open.
    auto boundOf = [&](const std::optional<std::string>& bound) -> vornix::index::Term* {
        if (!bound) {
            return nullptr;
        }
        HxString boundText = text(*bound);
        return new vornix::index::Term(fieldText.c_str(), boundText.c_str());
    };
    vornix::index::Term* lowerTerm = boundOf(lower);
    vornix::index::Term* upperTerm = boundOf(upper);
    vornix::search::RangeQuery* core = nullptr;
    try {
        core = new vornix::search::RangeQuery(lowerTerm, upperTerm, inclusive);
    } catch (...) {
        vornix::releaseRef(lowerTerm);
        vornix::releaseRef(upperTerm);
        throw;
    }
    // The query holds references of its own.
    vornix::releaseRef(lowerTerm);
    vornix::releaseRef(upperTerm);
    return {std::make_shared<CoreQuery>(core), {}};
}

// The clauses go into the core query as must, then should, then must_not. Each is passed as a raw
// pointer, so every clause added must also be recorded in parts.
Query booleanQuery(const std::vector<Query>& must, const std::vector<Query>& should,
                   const std::vector<Query>& mustNot) {
    auto query = std::make_shared<HxBooleanQuery>();
    Query result{query, {}};
    auto add = [&](const std::vector<Query>& clauses, bool required, bool prohibited) {
        for (const Query& clause : clauses) {
            query->add(clause.handle.get(), required, prohibited);
            result.parts.push_back(clause.handle);
            // Takes over the clause's own parts as well. If A holds t1 and t2, a query made of A
            // alone records A, t1 and t2, so nesting of any depth stays alive.
            result.parts.insert(result.parts.end(), clause.parts.begin(), clause.parts.end());
        }
    };
    // The flags are (required, prohibited): a must clause is (true, false), a should clause
    // (false, false) and a must_not clause (false, true).
    add(must, true, false);
    add(should, false, false);
    add(mustNot, false, true);
    return result;
}

// One field uses the plain parser, several use the multi-field one. The handle of the result may
// be null, and the callers treat that differently: search() returns an empty page,
// parseQueryOrRefuse raises.
Query parseQuery(const std::string& query, const std::vector<std::string>& fields,
                 const std::string& analyzerName) {
    // A search without `fields` on an index that has no indexed field also ends here, since its
    // list of default fields is empty.
    if (fields.empty()) {
        throw py::value_error("a query text needs at least one default field");
    }
    HxAnalyzer analyzer = analyzerNamed(analyzerName);
    HxQuery* parsed = nullptr;
    if (fields.size() == 1) {
        parsed = HxQueryParser::parse(text(query), text(fields[0]), analyzer);
    } else {
        HxStringList names;
        for (const std::string& field : fields) {
            names.push_back(text(field));
        }
        parsed = HxMultiFieldQueryParser::parse(text(query), names, analyzer);
    }
    // Null when the text holds no searchable word (only stop words, say).
    return {std::shared_ptr<HxQuery>(parsed), {}};
}

// The form behind vornix.parse. A Query given to Python must have a handle, because boost, __str__
// and __repr__ use it without a test.
Query parseQueryOrRefuse(const std::string& query, const std::vector<std::string>& fields,
                         const std::string& analyzerName) {
    Query parsed = parseQuery(query, fields, analyzerName);
    if (!parsed.handle) {
        throw py::value_error("the query text holds no searchable word");
    }
    return parsed;
}

// A filter: documents a search may return.
struct Filter {
    std::shared_ptr<HxFilter> handle;
    // Keeps the wrapped query's handle alive as long as the filter; null for a range filter, which
    // wraps none.
    std::shared_ptr<HxQuery> query;
};

Filter queryFilter(const Query& query) {
    auto* core = new vornix::search::QueryFilter(query.handle->coreQuery());
    return {std::make_shared<HxFilter>(HxFilter::fromCore(core, true)), query.handle};
}

// An absent bound is passed as a null pointer, not as empty text, and its include flag is forced
// to false: lower=None with include_lower=True gives false. The texts are locals so that their
// pointers stay valid during the constructor call.
Filter rangeFilter(const std::string& field, const std::optional<std::string>& lower,
                   const std::optional<std::string>& upper, bool includeLower, bool includeUpper) {
    HxString fieldText = text(field);
    HxString lowerText = lower ? text(*lower) : HxString();
    HxString upperText = upper ? text(*upper) : HxString();
    auto* core = new vornix::search::RangeFilter(
        fieldText.c_str(), lower ? lowerText.c_str() : nullptr, upper ? upperText.c_str() : nullptr,
        lower && includeLower, upper && includeUpper);
    return {std::make_shared<HxFilter>(HxFilter::fromCore(core, true)), nullptr};
}

// The query and filter classes Python sees, one type each over the same record.
struct TermQueryKind : Query {};
// pybind11 ties one Python class to one C++ type, hence a separate type for each. They add no
// members, so copying one into a plain Query or Filter, as list arguments do, loses nothing.
struct PhraseQueryKind : Query {};
struct PrefixQueryKind : Query {};
struct FuzzyQueryKind : Query {};
struct RangeQueryKind : Query {};
struct BooleanQueryKind : Query {};
struct QueryFilterKind : Filter {};
struct RangeFilterKind : Filter {};

// Naming Query as the base gives each class boost, __str__ and __repr__, and lets it be passed
// wherever a Query is taken. Query must already be registered when this runs.
template <typename Kind>
py::class_<Kind, Query> queryClass(py::module_& m, const char* name, const char* doc) {
    return py::class_<Kind, Query>(m, name, doc);
}

// ---- Indexes ----------------------------------------------------------------------------

// Adds, deletes and optimizes one index folder: a writer handle for additions and a
// reader handle for deletions, the one closed before the other opens (each holds the write
// lock while it changes the index). One call at a time (a mutex), run without the
// interpreter lock.
class IndexWriter {
  public:
    IndexWriter(const std::string& path, std::optional<bool> create, const std::string& analyzer,
                std::map<std::string, FieldOptions> fields, double ramBufferMB,
                std::optional<int32_t> maxBufferedDocs)
        : folder(text(path)),
          analyzer(analyzerNamed(analyzer)),
          fieldOptions(std::move(fields)),
          ramBufferMB(ramBufferMB),
          maxBufferedDocs(maxBufferedDocs) {
        // Checked before the index is touched, so bad settings neither create nor lock anything.
        // Zero is a valid ram_buffer_mb: openWriter then leaves the buffer size unset.
        if (ramBufferMB < 0 || (maxBufferedDocs && *maxBufferedDocs < 2)) {
            throw py::value_error("ram_buffer_mb must be >= 0 and max_buffered_docs >= 2");
        }
        // With create left as None, an existing index is opened and a missing one is made; True or
        // False is passed on as given.
        bool createIt = create ? *create : !HxIndexReader::indexExists(folder);
        py::gil_scoped_release unlocked;
        // Opening checks the index (or makes it) at once; the lock is held from then on.
        openWriter(createIt);
    }

    // The dict is read while the interpreter lock is held and before the mutex is taken, so a bad
    // document raises without changing the index.
    void addDocument(const py::handle& object) {
        HxDocument doc = documentOf(object, fieldOptions);
        // The interpreter lock is released before waiting for the mutex, so a thread that waits
        // here does not stop the others. On leaving, the mutex is freed first and the interpreter
        // lock taken back after it; keep this order.
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        writing().addDocument(doc, analyzer);
    }

    // Converts up to a batch of documents under the interpreter lock, then adds them
    // without it.
    int64_t addDocuments(const py::iterable& documents) {
        // Of 1000 documents, 512 are added in the loop and 488 after it. The batches are not
        // undone on error: if document 600 is malformed, the first 512 are already with the writer
        // and the 87 converted after them are dropped.
        constexpr size_t Batch = 512;
        int64_t added = 0;
        std::vector<HxDocument> batch;
        batch.reserve(Batch);
        // Locks the mutex for one batch at a time, so calls from other threads can come in
        // between. writing() runs again each time, so a close or a deletion in between is noticed.
        auto flush = [&] {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> guard(mutex);
            HxIndexWriter& core = writing();
            for (const HxDocument& doc : batch) {
                core.addDocument(doc, analyzer);
                ++added;
            }
        };
        // Stepping a generator runs Python code. The mutex is not held at that moment, so the
        // generator may itself call this writer.
        for (const py::handle& object : documents) {
            batch.push_back(documentOf(object, fieldOptions));
            if (batch.size() == Batch) {
                flush();
                // clear() keeps the reserved capacity for the next batch.
                batch.clear();
            }
        }
        // An empty iterable, or a count that is a multiple of 512, leaves nothing to add here.
        if (!batch.empty()) {
            flush();
        }
        return added;
    }

    // The text must equal the indexed term, as it is not analysed. deleting() closes an open
    // writer first, so documents added earlier through this object can be found and deleted too.
    int32_t deleteDocuments(const std::string& field, const std::string& value) {
        HxTerm term(text(field), text(value));
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        return deleting().deleteDocuments(term);
    }

    // Goes through writing(), so an open reader is closed, with its deletions, before the merge.
    void optimize() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        writing().optimize();
    }

    // Works on whichever handle is open and does not switch. Deletions are written by closing the
    // reader; the next call that needs a handle opens one again.
    void commit() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        ensureOpen();
        if (writer) {
            writer->commit();
        } else {
            closeReader();
        }
    }

    int32_t docCount() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        ensureOpen();
        return writer ? writer->docCount() : reader->numDocs();
    }

    // May be called more than once, which happens when a `with` block closes the writer itself and
    // __exit__ follows.
    void close() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        if (!closed) {
            // Set before the handles are closed, so the object counts as closed even if one of
            // those calls throws.
            closed = true;
            closeReader();
            if (writer) {
                // Moved to a local first: if close() throws, the member is already null and the
                // handle is still destroyed. closeReader() and deleting() use the same pattern.
                std::unique_ptr<HxIndexWriter> closing = std::move(writer);
                closing->close();
            }
        }
    }

    bool isClosed() const { return closed; }

  private:
    // Checked under the mutex before a handle is used, so a call that waited while another thread
    // closed the writer raises an error and does not reopen the index.
    void ensureOpen() const {
        if (closed) {
            throwClosed("writer");
        }
    }

    // Requires: mutex held, or the constructor.
    void openWriter(bool create) {
        // A new handle knows nothing of the earlier one, so the buffer settings below are applied
        // at each opening, not just the first.
        writer = std::make_unique<HxIndexWriter>(folder, analyzer, create);
        // A document count wins over the memory size. With max_buffered_docs=100 the default of 64
        // MiB is ignored; with ram_buffer_mb=0 and no count, neither is set.
        if (ramBufferMB > 0 && !maxBufferedDocs) {
            writer->setRAMBufferSizeMB(ramBufferMB);
        } else if (maxBufferedDocs) {
            writer->setMaxBufferedDocs(*maxBufferedDocs);
        }
    }

    // Does nothing when no reader is open, so callers need not test first.
    void closeReader() {
        if (reader) {
            std::unique_ptr<HxIndexReader> closing = std::move(reader);
            closing->close();
        }
    }

    // Requires: mutex held.
    HxIndexWriter& writing() {
        // Returns the open writer, or closes the reader and opens one. Each change between adding
        // and deleting costs a close and an open, so grouping calls of one kind is much cheaper
        // than alternating them.
        ensureOpen();
        if (!writer) {
            closeReader();
            // Must be false: the index exists by now, and creating it again would discard its
            // documents.
            openWriter(false);
        }
        return *writer;
    }

    // Requires: mutex held.
    HxIndexReader& deleting() {
        ensureOpen();
        if (!reader) {
            // The writer has to go first because it holds the write lock that the reader needs for
            // its deletions. Closing it also writes its buffered documents, which the reader
            // opened next can then see.
            if (writer) {
                std::unique_ptr<HxIndexWriter> closing = std::move(writer);
                closing->close();
            }
            reader = std::make_unique<HxIndexReader>(HxIndexReader::open(folder));
        }
        return *reader;
    }

    // Kept because writing() and deleting() open the folder again whenever they switch.
    const HxString folder;
    HxAnalyzer analyzer;
    // Read by documentOf without the mutex, which is sound because it does not change after
    // construction.
    const std::map<std::string, FieldOptions> fieldOptions;
    const double ramBufferMB;
    const std::optional<int32_t> maxBufferedDocs;
    std::mutex mutex;
    // Guarded by mutex: at most one of them is open.
    std::unique_ptr<HxIndexWriter> writer;
    std::unique_ptr<HxIndexReader> reader;
    bool closed = false;
};

// One hit as the search returns it.
struct Hit {
    // The number in the index, as Searcher.document takes it, not the rank in the results.
    int32_t doc = 0;
    double score = 0.0;
    // Kept as C++ data, because hits are built while the interpreter lock is released.
    StoredFields fields;
    // Pairs of field name and marked text, in the order the fields were asked for.
    std::vector<std::pair<std::string, std::string>> snippets;
};

struct Results {
    // Counts all matches, while hits holds just the requested page.
    int32_t total = 0;
    std::vector<Hit> hits;
};

using QueryArgument = std::variant<std::string, Query>;

// Searches one index folder. Searches on one searcher take turns (a mutex) and run without
// the interpreter lock, so threads with a searcher each search in parallel.
class Searcher {
  public:
    // The name is kept beside the handle because parseQuery takes a name, while the highlighter
    // takes the handle.
    Searcher(const std::string& path, const std::string& analyzer)
        : analyzerName(analyzer), analyzer(analyzerNamed(analyzer)) {
        HxString folder = text(path);
        py::gil_scoped_release unlocked;
        searcher = std::make_unique<HxIndexSearcher>(folder);
    }

    // Works in two phases. First, with the interpreter lock held, the arguments become a query, a
    // sort and marker texts; then the lock is released and the index is searched under the mutex.
    // Nothing in the second phase may touch a Python object.
    Results search(const QueryArgument& queryArgument,
                   const std::optional<std::vector<std::string>>& fields,
                   const std::optional<std::vector<std::string>>& sortFields,
                   const std::optional<Filter>& filter, int32_t offset, int32_t limit,
                   const std::vector<std::string>& snippetFields,
                   const std::pair<std::string, std::string>& marks, int32_t snippetSize) {
        if (offset < 0 || limit < 0) {
            throw py::value_error("offset and limit must not be negative");
        }
        Query query;
        if (const auto* given = std::get_if<Query>(&queryArgument)) {
            // A copy, so the handle and its parts stay alive during the search even if another
            // thread drops the Python object.
            query = *given;
        } else {
            // `fields` matters for a query text alone; with a Query object it is ignored, since
            // its terms already name their fields.
            query = parseQuery(std::get<std::string>(queryArgument),
                               fields ? *fields : indexedFields(), analyzerName);
        }
        // Returns before the sort fields are looked at, with a total of 0 and no hits.
        if (!query.handle) {
            return Results();  // nothing to search for matches nothing
        }
        std::optional<HxSort> sort;
        if (sortFields) {
            HxStringList names;
            std::vector<bool> reverse;
            for (const std::string& field : *sortFields) {
                // "-price" sorts by price in descending order and "price" in ascending order. A
                // lone "-" leaves an empty name and is refused, as is "".
                bool descending = !field.empty() && field[0] == '-';
                std::string name = descending ? field.substr(1) : field;
                if (name.empty()) {
                    throw py::value_error("empty sort field");
                }
                names.push_back(text(name));
                // Entry n of reverse belongs to entry n of names, so the two must grow together.
                reverse.push_back(descending);
            }
            sort.emplace();
            sort->setSort(names, reverse);
        }
        HxString open = text(marks.first);
        HxString close = text(marks.second);

        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        HxIndexSearcher& core = current();
        // A filter handle without a core filter stands for no restriction, so the calls below need
        // no separate form for an unfiltered search.
        HxFilter noFilter = HxFilter::fromCore(nullptr, false);
        // Binds to one of two existing objects without a copy; noFilter must therefore live until
        // the search is done.
        const HxFilter& restriction = filter ? *filter->handle : noFilter;
        HxHits hits = sort ? core.search(*query.handle, restriction, *sort)
                           : core.search(*query.handle, restriction);
        Results results;
        results.total = hits.length();
        // Added in 64 bits, as offset 10 with limit 2147483647 would overflow 32. With 25 matches,
        // offset 20 and limit 10, end is 25 and five hits follow; an offset of 30 gives an empty
        // page that still has its total.
        int64_t end = std::min<int64_t>(results.total, int64_t{offset} + limit);
        std::optional<HxHighlighter> highlighter;
        // Made just when snippets are wanted and the page has hits, so other searches do not pay
        // for it.
        if (!snippetFields.empty() && offset < end) {
            highlighter.emplace(*query.handle, core.getReader(), analyzer);
            highlighter->setMarkers(open, close);
            // 0, the default of snippet_size, leaves the highlighter's own fragment size in place.
            if (snippetSize > 0) {
                highlighter->setFragmentSize(snippetSize);
            }
        }
        for (int32_t n = offset; n < end; ++n) {
            Hit hit;
            // n is the rank in the results and id(n) the document number; the highlighter below
            // needs the latter.
            hit.doc = hits.id(n);
            hit.score = hits.score(n);
            hit.fields = storedFieldsOf(hits.document(n));
            if (highlighter) {
                // Adds one entry for each field asked for, even if the highlighter returns empty
                // text for it.
                for (const std::string& field : snippetFields) {
                    hit.snippets.emplace_back(field,
                                              utf8(highlighter->highlight(hit.doc, text(field))));
                }
            }
            results.hits.push_back(std::move(hit));
        }
        return results;
    }

    // The inner block ends before dictOf runs, because creating the dict needs the interpreter
    // lock, which is taken back at the closing brace.
    py::dict document(int32_t n) {
        StoredFields fields;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> guard(mutex);
            HxIndexSearcher& core = current();
            // With maxDoc() of 3 the valid numbers are 0, 1 and 2; 3 or -1 raises an IndexError.
            if (n < 0 || n >= core.maxDoc()) {
                throw py::index_error("no document " + std::to_string(n));
            }
            HxDocument doc;
            core.doc(n, doc);
            fields = storedFieldsOf(doc);
        }
        return dictOf(fields);
    }

    int32_t maxDoc() {
        std::lock_guard<std::mutex> guard(mutex);
        return current().maxDoc();
    }

    int32_t numDocs() {
        std::lock_guard<std::mutex> guard(mutex);
        return current().getReader().numDocs();
    }

    std::vector<std::string> fieldNames() {
        std::lock_guard<std::mutex> guard(mutex);
        current();
        return indexedFields();
    }

    // Waits for a running search to finish, since both take the mutex. A second call finds no
    // handle and does nothing.
    void close() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> guard(mutex);
        if (searcher) {
            std::unique_ptr<HxIndexSearcher> closing = std::move(searcher);
            closing->close();
        }
    }

  private:
    // A null handle is what marks a searcher as closed. No separate flag is needed, since nothing
    // opens it again.
    HxIndexSearcher& current() {
        if (!searcher) {
            throwClosed("searcher");
        }
        return *searcher;
    }

    // Lists the fields that are indexed; fields that are stored alone are not among them. They are
    // the default fields of a query text.
    std::vector<std::string> indexedFields() {
        std::vector<std::u16string> names;
        current().getReader().coreReader()->fieldNames(
            vornix::index::IndexReader::IndexedFieldNames, names);
        std::vector<std::string> result;
        for (const std::u16string& name : names) {
            result.push_back(utf8(name));
        }
        return result;
    }

    std::string analyzerName;
    HxAnalyzer analyzer;
    std::mutex mutex;
    // Guarded by mutex.
    std::unique_ptr<HxIndexSearcher> searcher;
};

// Written in Python because the attributes and __str__ are simpler to state there. Passing both
// values to super().__init__ puts them in args, which lets the exception be pickled. Number 5 with
// message "x" prints as "error 5: x".
const char* const KavrelErrorSource = R"(
class KavrelError(Exception):
    """An error of the engine: its number (the engine's error numbers) and message."""

    def __init__(self, number, message):
        super().__init__(number, message)
        self.number = number
        self.message = message

    def __str__(self):
        return f"error {self.number}: {self.message}"
)";

}  // namespace

// The order of registration matters: pybind11 needs a base class before the classes derived from
// it, so Query comes before the query kinds and Filter before the filter kinds.
PYBIND11_MODULE(vornix, m) {
    m.doc() =
        "Full-text indexes and searches: write documents into an index folder, search "
        "them with query texts or query objects.";

    // Serves as the locals of the exec call, so the class lands here and not in the globals of
    // whoever imports the module.
    py::dict scope;
    py::exec(KavrelErrorSource, py::globals(), scope);
    py::object errorType = scope["KavrelError"];
    // Makes tracebacks show vornix.KavrelError and lets pickle find the class by that name.
    errorType.attr("__module__") = "vornix";
    m.attr("KavrelError") = errorType;
    kavrelErrorType = errorType.ptr();
    // The translator uses the raw pointer, so the module keeps a reference of its own. It is not
    // given back, and the class stays valid even if the module attribute is deleted.
    Py_INCREF(kavrelErrorType);
    // Rethrows the exception to learn its type. Anything but a KavrelError leaves the lambda, and
    // pybind11 passes it to its other translators, which handle py::value_error and the like.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const KavrelError& e) {
            // Calls the Python class, so its __init__ sets number and message on the instance that
            // is raised.
            py::object error = py::reinterpret_borrow<py::object>(kavrelErrorType)(
                e.number(), utf8(fromTcharArray(e.wideMessage())));
            PyErr_SetObject(kavrelErrorType, error.ptr());
        }
    });

    // Everything after the value is keyword-only. The properties are read-only, so the options
    // cannot change once makeOptions has checked them.
    py::class_<FieldValue>(m, "Field",
                           "A field value with options of its own: stored, indexed, tokenized "
                           "(keyword=True indexes the whole value as one term), term_vectors "
                           "('no', 'yes', 'positions', 'offsets', 'positions_offsets') and boost.")
        .def(py::init([](py::object value, bool stored, bool indexed, bool tokenized, bool keyword,
                         const std::string& termVectors, double boost) {
                 // The values are checked before the options, as braces evaluate left to right.
                 // The field's real name is not known yet, so messages about its values say
                 // 'Field'.
                 return FieldValue{
                     valuesOf(value, "Field"),
                     makeOptions(stored, indexed, tokenized, keyword, termVectors, boost)};
             }),
             py::arg("value"), py::kw_only(), py::arg("stored") = true, py::arg("indexed") = true,
             py::arg("tokenized") = true, py::arg("keyword") = false,
             py::arg("term_vectors") = "no", py::arg("boost") = 1.0)
        .def_property_readonly("values", [](const FieldValue& f) { return f.values; })
        .def_property_readonly("stored", [](const FieldValue& f) { return f.options.stored; })
        .def_property_readonly("indexed", [](const FieldValue& f) { return f.options.indexed; })
        .def_property_readonly("tokenized", [](const FieldValue& f) { return f.options.tokenized; })
        .def_property_readonly("term_vectors",
                               [](const FieldValue& f) { return f.options.termVectors; });

    // Python can build these and pass them on but not read them back. They apply to plain values;
    // a Field in the document takes precedence.
    py::class_<FieldOptions>(m, "FieldOptions",
                             "Options for every value of one field name, given to IndexWriter.")
        .def(py::init(&makeOptions), py::kw_only(), py::arg("stored") = true,
             py::arg("indexed") = true, py::arg("tokenized") = true, py::arg("keyword") = false,
             py::arg("term_vectors") = "no", py::arg("boost") = 1.0);

    // Has no constructor for Python, so instances come from the classes below or from parse(), and
    // each has a handle.
    py::class_<Query>(m, "Query", "A query; build one with the query classes or parse().")
        .def_property(
            "boost", [](const Query& q) { return q.handle->getBoost(); },
            [](Query& q, double boost) { q.handle->setBoost(boost); })
        .def("__str__", [](const Query& q) { return utf8(q.handle->toString()); })
        .def("__repr__", [](const Query& q) {
            return "<vornix." + utf8(q.handle->getQueryName()) + " " + utf8(q.handle->toString()) +
                   ">";
        });
    queryClass<TermQueryKind>(m, "TermQuery",
                              "Documents holding the term `text` (as indexed, not analysed) in "
                              "`field`.")
        .def(py::init([](const std::string& field, const std::string& value) {
                 // The kinds are aggregates, so the braces initialise their Query base with the
                 // record that the builder returns.
                 return TermQueryKind{termQuery(field, value)};
             }),
             py::arg("field"), py::arg("text"));
    queryClass<PhraseQueryKind>(m, "PhraseQuery",
                                "Documents holding the terms in this order, at most `slop` "
                                "moves apart.")
        .def(
            py::init([](const std::string& field, const std::vector<std::string>& words,
                        int32_t slop) { return PhraseQueryKind{phraseQuery(field, words, slop)}; }),
            py::arg("field"), py::arg("words"), py::arg("slop") = 0);
    queryClass<PrefixQueryKind>(m, "PrefixQuery",
                                "Documents holding a term of `field` that starts with `prefix`.")
        .def(py::init([](const std::string& field, const std::string& prefix) {
                 return PrefixQueryKind{prefixQuery(field, prefix)};
             }),
             py::arg("field"), py::arg("prefix"));
    queryClass<FuzzyQueryKind>(m, "FuzzyQuery",
                               "Documents holding a term of `field` within the edit similarity "
                               "of `text` (0 to 1); the first `prefix_length` characters must "
                               "match exactly.")
        .def(py::init([](const std::string& field, const std::string& value, double similarity,
                         int32_t prefixLength) {
                 return FuzzyQueryKind{fuzzyQuery(field, value, similarity, prefixLength)};
             }),
             py::arg("field"), py::arg("text"), py::arg("min_similarity") = 0.5,
             py::arg("prefix_length") = 0);
    queryClass<RangeQueryKind>(m, "RangeQuery",
                               "Documents holding a term of `field` between the bounds (either "
                               "may be None).")
        .def(py::init([](const std::string& field, const std::optional<std::string>& lower,
                         const std::optional<std::string>& upper, bool inclusive) {
                 return RangeQueryKind{rangeQuery(field, lower, upper, inclusive)};
             }),
             py::arg("field"), py::arg("lower"), py::arg("upper"), py::arg("inclusive") = true);
    queryClass<BooleanQueryKind>(m, "BooleanQuery",
                                 "Documents matching every `must` query and no `must_not` one; "
                                 "`should` queries add to the score (and match alone when there "
                                 "is no `must`).")
        .def(py::init([](const std::vector<Query>& must, const std::vector<Query>& should,
                         const std::vector<Query>& mustNot) {
                 // Each list item is copied into a plain Query on the way in; the copy shares its
                 // handle with the Python object.
                 return BooleanQueryKind{booleanQuery(must, should, mustNot)};
             }),
             py::kw_only(), py::arg("must") = std::vector<Query>(),
             py::arg("should") = std::vector<Query>(), py::arg("must_not") = std::vector<Query>());
    // Returns a plain vornix.Query whatever the text holds, so isinstance checks against TermQuery
    // and the others fail for parsed queries.
    m.def("parse", &parseQueryOrRefuse, py::arg("text"), py::arg("fields"),
          py::arg("analyzer") = "standard",
          "The query of a query text, words searched in each of the default `fields`.");

    py::class_<Filter>(m, "Filter", "A restriction of a search to some documents.");
    py::class_<QueryFilterKind, Filter>(m, "QueryFilter",
                                        "Only the documents that match `query` (its score is "
                                        "ignored).")
        .def(py::init([](const Query& query) { return QueryFilterKind{queryFilter(query)}; }),
             py::arg("query"));
    py::class_<RangeFilterKind, Filter>(m, "RangeFilter",
                                        "Only the documents holding a term of `field` between "
                                        "the bounds (either may be None).")
        .def(py::init([](const std::string& field, const std::optional<std::string>& lower,
                         const std::optional<std::string>& upper, bool includeLower,
                         bool includeUpper) {
                 return RangeFilterKind{
                     rangeFilter(field, lower, upper, includeLower, includeUpper)};
             }),
             py::arg("field"), py::arg("lower"), py::arg("upper"), py::arg("include_lower") = true,
             py::arg("include_upper") = true);

    // The `fields` dict is copied into a C++ map, so later changes to it have no effect. __exit__
    // closes the writer after an exception too, and returns None, so the exception goes on.
    py::class_<IndexWriter>(m, "IndexWriter",
                            "Writes one index folder: add, delete by term, optimize. Holds the "
                            "index's write lock until close(); use it as a context manager.")
        .def(py::init<const std::string&, std::optional<bool>, const std::string&,
                      std::map<std::string, FieldOptions>, double, std::optional<int32_t>>(),
             py::arg("path"), py::arg("create") = py::none(), py::arg("analyzer") = "standard",
             py::arg("fields") = std::map<std::string, FieldOptions>(), py::kw_only(),
             py::arg("ram_buffer_mb") = 64.0, py::arg("max_buffered_docs") = py::none(),
             "Opens the index in `path`; create=None creates it when missing, True starts "
             "afresh, False requires it. `fields` gives options per field name. Added "
             "documents are buffered until they hold ram_buffer_mb MiB (or, with "
             "max_buffered_docs, that many documents) and then written as a segment.")
        .def("add_document", &IndexWriter::addDocument, py::arg("document"),
             "Adds a dict of field names to str, list of str or Field.")
        .def("add_documents", &IndexWriter::addDocuments, py::arg("documents"),
             "Adds every dict of an iterable; returns how many. The engine works without the "
             "interpreter lock.")
        .def("delete_documents", &IndexWriter::deleteDocuments, py::arg("field"), py::arg("text"),
             "Deletes the documents holding the term; returns how many.")
        .def("optimize", &IndexWriter::optimize, "Merges the index into one segment.")
        .def("commit", &IndexWriter::commit, "Writes what is buffered, so new searchers see it.")
        .def_property_readonly("doc_count", &IndexWriter::docCount)
        .def_property_readonly("closed", &IndexWriter::isClosed)
        .def("close", &IndexWriter::close, "Writes what is buffered and releases the lock.")
        .def("__enter__", [](IndexWriter& w) -> IndexWriter& { return w; })
        .def("__exit__", [](IndexWriter& w, py::args) { w.close(); });

    // The fields and snippets properties build a new dict at each access. Changing that dict does
    // not change the hit, and a loop does better to keep it in a variable.
    py::class_<Hit>(m, "Hit", "One search hit.")
        .def_readonly("doc", &Hit::doc, "The document number.")
        .def_readonly("score", &Hit::score, "The score, scaled so the best is at most 1.")
        .def_property_readonly(
            "fields", [](const Hit& h) { return dictOf(h.fields); },
            "Stored fields: name to str (a list of str for a field stored several times).")
        .def_property_readonly(
            "snippets",
            [](const Hit& h) {
                py::dict result;
                for (const auto& [field, snippet] : h.snippets) {
                    result[py::str(field)] = py::str(snippet);
                }
                return result;
            },
            "The best fragments of each field asked for, the matched words marked.")
        .def("__repr__", [](const Hit& h) {
            // std::to_string writes six decimals, so a score of 0.5 shows as 0.500000.
            return "<vornix.Hit doc=" + std::to_string(h.doc) +
                   " score=" + std::to_string(h.score) + ">";
        });
    // len() gives the size of the page, not total. The iterator points into the hits vector, so
    // keep_alive ties the Results object to it.
    py::class_<Results>(m, "Results", "A page of hits and the total number of matches.")
        .def_readonly("total", &Results::total)
        .def_readonly("hits", &Results::hits)
        .def("__len__", [](const Results& r) { return r.hits.size(); })
        .def(
            "__iter__",
            [](const Results& r) { return py::make_iterator(r.hits.begin(), r.hits.end()); },
            py::keep_alive<0, 1>())
        .def("__getitem__", [](const Results& r, int64_t n) {
            // Signed, so that a negative index can be added to it: with 10 hits, -1 becomes 9,
            // while -11 becomes -1 and is refused. The IndexError follows the convention of Python
            // sequences.
            int64_t size = static_cast<int64_t>(r.hits.size());
            if (n < 0) {
                n += size;
            }
            if (n < 0 || n >= size) {
                throw py::index_error("hit index out of range");
            }
            // Returned by value, so a hit taken from the page stays valid after the Results object
            // is gone.
            return r.hits[static_cast<size_t>(n)];
        });

    // Documents added after the opening are not seen; open a new searcher for them. The default
    // marks are HTML bold tags.
    py::class_<Searcher>(m, "Searcher",
                         "Searches one index folder as it was when opened. Searches run "
                         "without the interpreter lock; threads searching in parallel each "
                         "open a searcher (calls on one searcher take turns).")
        .def(py::init<const std::string&, const std::string&>(), py::arg("path"),
             py::arg("analyzer") = "standard")
        .def("search", &Searcher::search, py::arg("query"), py::arg("fields") = py::none(),
             py::kw_only(), py::arg("sort") = py::none(), py::arg("filter") = py::none(),
             py::arg("offset") = 0, py::arg("limit") = 10,
             py::arg("snippets") = std::vector<std::string>(),
             py::arg("marks") = std::make_pair(std::string("<b>"), std::string("</b>")),
             py::arg("snippet_size") = 0,
             "Searches a query text (over `fields`, by default every indexed field) or a "
             "Query. sort: field names, '-' before one for descending (default: by score). "
             "Returns hits offset..offset+limit with their stored fields and the snippets of "
             "the `snippets` fields.")
        .def("document", &Searcher::document, py::arg("doc"),
             "The stored fields of document `doc`.")
        .def_property_readonly("max_doc", &Searcher::maxDoc)
        .def_property_readonly("num_docs", &Searcher::numDocs)
        .def_property_readonly("fields", &Searcher::fieldNames, "The indexed field names.")
        .def("close", &Searcher::close)
        .def("__enter__", [](Searcher& s) -> Searcher& { return s; })
        .def("__exit__", [](Searcher& s, py::args) { s.close(); });
}
