// The serve command: the HTTP routes, their limits and errors, and the searchers they share.
#include "ServeCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <regex>
#include <signal.h>
#include <sys/socket.h>
#include <thread>

#include "Commands.h"
#include "IndexBackend.h"
#include "PlainErrors.h"
#include "SearchBackend.h"
#include "SearchJson.h"
#include "ServePage.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace tool {

namespace {

using Json = nlohmann::ordered_json;

// The longest query text, the largest page and the deepest first hit a request may ask for.
constexpr size_t MaxQueryBytes = 16 * 1024;
constexpr int64_t MaxLimit = 100;
// Together with MaxLimit this bounds how deep a request can rank: 10000 + 100 hits at most.
constexpr int64_t MaxOffset = 10000;
constexpr int64_t MaxTerms = 100;
// How often a request looks for a newer commit of the indexes.
constexpr auto FreshnessInterval = std::chrono::milliseconds(100);

// A request answered with an error: the HTTP status, the library's error number (0 for a
// fault of the request the library never saw) and the message.
struct RequestError {
    // Also repeated inside the JSON body by sendError, so a client can read it without the HTTP
    // layer.
    int status;
    int32_t number;
    std::string message;
    // Where in the query a parse error lies; negative means unknown, and sendError then leaves it
    // out.
    int64_t position = -1;
};

// One commit of the indexes as the service searches it: searchers open on it, lent to one
// request at a time, and what the indexes' record says about their fields.
struct Generation {
    // As OpenIndexes::versions gives them. Comparing these lists is how the pool tells whether two
    // sets of searchers are on the same commit.
    std::vector<int64_t> versions;
    // Filled in by adopt before the generation is shared and only read afterwards, so it needs no
    // lock.
    SideRecord record;
    std::mutex idleMutex;
    // Guarded by idleMutex.
    std::vector<std::unique_ptr<OpenIndexes>> idle;
};

// Searchers lent to a request, given back to their generation at the end of it. A request
// keeps its generation alive, so a reopen never closes the searchers it is using.
struct Lease {
    std::shared_ptr<Generation> generation;
    std::unique_ptr<OpenIndexes> open;

    Lease(std::shared_ptr<Generation> generation_, std::unique_ptr<OpenIndexes> open_)
        : generation(std::move(generation_)), open(std::move(open_)) {}
    // Moving empties both pointers of the source, so its destructor gives nothing back and the
    // searchers return once.
    Lease(Lease&&) = default;
    // Assigning over a lease would drop the searchers it holds without returning them to their
    // generation.
    Lease& operator=(Lease&&) = delete;
    // Runs on the way out of a failed request too. The lock ends with the inner block, before the
    // `generation` member is released; that release may destroy the generation and the mutex with
    // it. Searchers of a replaced generation go back to it as well and close when its last lease
    // ends.
    ~Lease() {
        if (generation && open) {
            std::lock_guard<std::mutex> lock(generation->idleMutex);
            generation->idle.push_back(std::move(open));
        }
    }
};

// The searchers of the service: the newest generation and the check for a newer commit.
// Shared by every request thread.
class SearcherPool {
  public:
    // Opens nothing: the first acquire does, so the service can start while the indexes cannot be
    // opened yet.
    explicit SearcherPool(std::vector<std::string> indexes_) : indexes(std::move(indexes_)) {}

    // Searchers on the newest commit known. Throws RequestError 503 while the indexes
    // cannot be opened.
    Lease acquire() {
        std::shared_ptr<Generation> generation;
        bool check = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Copying the pointer under the lock keeps this generation alive for the rest of the
            // call, even if another thread replaces `current` meanwhile.
            generation = current;
            const auto now = std::chrono::steady_clock::now();
            // Moving `checked` forward under the lock picks one request per interval to do the
            // check. With requests 10 ms apart, about one in ten looks for a newer commit and the
            // others go straight on.
            if (generation && now - checked >= FreshnessInterval) {
                checked = now;
                check = true;
            }
        }
        // Nothing has been opened so far, so a failure here reaches the client as 503 and the next
        // request tries again.
        if (!generation) {
            return adopt(openFresh());
        }
        std::unique_ptr<OpenIndexes> open;
        {
            std::lock_guard<std::mutex> lock(generation->idleMutex);
            if (!generation->idle.empty()) {
                open = std::move(generation->idle.back());
                generation->idle.pop_back();
            }
        }
        // More requests run at once than there are idle searchers. New ones open on the newest
        // commit, which may be past this generation's; lending them with the old record would mix
        // two commits, so they are adopted instead.
        if (!open) {
            open = openFresh();
            if (open->versions() != generation->versions) {
                return adopt(std::move(open));
            }
        } else if (check && !open->current()) {
            try {
                // On success the outdated `open` is closed when this returns. On failure it is
                // kept and lent below, and the next check comes after another interval.
                return adopt(openFresh());
            } catch (const RequestError&) {
                // The new commit cannot be opened (yet): the one open still answers.
            }
        }
        return Lease(std::move(generation), std::move(open));
    }

  private:
    std::unique_ptr<OpenIndexes> openFresh() {
        try {
            return std::make_unique<OpenIndexes>(indexes);
        } catch (const KavrelError& e) {
            throw RequestError{503, e.number(),
                               std::string("the index cannot be opened: ") + e.narrowMessage()};
        }
    }

    // The generation of `open`: the current one when it is on the same commit, else a new
    // one that becomes current unless a newer one came first.
    Lease adopt(std::unique_ptr<OpenIndexes> open) {
        // The lock is taken twice so that reading the record, which goes to the index folders,
        // does not hold up other requests. Two threads may therefore both prepare a generation for
        // the same commit; the second look at `current` settles which one stays.
        auto generation = std::make_shared<Generation>();
        generation->versions = open->versions();
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Joining the existing generation saves reading the record again and puts these
            // searchers among its idle ones at the end of the request.
            if (current && current->versions == generation->versions) {
                return Lease(current, std::move(open));
            }
        }
        try {
            generation->record = indexRecord(indexes);
        } catch (const KavrelError& e) {
            throw RequestError{503, e.number(),
                               std::string("the index cannot be opened: ") + e.narrowMessage()};
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Version lists compare element by element, so {3,7} comes before {3,8}. When another
        // thread was faster with the same or a newer commit, `current` stays, and this generation
        // serves its one request and closes with it.
        if (!current || current->versions < generation->versions) {
            current = generation;
            checked = std::chrono::steady_clock::now();
        }
        return Lease(std::move(generation), std::move(open));
    }

    // Never changed after construction, so it is read without the lock.
    const std::vector<std::string> indexes;
    std::mutex mutex;
    // Guarded by mutex.
    std::shared_ptr<Generation> current;
    // When a request last took on the freshness check or a generation was adopted.
    std::chrono::steady_clock::time_point checked;
};

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Stored text need not be valid UTF-8, and by default dump throws on such bytes; with
    // `replace` each fault becomes the replacement character and the answer still goes out.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                    "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, const RequestError& e) {
    Json error = {{"status", e.status}, {"number", e.number}, {"message", e.message}};
    if (e.position >= 0) {
        error["position"] = e.position;
    }
    sendJson(res, e.status, Json{{"error", std::move(error)}});
}

// Sorts the library's error numbers by whose fault they are: a query that does not parse, has too
// many clauses or a bad argument is the client's (400), and the rest count as the server's (500).
RequestError libraryError(const KavrelError& e) {
    const std::string library = e.narrowMessage();
    switch (e.number()) {
        case ErrorParse: {
            RequestError error{400, e.number(), plainParseMessage(library)};
            std::smatch match;
            // The position exists only inside the message text: "at column 7" gives 7. A message
            // worded otherwise still answers 400, without a position.
            if (std::regex_search(error.message, match, std::regex("at column ([0-9]+)"))) {
                error.position = std::stoll(match[1].str());
            }
            return error;
        }
        case ErrorTooManyClauses:
        case ErrorIllegalArgument:
        case ErrorNullArgument:
            return RequestError{400, e.number(), library};
        default:
            return RequestError{500, e.number(), library};
    }
}

// The whole number parameter `name`, `fallback` when absent.
int64_t numberParam(const httplib::Params& params, const char* name, int64_t fallback,
                    int64_t least, int64_t most) {
    auto found = params.find(name);
    if (found == params.end()) {
        return fallback;
    }
    const std::string& text = found->second;
    int64_t value = 0;
    size_t used = 0;
    try {
        // stoll stops at the first character that is no digit and reports how far it came: "12x"
        // gives 12 with `used` 2 of 3 characters. Comparing `used` with the length below refuses
        // such a tail. Text without a number, or one too large for 64 bits, throws and ends in the
        // same error.
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) {
        throw RequestError{400, ErrorIllegalArgument,
                           std::string(name) + ": not a whole number: '" + text + "'"};
    }
    // Both bounds are allowed values. A number outside is refused and not pulled to the nearest
    // bound, so the client learns that its page differs from what it asked for.
    if (value < least || value > most) {
        throw RequestError{400, ErrorIllegalArgument,
                           std::string(name) + ": " + std::to_string(value) + " is outside " +
                               std::to_string(least) + " to " + std::to_string(most)};
    }
    return value;
}

// Absent and empty look the same to the caller.
std::string textParam(const httplib::Params& params, const char* name) {
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

bool flagParam(const httplib::Params& params, const char* name, bool fallback) {
    auto found = params.find(name);
    if (found == params.end()) {
        return fallback;
    }
    const std::string& text = found->second;
    // Only these four lower-case words switch a flag off. Anything else switches it on, including
    // an empty value as in "snippets=".
    return !(text == "0" || text == "false" || text == "no" || text == "off");
}

// The fields named by every `field` parameter, each a comma-separated list.
std::vector<std::string> fieldParams(const httplib::Params& params) {
    std::vector<std::string> fields;
    const auto range = params.equal_range("field");
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& text = it->second;
        size_t start = 0;
        // `start` may equal the length, after a trailing comma or for empty text; that round finds
        // nothing to add and ends the loop. "title,,body" gives `title` and `body`, as empty names
        // are dropped.
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) {
                comma = text.size();
            }
            if (comma > start) {
                fields.push_back(text.substr(start, comma - start));
            }
            start = comma + 1;
        }
    }
    return fields;
}

// The names a client may sort by. The copies behind them stay inside, as parseSort maps one to the
// other.
std::vector<std::string> fieldNames(const SideRecord& record) {
    std::vector<std::string> sortable;
    for (const auto& entry : record.sortable) {
        sortable.push_back(entry.first);
    }
    return sortable;
}

// The parameters of a search: those of the address, and with a JSON body (for a query
// longer than an address holds) the members of its object, a list giving one each.
httplib::Params searchParams(const httplib::Request& req) {
    httplib::Params params = req.params;
    // Matching only the beginning accepts a content type with a charset after it. Other requests,
    // form posts among them, go on with the parameters the HTTP library read.
    if (req.method != "POST" ||
        req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        return params;
    }
    // With exceptions turned off, malformed text gives a discarded value, which is no object, so
    // one test catches both bad JSON and JSON of another kind.
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        throw RequestError{400, ErrorIllegalArgument, "the body is not a JSON object"};
    }
    const auto add = [&params](const std::string& name, const nlohmann::json& value) {
        if (value.is_string()) {
            params.emplace(name, value.get<std::string>());
        } else if (value.is_number() || value.is_boolean()) {
            // Turned into text so that body and address go through the same checks later: 20
            // becomes "20" and false becomes "false", which flagParam understands, while 1.5 is
            // refused by numberParam.
            params.emplace(name, value.dump());
        } else {
            throw RequestError{400, ErrorIllegalArgument,
                               name + ": give a string, a number or a list of strings"};
        }
    };
    for (const auto& [name, value] : body.items()) {
        // The parameters allow repeats, so {"field": ["title","body"]} reads like two `field`
        // parameters. A null, an object or a list inside a list is refused by `add`.
        if (value.is_array()) {
            for (const nlohmann::json& item : value) {
                add(name, item);
            }
        } else {
            add(name, value);
        }
    }
    return params;
}

// One object serves all request threads at once: the command is constant, the pool does its own
// locking, and whatever belongs to a request lives in local variables.
class Service {
  public:
    explicit Service(const ServeCommand& c) : command(c), pool(c.indexes) {}

    // The query and the page are checked before a lease is taken, so a request refused for those
    // opens no searchers. The sort has to wait, because parseSort needs the record of the
    // generation being searched.
    void search(const httplib::Request& req, httplib::Response& res) {
        const httplib::Params params = searchParams(req);
        const std::string query = textParam(params, "q");
        if (query.size() > MaxQueryBytes) {
            throw RequestError{413, ErrorIllegalArgument,
                               "q: the query is " + std::to_string(query.size()) +
                                   " bytes long, more than " + std::to_string(MaxQueryBytes)};
        }
        if (query.find_first_not_of(" \t\r\n") == std::string::npos) {
            throw RequestError{400, ErrorNullArgument, "q: the query is empty"};
        }
        const int64_t offset = numberParam(params, "offset", 0, 0, MaxOffset);
        const int64_t limit = numberParam(params, "limit", 10, 0, MaxLimit);
        Lease lease = pool.acquire();
        // A reference into the generation, valid because the lease holds it until the end of the
        // method.
        const SideRecord& record = lease.generation->record;
        // The empty analyzer selects the one recorded at indexing; the service offers no parameter
        // to change it.
        SearchRequest request =
            recordRequest(lease.open->indexes(), record, fieldParams(params), std::string());
        request.query = query;
        try {
            request.sort = parseSort(textParam(params, "sort"), record, "serve");
        } catch (const UsageError& e) {
            // Translated here because a bad sort is the client's mistake, and `guarded` has no
            // case of its own for UsageError.
            throw RequestError{400, ErrorIllegalArgument, e.what()};
        }
        request.maxClauses = static_cast<int32_t>(command.maxClauses);
        request.offset = offset;
        request.limit = limit;
        request.snippets = flagParam(params, "snippets", true);
        request.suggest = true;
        request.timeLimitMs = command.timeLimitMs;
        SearchResult result;
        try {
            result = tool::search(request, *lease.open);
        } catch (const SearchTimeLimit& e) {
            // Answered as 503 and not as a failure of the service: the query may be fine but took
            // longer than `timeLimitMs` allows.
            throw RequestError{503, ErrorNone, e.what()};
        }
        Json body = resultJson(result, offset, false, record);
        body["limit"] = limit;
        // Lets a client notice that two pages of one search came from different commits, where
        // ranks and document numbers may have moved.
        body["versions"] = lease.generation->versions;
        sendJson(res, 200, body);
    }

    void document(const httplib::Request& req, httplib::Response& res) {
        int64_t doc = -1;
        try {
            doc = std::stoll(req.matches[1].str());
        } catch (const std::exception&) {
            // Text that is no number, or a number too large, becomes -1 and so ends in the same
            // 404 as a document that does not exist.
            doc = -1;
        }
        Lease lease = pool.acquire();
        std::vector<StoredField> fields;
        if (doc < 0 || !lease.open->document(doc, fields)) {
            throw RequestError{404, ErrorOutOfBounds,
                               "no document " + req.matches[1].str() + " (the documents are 0 to " +
                                   std::to_string(lease.open->maxDoc() - 1) + ")"};
        }
        sendJson(res, 200, Json{{"doc", doc}, {"fields", fieldsJson(fields)}});
    }

    void info(httplib::Response& res) {
        Lease lease = pool.acquire();
        const SideRecord& record = lease.generation->record;
        Json indexes = Json::array();
        Json fields = Json::object();
        std::map<std::string, bool> fieldsIndexed;
        // Each index is described on its own, while the fields are joined over all of them.
        for (const std::string& path : lease.open->indexes()) {
            IndexSummary summary;
            try {
                summary = describeIndex(path);
            } catch (const KavrelError& e) {
                throw RequestError{503, e.number(),
                                   std::string("the index cannot be read: ") + e.narrowMessage()};
            }
            Json segments = Json::array();
            for (const SegmentSummary& segment : summary.segments) {
                segments.push_back({{"name", segment.name}, {"documents", segment.docCount}});
            }
            // Only the last part of the path is sent, so the answer does not show where on the
            // machine the indexes lie.
            indexes.push_back({{"name", std::filesystem::path(path).filename().string()},
                               {"version", summary.version},
                               {"documents", summary.numDocs},
                               {"max_doc", summary.maxDoc},
                               {"segments", std::move(segments)}});
            for (const FieldSummary& field : summary.fields) {
                // A new entry starts as false, and one index is enough to make it true: a field
                // indexed in the first and merely stored in the second is reported as indexed.
                bool& indexed = fieldsIndexed[field.name];
                indexed = indexed || field.indexed;
            }
        }
        for (const auto& [name, indexed] : fieldsIndexed) {
            fields[name] = {{"indexed", indexed}};
        }
        sendJson(res, 200,
                 Json{{"documents", lease.open->numDocs()},
                      {"max_doc", lease.open->maxDoc()},
                      {"versions", lease.generation->versions},
                      {"indexes", std::move(indexes)},
                      {"fields", std::move(fields)},
                      {"text_fields", record.textFields},
                      {"keyword_fields", record.keywordFields},
                      {"sortable", fieldNames(record)}});
    }

    void terms(const httplib::Request& req, httplib::Response& res) {
        // At least 1, unlike a search, where a limit of 0 asks for the total without hits.
        const int64_t limit = numberParam(req.params, "limit", 10, 1, MaxTerms);
        const std::string prefix = req.get_param_value("prefix");
        if (prefix.size() > MaxQueryBytes) {
            throw RequestError{413, ErrorIllegalArgument, "prefix: longer than the query limit"};
        }
        Lease lease = pool.acquire();
        // Without a field: the words of every text field, their counts added.
        std::vector<std::string> fields = fieldParams(req.params);
        if (fields.empty()) {
            fields = lease.generation->record.textFields;
        }
        std::map<std::string, int64_t> merged;
        for (const std::string& field : fields) {
            // The limit applies to each field here and again to the joined list below, so no more
            // than fields times limit terms are held at once.
            for (const auto& [text, docFreq] : lease.open->terms(field, prefix, limit)) {
                // Counts are added per field: a word in 3 titles and 5 bodies shows 8, even where
                // a title and a body belong to the same document.
                merged[text] += docFreq;
            }
        }
        Json list = Json::array();
        // The map hands the terms out in byte order, so the list is alphabetical and not ordered
        // by count.
        for (const auto& [text, docFreq] : merged) {
            if (int64_t(list.size()) == limit) {
                break;
            }
            list.push_back({{"term", text}, {"documents", docFreq}});
        }
        sendJson(res, 200,
                 Json{{"fields", fields}, {"prefix", prefix}, {"terms", std::move(list)}});
    }

    // Goes through the pool like a search, so it answers 503 as long as no index could be opened.
    // Once one is open, a newer commit that fails to open does not turn it unhealthy.
    void health(httplib::Response& res) {
        Lease lease = pool.acquire();
        sendJson(res, 200,
                 Json{{"status", "ok"},
                      {"documents", lease.open->numDocs()},
                      {"versions", lease.generation->versions}});
    }

  private:
    const ServeCommand command;
    SearcherPool pool;
};

// Runs a route, answering its failures as JSON errors.
template <typename Route>
httplib::Server::Handler guarded(Route route) {
    // The route is copied into the handler, which outlives this call. RequestError already carries
    // its answer, KavrelError is translated by number, and other standard exceptions become a 500
    // with their message.
    return [route](const httplib::Request& req, httplib::Response& res) {
        try {
            route(req, res);
        } catch (const RequestError& e) {
            sendError(res, e);
        } catch (const KavrelError& e) {
            sendError(res, libraryError(e));
        } catch (const std::exception& e) {
            sendError(res, RequestError{500, ErrorNone, e.what()});
        }
    };
}

// Texts for errors the HTTP library raises itself, before or without a route, where only the
// status is known.
std::string statusMessage(const httplib::Request& req, int status) {
    switch (status) {
        case 400:
            return "the request is malformed";
        case 404:
            return "no such page: " + req.path;
        case 405:
            return "the method is not allowed here";
        case 413:
            return "the request is too large";
        case 414:
            return "the request line is too long; send a long query to /api/search by POST, as "
                   "a JSON object";
        default:
            return "the request failed";
    }
}

}  // namespace

int runServe(const ServeCommand& c) {
    // The signals end the service through one thread of their own; every other thread
    // leaves them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before any thread is started, since new threads inherit the mask. A thread without
    // it could receive the signal and end the process at once, cutting off running requests.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed raises this signal, which by default ends the
    // process; ignored, the write just fails.
    signal(SIGPIPE, SIG_IGN);

    Service service(c);
    httplib::Server server;
    // hardware_concurrency may return 0 when the count is unknown, hence at least one.
    const size_t threads =
        c.threads > 0 ? size_t(c.threads) : std::max(1u, std::thread::hardware_concurrency());
    // The server takes ownership of the queue, so it is not deleted here.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // No request carries a body but a search form.
    server.set_payload_max_length(4 * MaxQueryBytes);
    // Another process may not listen on the same port beside the service (the library's
    // default lets it).
    server.set_socket_options([](int sock) {
        // Lets a restarted service bind its port while old connections on it are still winding
        // down.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_keep_alive_max_count(1000);
    // An answer leaves in more than one write: without this each waits for the client's
    // delayed acknowledgement (some 40 ms).
    server.set_tcp_nodelay(true);
    // Bounds how long a client that sends or reads nothing can occupy one of the pool's threads.
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    httplib::Headers headers = {{"X-Content-Type-Options", "nosniff"},
                                {"Cache-Control", "no-store"}};
    // Without a configured origin no such header is sent, and browsers keep scripts of other sites
    // from reading the answers.
    if (!c.cors.empty()) {
        headers.emplace("Access-Control-Allow-Origin", c.cors);
        headers.emplace("Vary", "Origin");
    }
    server.set_default_headers(headers);

    // The handlers hold `service` by reference. It is declared before `server` and so is destroyed
    // after it.
    auto search = guarded([&service](const httplib::Request& req, httplib::Response& res) {
        service.search(req, res);
    });
    server.Get("/api/search", search);
    server.Post("/api/search", search);
    // Takes any single path segment, so "/api/doc/abc" reaches `document` and gets its message
    // about the valid range.
    server.Get(R"(/api/doc/([^/]+))",
               guarded([&service](const httplib::Request& req, httplib::Response& res) {
                   service.document(req, res);
               }));
    server.Get("/api/info", guarded([&service](const httplib::Request&, httplib::Response& res) {
                   service.info(res);
               }));
    server.Get("/api/terms",
               guarded([&service](const httplib::Request& req, httplib::Response& res) {
                   service.terms(req, res);
               }));
    server.Get("/health", guarded([&service](const httplib::Request&, httplib::Response& res) {
                   service.health(res);
               }));
    const auto page = [](const char* text, const char* type) {
        // Only the pointers are captured, so the texts must last as long as the server, as the
        // page constants do.
        return [text, type](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Security-Policy",
                           "default-src 'none'; script-src 'self'; style-src 'self'; "
                           "connect-src 'self'; img-src 'self'; base-uri 'none'; "
                           "form-action 'self'; frame-ancestors 'none'");
            res.set_content(text, type);
        };
    };
    server.Get("/", page(kServePageHtml, "text/html; charset=utf-8"));
    server.Get("/app.js", page(kServePageScript, "text/javascript; charset=utf-8"));
    server.Get("/app.css", page(kServePageStyle, "text/css; charset=utf-8"));
    // The page has no icon: an empty answer, not a 404 in the browser's console.
    server.Get("/favicon.ico",
               [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // Routes that failed have already written their JSON through `guarded`; replacing it would
        // lose the message. Only answers still without a body are filled in.
        if (res.body.empty()) {
            sendError(res, RequestError{res.status, ErrorNone, statusMessage(req, res.status)});
        }
    });

    // Port 0 lets the system choose a free one, and the chosen number is what gets printed. Either
    // way of binding reports failure as a negative port.
    const int port = c.port == 0 ? server.bind_to_any_port(c.bind)
                                 : (server.bind_to_port(c.bind, c.port) ? c.port : -1);
    // Thrown before the stopper thread exists; leaving the function with that thread unjoined
    // would terminate the program.
    if (port < 0) {
        throw UsageError("serve", "cannot listen on " + c.bind + " port " + std::to_string(c.port));
    }
    // An IPv6 address needs brackets in a URL to keep its colons apart from the port: "::1" is
    // printed as "[::1]".
    const bool ipv6 = c.bind.find(':') != std::string::npos;
    std::cout << "listening on http://" << (ipv6 ? "[" + c.bind + "]" : c.bind) << ":" << port
              << "/" << std::endl;

    std::atomic<bool> done{false};
    std::thread stopper([&server, &done, &stopSignals] {
        // 200 ms: the wait is cut into short pieces so that the thread also sees `done` when the
        // server ends without a signal.
        const timespec wait{0, 200 * 1000 * 1000};
        while (!done.load()) {
            // Returns the signal's number, or -1 when the time runs out or the wait is
            // interrupted, and then the loop goes round again. It works because the signals are
            // blocked and stay pending until fetched here.
            if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) {
                server.stop();
                return;
            }
        }
    });
    // Blocks until the stopper calls stop or listening fails.
    const bool listened = server.listen_after_bind();
    // Set before the join, which would otherwise wait for a signal that may never come; the
    // stopper then ends within about 200 ms.
    done = true;
    stopper.join();
    return listened ? 0 : 2;
}

}  // namespace tool
}  // namespace vornix
