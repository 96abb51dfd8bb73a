// The commands of the vornix tool.
#include "Commands.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <queue>
#include <set>
#include <signal.h>
#include <thread>
#include <utility>

#include "FileWalker.h"
#include "IndexBackend.h"
#include "JsonLinesReader.h"
#include "Progress.h"
#include "RepeatedKeys.h"
#include "ReplacementMarker.h"
#include "SideFile.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace fs = std::filesystem;

namespace vornix {
namespace tool {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int) {
    stopRequested = 1;
}

template <class... Args>
void appendf(std::string& out, const char* format, Args... args) {
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n >= int(sizeof buffer)) {
        std::string big(size_t(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), format, args...);
        big.resize(size_t(n));
        out += big;
    } else if (n > 0) {
        out.append(buffer, size_t(n));
    }
}

void requireIndex(const std::string& path) {
    if (!indexExists(path)) {
        std::string message = "no index at " + path;
        throw KavrelError(ErrorIo, message.c_str());
    }
}

// Finishes what a replacing run that ended before deleting the older copies of its keys
// (killed, or failed after its documents were committed) left undone, before anything else
// changes the index: of its own keys, those whose new copy was committed lose their older
// copies. Other keys, --append copies among them, are left alone.
void finishReplacement(const std::string& index) {
    std::optional<ReplacementMarker::Record> record = ReplacementMarker::read(index);
    if (!record) {
        return;
    }
    if (!indexExists(index)) {
        ReplacementMarker::removeFrom(index);
        return;
    }
    if (record->liveBefore < 0) {
        // An older tool's marker names the key field alone.
        removeDuplicateKeys(index, record->field);
    } else {
        if (record->firstNew < 0) {
            // No copy is deleted yet, so the documents the run added begin after the ones
            // that were live before it.
            record->firstNew = documentAfterLive(index, record->liveBefore);
            ReplacementMarker::appendFirstNew(index, record->firstNew);
        }
        removeOlderCopies(index, record->field, record->keys, int32_t(record->firstNew));
    }
    ReplacementMarker::removeFrom(index);
}

// Keeps the writer's files consistent when a command fails half-way: closes it (which
// commits what was added) and lets the first failure through.
void closeQuietly(IndexWriterSession* session) {
    if (session == nullptr) {
        return;
    }
    try {
        session->close();
    } catch (...) {
        // The failure being reported already is the one that matters.
    }
}

int64_t fileMillis(const fs::path& file) {
    std::error_code ec;
    auto time = fs::last_write_time(file, ec);
    if (ec) {
        return 0;
    }
    auto system = std::chrono::time_point_cast<std::chrono::milliseconds>(
        time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::max<int64_t>(0, system.time_since_epoch().count());
}

// failedDocuments counts the documents a run on another thread leaves out.
WriterOptions writerOptions(const IndexCommand& c, const std::string& analyzer,
                            std::atomic<int64_t>& failedDocuments) {
    WriterOptions o;
    o.analyzer = analyzer;
    o.create = c.create;
    if (c.mergeFactor >= 0) {
        o.mergeFactor = int32_t(c.mergeFactor);
    }
    if (c.maxBufferedDocs >= 0) {
        o.maxBufferedDocs = int32_t(c.maxBufferedDocs);
    } else {
        o.ramBufferMB = c.ramBufferMB;
        o.commitEverySeconds = c.commitEverySeconds;
    }
    if (c.maxFieldLength >= 0) {
        o.maxFieldLength = int32_t(c.maxFieldLength);
    }
    o.useCompoundFile = !c.noCompound;
    o.threads = int32_t(c.threads);
    if (o.threads <= 0) {
        // The count policy is one buffer's: it keeps to one thread unless asked otherwise.
        o.threads = c.maxBufferedDocs >= 0
                        ? 1
                        : int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    }
    if (c.maxBufferedDocs >= 0) {
        o.runDocs = int32_t(c.maxBufferedDocs);
    }
    // Each thread's run takes its share of half the budget: a run's documents take about as
    // much again while their segment is written, and the runs of other threads fill
    // meanwhile, so that the threads together take about what one thread's buffer would.
    // The first runs guess four bytes of memory per byte of text; the later ones go by what
    // the runs before took.
    o.runBytes = std::max<int64_t>(int64_t(c.ramBufferMB * 1048576.0 / 2.0 / o.threads), 262144);
    o.runTextBytes = std::max<int64_t>(o.runBytes / 4, 65536);
    o.onFailedDocument = [&failedDocuments](int64_t line, const std::string& reason) {
        ++failedDocuments;
        std::cerr << "line " << line << " not indexed: " << reason << "\n";
    };
    return o;
}

std::string chooseAnalyzer(const IndexCommand& c) {
    if (!c.analyzer.empty()) {
        return c.analyzer;
    }
    if (!c.create) {
        if (auto record = readSideFile(c.index)) {
            const auto& names = analyzerNames();
            if (std::find(names.begin(), names.end(), record->analyzer) != names.end()) {
                return record->analyzer;
            }
        }
    }
    return analyzerNames().front();
}

// The fields a run writes, for the side record, and the sortable copies it adds to each
// document.
struct FieldRecorder {
    FieldRecorder(const std::vector<std::string>& sortable_, SideRecord& record_)
        : sortable(sortable_), record(record_) {}

    const std::vector<std::string>& sortable;
    SideRecord& record;

    // Records the names of `fields` and appends the untokenized copy of each sortable one
    // (its first value; a field already untokenized sorts as it is).
    void prepare(std::vector<ToolField>& fields) {
        const size_t given = fields.size();
        for (size_t i = 0; i < given; ++i) {
            const ToolField& f = fields[i];
            auto& names = f.tokenized ? record.textFields : record.keywordFields;
            if (std::find(names.begin(), names.end(), f.name) == names.end()) {
                names.push_back(f.name);
            }
            if (!f.tokenized ||
                std::find(sortable.begin(), sortable.end(), f.name) == sortable.end()) {
                continue;
            }
            const std::string copy = sortCopyName(f.name);
            bool present = false;
            for (size_t j = given; j < fields.size(); ++j) {
                present = present || fields[j].name == copy;
            }
            if (!present) {
                record.sortable.emplace(f.name, copy);
                fields.push_back(ToolField{copy, f.value, false, false});
            }
        }
    }

    static std::string sortCopyName(const std::string& field) { return field + ".sort"; }
};

void saveSideFile(const std::string& index, const SideRecord& record) {
    if (!writeSideFile(index, record)) {
        std::cerr << "warning: cannot write " << (fs::path(index) / kSideFileName).string() << "\n";
    }
}

// Hands documents to the writer: replaces the NUL characters, which the index cannot
// store (a field's text would end there), and notes the keys that may have older copies,
// in the marker too, for their replacement. In an index without live documents before the
// run, only a key given again has an older copy: the keys of the run are noted from their
// second document on, once each.
struct DocumentSink {
    DocumentSink(IndexWriterSession& writer_, std::string keyField_, ReplacementMarker* marker_,
                 bool onlyRepeated_)
        : writer(writer_),
          keyField(std::move(keyField_)),
          marker(marker_),
          onlyRepeated(onlyRepeated_) {}

    IndexWriterSession& writer;
    const std::string keyField;
    // Null when the run does not replace.
    ReplacementMarker* marker;
    const bool onlyRepeated;
    // The keys noted.
    std::vector<std::string> keys;
    // With onlyRepeated, the keys given so far.
    RepeatedKeys seen;
    int64_t replacedCharacters = 0;

    // `line` numbers the document in reports (0: none).
    void addDocument(std::vector<ToolField>& fields, int64_t line = 0) {
        for (ToolField& f : fields) {
            // Zero bytes are rare: found with the library's search rather than byte by byte.
            char* const end = f.value.data() + f.value.size();
            for (char* zero = static_cast<char*>(std::memchr(f.value.data(), '\0', f.value.size()));
                 zero != nullptr; zero = static_cast<char*>(
                                      std::memchr(zero, '\0', static_cast<size_t>(end - zero)))) {
                *zero = ' ';
                ++replacedCharacters;
            }
        }
        if (marker != nullptr) {
            // Noted before the writer can commit the document.
            for (const ToolField& f : fields) {
                if (f.name == keyField && !f.tokenized) {
                    if (onlyRepeated && !seen.secondTime(f.value)) {
                        break;
                    }
                    keys.push_back(f.value);
                    marker->add(f.value);
                    break;
                }
            }
        }
        writer.addDocument(fields, line);
    }
};

// Adds the documents of the text files below the paths; counts what it skipped.
struct FileIndexer {
    FileIndexer(DocumentSink& writer_, const IndexCommand& command_, Progress& progress_,
                FieldRecorder& recorder_)
        : writer(writer_), command(command_), progress(progress_), recorder(recorder_) {}

    DocumentSink& writer;
    const IndexCommand& command;
    Progress& progress;
    FieldRecorder& recorder;
    int64_t added = 0;
    int64_t bytes = 0;
    int64_t unreadable = 0;
    int64_t binary = 0;
    std::string content;
    std::vector<ToolField> fields{3};

    void add(const fs::path& file) {
        std::string reason;
        if (!readWholeFile(file, content, reason)) {
            std::cerr << "skipped " << file.string() << ": " << reason << "\n";
            ++unreadable;
            return;
        }
        if (looksBinary(content)) {
            ++binary;
            return;
        }
        fields.resize(3);
        fields[0] = ToolField{"path", validUtf8(file.string()), true, false};
        fields[1] = ToolField{"contents", validUtf8(content), command.storeContents, true};
        fields[2] = ToolField{"modified", dateText(fileMillis(file)), true, false};
        recorder.prepare(fields);
        writer.addDocument(fields);
        ++added;
        bytes += int64_t(content.size());
        progress.update(added, bytes);
    }
};

}  // namespace

void installStopHandlers() {
    // Without SA_RESTART, so that a read waiting on standard input returns at once.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int runIndex(const IndexCommand& c, std::string& out) {
    if (c.jsonl.empty() && c.paths.empty()) {
        throw UsageError("index", "nothing to index: give PATH... or --jsonl FILE");
    }
    if (!c.jsonl.empty() && !c.paths.empty()) {
        throw UsageError("index", "give either PATH... or --jsonl FILE, not both");
    }
    if (c.jsonl.empty() && (!c.keywords.empty() || c.noStore)) {
        throw UsageError("index", "--keyword and --no-store apply to --jsonl input");
    }
    if (!c.jsonl.empty() && c.storeContents) {
        throw UsageError("index", "--store-contents applies to files, not to --jsonl input");
    }
    std::ifstream jsonlFile;
    if (!c.jsonl.empty() && c.jsonl != "-") {
        jsonlFile.open(c.jsonl, std::ios::binary);
        if (!jsonlFile) {
            std::string message = "cannot open " + c.jsonl;
            throw KavrelError(ErrorIo, message.c_str());
        }
    }

    // With no input there at all, the run makes no index; a missing path beside others
    // is reported after the rest is indexed.
    if (!c.paths.empty() && std::none_of(c.paths.begin(), c.paths.end(), [](const auto& p) {
            std::error_code ec;
            return fs::exists(fs::symlink_status(p, ec));
        })) {
        std::string message = "nothing to index: no such file or folder: " + c.paths.front();
        throw KavrelError(ErrorIo, message.c_str());
    }
    std::string analyzer = chooseAnalyzer(c);
    Progress progress;
    if (c.create) {
        ReplacementMarker::removeFrom(c.index);
    } else {
        finishReplacement(c.index);
    }
    // What the index held before, to tell after a failure how much of this run is in it.
    const int32_t docsBefore = c.create ? 0 : liveDocCount(c.index);
    const std::string keyField =
        !c.jsonl.empty() ? (c.keywords.empty() ? std::string("id") : c.keywords.front()) : "path";
    std::atomic<int64_t> failedDocuments{0};
    std::unique_ptr<ReplacementMarker> marker;
    WriterOptions options = writerOptions(c, analyzer, failedDocuments);
    options.beforeCommit = [&marker] {
        if (marker) {
            marker->flush();
        }
    };
    std::unique_ptr<IndexWriterSession> writer = openWriter(c.index, options);
    if (!c.append) {
        marker = std::make_unique<ReplacementMarker>(c.index, keyField, docsBefore);
    }
    DocumentSink sink(*writer, keyField, marker.get(), docsBefore == 0);

    SideRecord record;
    if (!c.create) {
        record = readSideFile(c.index).value_or(SideRecord{});
    }
    record.analyzer = analyzer;
    saveSideFile(c.index, record);
    FieldRecorder recorder(c.sortable, record);

    int64_t added = 0;
    int64_t committed = 0;
    int64_t skippedLines = 0;
    int64_t unreadable = 0;
    int64_t binary = 0;
    bool closed = false;
    int64_t replaced = 0;
    try {
        if (!c.jsonl.empty()) {
            std::set<std::string> keywords(c.keywords.begin(), c.keywords.end());
            if (keywords.empty()) {
                keywords.insert("id");
            }
            std::istream& in = c.jsonl == "-" ? std::cin : jsonlFile;
            JsonLinesReader reader(
                in, keywords, !c.noStore, [&](int64_t line, const std::string& reason) {
                    progress.finish();
                    std::cerr << "line " << line << " skipped: " << reason << "\n";
                });
            std::vector<ToolField> fields;
            // The input's size when it is a file, so that its end can be seen coming.
            std::error_code sizeError;
            const int64_t inputBytes =
                c.jsonl == "-" ? -1 : static_cast<int64_t>(fs::file_size(c.jsonl, sizeError));
            while (!stopRequested && reader.next(fields)) {
                recorder.prepare(fields);
                if (inputBytes >= 0 && !sizeError) {
                    writer->setInputLeft(std::max<int64_t>(0, inputBytes - reader.bytesRead()));
                }
                sink.addDocument(fields, reader.lineNumber());
                ++added;
                progress.update(added, reader.bytesRead());
            }
            skippedLines = reader.skippedLines();
        } else {
            FileIndexer files(sink, c, progress, recorder);
            FileWalker walker(
                c.index, [&](const fs::path& file) { files.add(file); },
                [&](const fs::path& path, const std::string& reason) {
                    progress.finish();
                    std::cerr << "skipped " << path.string() << ": " << reason << "\n";
                    ++files.unreadable;
                });
            for (const auto& path : c.paths) {
                walker.walk(path, [] { return stopRequested != 0; });
            }
            added = files.added;
            unreadable = files.unreadable;
            binary = files.binary;
        }
        progress.finish();
        if (c.optimize && !stopRequested) {
            writer->optimize();
        } else if (c.maxSegments > 0 && !stopRequested) {
            writer->optimize(int32_t(c.maxSegments));
        } else if (options.threads > 1 && !stopRequested) {
            // The runs of several threads make many small segments: they become one, merged
            // on those threads.
            writer->mergeNewSegments();
        }
        writer->commit();
        committed = writer->committedDocCount();
        writer->close();
        closed = true;
        // The new copies are committed; the older ones go in the commit that follows, so a
        // failure in between leaves both, never neither, and the next run finishes it.
        if (marker) {
            const int32_t firstNew = docsBefore == 0 ? 0 : documentAfterLive(c.index, docsBefore);
            marker->setFirstNew(firstNew);
            if (!sink.keys.empty()) {
                replaced = removeOlderCopies(c.index, keyField, sink.keys, firstNew);
            }
            marker->remove();
        }
    } catch (const KavrelError& e) {
        progress.finish();
        closeQuietly(writer.get());
        saveSideFile(c.index, record);
        std::string line;
        if (closed) {
            appendf(line, "%lld documents of this run are committed",
                    static_cast<long long>(added - failedDocuments));
        } else {
            try {
                // Without deletions before the last commit, the growth of the live count
                // is what the run committed.
                int64_t now = liveDocCount(c.index);
                appendf(line, "%lld documents of this run are committed",
                        static_cast<long long>(std::max<int64_t>(0, now - docsBefore)));
            } catch (const KavrelError&) {
                line = "the index cannot be read to count the documents of this run committed";
            }
        }
        throw IndexRunFailure(e, line);
    } catch (...) {
        progress.finish();
        closeQuietly(writer.get());
        saveSideFile(c.index, record);
        throw;
    }
    saveSideFile(c.index, record);

    std::string summary;
    if (skippedLines > 0) {
        appendf(summary, "skipped %lld lines that are not JSON objects\n",
                static_cast<long long>(skippedLines));
    }
    if (unreadable > 0) {
        appendf(summary, "skipped %lld unreadable files or paths\n",
                static_cast<long long>(unreadable));
    }
    if (binary > 0) {
        appendf(summary, "skipped %lld binary files\n", static_cast<long long>(binary));
    }
    if (sink.replacedCharacters > 0) {
        appendf(summary, "replaced %lld NUL characters by spaces\n",
                static_cast<long long>(sink.replacedCharacters));
    }
    if (replaced > 0) {
        appendf(summary, "replaced %lld documents holding the same %s\n",
                static_cast<long long>(replaced), keyField.c_str());
    }
    if (writer->cutFields() > 0) {
        appendf(summary, "%lld fields were cut at %lld tokens (--max-field-length)\n",
                static_cast<long long>(writer->cutFields()),
                static_cast<long long>(c.maxFieldLength));
    }
    if (failedDocuments > 0) {
        appendf(summary, "%lld documents not indexed (their errors are above)\n",
                static_cast<long long>(failedDocuments));
    }
    appendf(summary, "indexed %lld documents in %.2f s\n",
            static_cast<long long>(added - failedDocuments), progress.elapsedSeconds());
    if (stopRequested) {
        std::cerr << "interrupted; " << committed << " documents committed\n" << summary;
        return 130;
    }
    if (unreadable > 0 || failedDocuments > 0 || (c.strict && skippedLines > 0)) {
        std::cerr << summary;
        return 2;
    }
    out += summary;
    return 0;
}

void runInfo(const std::string& index, std::string& out) {
    requireIndex(index);
    IndexSummary s = describeIndex(index);
    appendf(out, "index: %s\n", index.c_str());
    appendf(out, "version: %lld\n", static_cast<long long>(s.version));
    appendf(out, "documents: %d\n", s.numDocs);
    appendf(out, "deleted: %d\n", s.maxDoc - s.numDocs);
    appendf(out, "segments: %zu\n", s.segments.size());
    for (const auto& seg : s.segments) {
        appendf(out, "  %s: %d documents\n", seg.name.c_str(), seg.docCount);
    }
    appendf(out, "fields: %zu\n", s.fields.size());
    for (const auto& f : s.fields) {
        appendf(out, "  %s: %s\n", f.name.c_str(), f.indexed ? "indexed" : "stored only");
    }
    std::vector<std::pair<std::string, uintmax_t>> files;
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(index)) {
        std::error_code ec;
        if (entry.is_regular_file(ec)) {
            uintmax_t size = entry.file_size(ec);
            files.emplace_back(entry.path().filename().string(), ec ? 0 : size);
            total += ec ? 0 : size;
        }
    }
    std::sort(files.begin(), files.end());
    appendf(out, "files: %zu, %llu bytes\n", files.size(), static_cast<unsigned long long>(total));
    for (const auto& [name, size] : files) {
        appendf(out, "  %s: %llu%s\n", name.c_str(), static_cast<unsigned long long>(size),
                isIndexFile(name) ? "" : " (not an index file)");
    }
    auto record = readSideFile(index);
    appendf(out, "analyzer: %s\n", record ? record->analyzer.c_str() : "unknown");
    if (auto unfinished = ReplacementMarker::read(index)) {
        // Until then both copies of some of these keys may be found.
        appendf(out,
                "unfinished replacement: %zu keys of %s (the next index, optimize, merge or "
                "delete finishes it)\n",
                unfinished->keys.size(), unfinished->field.c_str());
    }
    appendf(out, "locked: %s\n", isLocked(index) ? "yes" : "no");
    for (const LockState& lock : lockStates(index)) {
        if (!lock.held) {
            continue;
        }
        if (!lock.known) {
            appendf(out, "  %s: holder not recorded\n", lock.name.c_str());
        } else {
            appendf(out, "  %s: held by %s (%s)\n", lock.name.c_str(), lock.holder.c_str(),
                    lock.alive        ? "running"
                    : lock.onThisHost ? "no longer running"
                                      : "on another host");
        }
    }
}

void runTerms(const std::string& index, const std::string& field, int64_t top, std::string& out) {
    requireIndex(index);
    if (top <= 0) {
        listTerms(index, field, [&](const std::string& text, int32_t docFreq) {
            appendf(out, "%d\t", docFreq);
            out += text;
            out += '\n';
        });
        return;
    }
    // The `top` most frequent terms: a heap whose root is the weakest kept term. Terms
    // arrive in term order, so among equal counts the earlier term stays.
    using Entry = std::pair<int32_t, std::string>;
    auto weaker = [](const Entry& a, const Entry& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(weaker)> best(weaker);
    listTerms(index, field, [&](const std::string& text, int32_t docFreq) {
        if (int64_t(best.size()) < top) {
            best.emplace(docFreq, text);
        } else if (docFreq > best.top().first) {
            best.pop();
            best.emplace(docFreq, text);
        }
    });
    std::vector<Entry> sorted;
    while (!best.empty()) {
        sorted.push_back(best.top());
        best.pop();
    }
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        appendf(out, "%d\t", it->first);
        out += it->second;
        out += '\n';
    }
}

void runDelete(const std::string& index, const std::string& field, const std::string& text,
               std::string& out) {
    requireIndex(index);
    finishReplacement(index);
    int32_t n = deleteDocuments(index, field, text);
    appendf(out, "deleted %d documents\n", n);
}

void runOptimize(const std::string& index, std::string& out) {
    requireIndex(index);
    finishReplacement(index);
    WriterOptions options;
    if (auto record = readSideFile(index)) {
        options.analyzer = record->analyzer;
    }
    std::unique_ptr<IndexWriterSession> writer = openWriter(index, options);
    int32_t docs = 0;
    try {
        writer->optimize();
        docs = writer->docCount();
        writer->close();
    } catch (...) {
        closeQuietly(writer.get());
        throw;
    }
    appendf(out, "optimized %s: %d documents\n", index.c_str(), docs);
}

void runMerge(const std::string& index, const std::vector<std::string>& sources, std::string& out) {
    std::error_code ec;
    for (const auto& source : sources) {
        if (fs::exists(index, ec) && fs::equivalent(index, source, ec)) {
            throw UsageError("merge", "cannot merge " + source + " into itself");
        }
        requireIndex(source);
    }
    finishReplacement(index);
    WriterOptions options;
    std::optional<SideRecord> record = readSideFile(index);
    bool targetExists = indexExists(index);
    if (!targetExists || !record) {
        // A new target takes the analyzer its sources agree on, so searches analyse alike.
        std::set<std::string> analyzers;
        for (const auto& source : sources) {
            auto r = readSideFile(source);
            analyzers.insert(r ? r->analyzer : std::string());
        }
        if (analyzers.size() == 1 && !analyzers.begin()->empty()) {
            record = SideRecord{};
            record->analyzer = *analyzers.begin();
        }
    }
    if (record) {
        options.analyzer = record->analyzer;
        for (const auto& source : sources) {
            if (auto r = readSideFile(source)) {
                record->mergeFields(*r);
            }
        }
    }
    std::unique_ptr<IndexWriterSession> writer = openWriter(index, options);
    int32_t docs = 0;
    try {
        if (record) {
            writeSideFile(index, *record);
        }
        writer->addIndexes(sources);
        docs = writer->docCount();
        writer->close();
    } catch (...) {
        closeQuietly(writer.get());
        throw;
    }
    appendf(out, "merged %zu indexes into %s: %d documents\n", sources.size(), index.c_str(), docs);
}

void runUnlock(const std::string& index, bool force, std::string& out) {
    if (!isLocked(index)) {
        appendf(out, "%s was not locked\n", index.c_str());
        return;
    }
    for (const LockState& lock : lockStates(index)) {
        if (lock.held && lock.alive && !force) {
            throw std::runtime_error(
                "the " + lock.name + " of " + index + " is held by " + lock.holder +
                ", which is running; removing it would let a second writer change the index "
                "under it and lose documents. Stop that process, or give --force to remove "
                "the lock anyway");
        }
    }
    unlockIndex(index);
    appendf(out, "removed the lock files of %s\n", index.c_str());
}

}  // namespace tool
}  // namespace vornix
