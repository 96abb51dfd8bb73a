// The vornix command-line tool: option parsing, exit statuses and error reports.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "CheckCommand.h"
#include "Commands.h"
#include "IndexBackend.h"
#include "PlainErrors.h"
#include "RemoteForward.h"
#include "SearchCommand.h"
#include "ServeCommand.h"
#ifdef VORNIX_TOOL_REMOTE
#include "ShardServeCommand.h"
#endif
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace {

using vornix::tool::UsageError;

// Keyed by command name. The entry under the empty name is the general line that usageFailure
// falls back on through at(""), which throws if that entry is removed.
const std::map<std::string, std::vector<std::string>> kUsage = {
    {"", {"vornix index|search|serve|check|delete|optimize|merge|info|terms|unlock ..."}},
    {"index", {"vornix index INDEX PATH...", "vornix index INDEX --jsonl FILE"}},
    {"search", {"vornix search INDEX QUERY...", "vornix search --remote HOST:PORT,... QUERY..."}},
    {"serve",
     {"vornix serve INDEX [--index MORE ...] [--bind ADDR] [--port N] [--threads N]",
      "vornix serve --grpc ADDR:PORT INDEX"}},
    {"check", {"vornix check INDEX [--json] [--quick]"}},
    {"delete", {"vornix delete INDEX FIELD TEXT"}},
    {"optimize", {"vornix optimize INDEX"}},
    {"merge", {"vornix merge INDEX SOURCE..."}},
    {"info", {"vornix info INDEX"}},
    {"terms", {"vornix terms INDEX FIELD"}},
    {"unlock", {"vornix unlock INDEX [--force]"}},
};

// Ends a run that was called wrongly with status 1, while library errors end with 2. For `index`
// it prints "vornix index: " and the message, then the two usage lines, the second indented by
// seven spaces to stand under the text after "usage: ". An empty command gives the general form of
// all three parts.
int usageFailure(const std::string& command, const std::string& message) {
    std::cerr << "vornix" << (command.empty() ? "" : " " + command) << ": " << message << "\n";
    auto it = kUsage.find(command);
    // Both arms are lvalues inside the constant map, so the reference binds to the stored list
    // without copying it.
    const auto& lines = it != kUsage.end() ? it->second : kUsage.at("");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::cerr << (i == 0 ? "usage: " : "       ") << lines[i] << "\n";
    }
    std::cerr << "run 'vornix" << (command.empty() ? "" : " " + command) << " --help' for more\n";
    return 1;
}

// `index` is the folder the command works on (empty when it has none): a lock that could
// not be taken there is reported with its holder.
// With `json` (search --json) the error is also one JSON object on standard error, with
// the library's own number and text beside the plain words.
int libraryFailure(const KavrelError& e, const std::string& index, bool json = false) {
    // Only parse errors are reworded. The tests for hints further down look at e.narrowMessage()
    // instead of `plain`, so a new wording there cannot switch a hint off.
    const std::string plain = e.number() == ErrorParse
                                  ? vornix::tool::plainParseMessage(e.narrowMessage())
                                  : std::string(e.narrowMessage());
    // The ending about --max-clauses needs a folder name as well as the error number; main passes
    // searchIndex for a search, so a purely remote search gets the message without it.
    std::cerr << "error " << e.number() << ": " << plain
              << (e.number() == ErrorTooManyClauses && !index.empty() ? "; --max-clauses raises it"
                                                                      : "")
              << "\n";
    // dump() without an indent writes a single line, so a program reading standard error can pick
    // the object out after the plain line above it.
    if (json) {
        nlohmann::json report;
        report["error"] = {
            {"number", e.number()}, {"message", plain}, {"library_message", e.narrowMessage()}};
        std::cerr << report.dump() << "\n";
    }
    // The error number is shared by other failures, so the message text decides as well. The piece
    // searched for must match the library's wording letter for letter, or the hint silently stops
    // appearing; the two tests below depend on the text in the same way.
    if (e.number() == ErrorRuntime && std::strstr(e.narrowMessage(), "cannot sort by field ")) {
        std::cerr << "hint: 'vornix index ... --sortable FIELD' adds an untokenized copy of a "
                     "text field that --sort then uses\n";
    }
    if (e.number() == ErrorIo && std::strstr(e.narrowMessage(), "the index is damaged: ")) {
        std::cerr << "hint: nothing was written; 'vornix check INDEX' reads every file and "
                     "reports the damage\n";
    }
    if (e.number() == ErrorIo && std::strstr(e.narrowMessage(), "Lock obtain timed out")) {
        // Becomes true once one listed lock has a running holder, and then chooses between the two
        // hints. With an empty folder name no locks are looked up and the hint about `unlock` is
        // given.
        bool alive = false;
        if (!index.empty()) {
            for (const vornix::tool::LockState& lock : vornix::tool::lockStates(index)) {
                // A lock that is held by an unknown holder prints no line and does not count as
                // alive, so on its own it leads to the second hint.
                if (lock.held && lock.known) {
                    std::cerr << lock.name << " held by " << lock.holder
                              << (lock.alive ? " (running)" : "") << "\n";
                    alive = alive || lock.alive;
                }
            }
        }
        if (alive) {
            std::cerr << "hint: another writer is working on the index; wait for it to end\n";
        } else {
            std::cerr << "hint: the index is in use by another writer, or a crashed one left"
                         " its lock files;\n      'vornix unlock INDEX' removes them (it refuses"
                         " while their holder runs)\n";
        }
    }
    return 2;
}

// Options that every writing command tunes the same way.
struct Limits {
    // Kept as int64_t although it is the 32-bit maximum: CLI::Range takes both bounds as one type,
    // and the lower bounds beside it are written int64_t(...). Larger values are thus refused
    // during parsing.
    static constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();
};

// The option parser reads a value written "[a,b]" as a list and drops its brackets, which
// would turn the range query [apple TO pie] into the words apple TO pie. Query words that
// look like that travel behind a mark the parser does not know, taken off after parsing.
constexpr char kShieldMark = '\x1f';

// Returns a copy of the arguments with the mark put before each bracketed word that is not an
// option's value. `vornix search idx "[apple TO pie]"` has its fourth argument changed to the mark
// followed by [apple TO pie]. For other commands the copy is returned unchanged. The options of
// `search` must be declared before the call, because they tell which arguments are values.
std::vector<std::string> shieldBracketedQueryWords(int argc, char** argv, const CLI::App& search) {
    std::vector<std::string> args(argv, argv + argc);
    if (argc < 2 || args[1] != search.get_name()) {
        return args;
    }
    // After a bare "--" words starting with '-' are query text too, so the option test is switched
    // off and only the bracket test remains.
    bool positionalOnly = false;
    for (size_t n = 2; n < args.size(); ++n) {
        const std::string& arg = args[n];
        if (!positionalOnly && arg == "--") {
            positionalOnly = true;
        } else if (!positionalOnly && arg.size() > 1 && arg[0] == '-') {
            // An argument with '=' carries its own value, so nothing after it needs skipping. For
            // the others the declared option is looked up; an unknown name gives null and is left
            // for the parser to reject.
            const CLI::Option* option =
                arg.find('=') == std::string::npos ? search.get_option_no_throw(arg) : nullptr;
            // Flags expect no items, so the word after them is still examined. For an option such
            // as --field the value is stepped over: a mark put there would stay, since unshield is
            // only run on the query words.
            if (option != nullptr && option->get_items_expected_max() > 0) {
                ++n;  // the option's value, left as it is
            }
        } else if (arg.size() >= 2 && arg.front() == '[' && arg.back() == ']') {
            // The size test comes first in the condition, so front() and back() are not called on
            // an empty argument. The word is marked whole and its brackets stay in place.
            args[n] = kShieldMark + arg;
        }
    }
    return args;
}

// Takes one mark off the front of each word that has it. Words without a mark pass unchanged, so
// main can run it again over a query that has gained a word.
void unshield(std::vector<std::string>& words) {
    for (std::string& word : words) {
        if (!word.empty() && word[0] == kShieldMark) {
            word.erase(0, 1);
        }
    }
}

}  // namespace

// Control runs in a fixed order: a possible hand-over to another tool, the declaration of all
// options, the test for an unknown command, parsing, then one branch per command. Most branches
// fill `out`, which is printed only when nothing was thrown. The status is 1 for wrong usage and 2
// for library and other errors; index, serve and check can set their own.
int main(int argc, char** argv) {
#ifdef VORNIX_TOOL_FORWARD
    // Decided on the raw arguments, before any parsing. No result is taken from the hand-over: if
    // the call returns, main goes on with its own parser.
    if (vornix::tool::needsRemoteTool(argc, argv)) {
        vornix::tool::runRemoteToolFor(argc, argv);
    }
#endif
#ifdef VORNIX_TOOL_REMOTE
    // Has to come before the parser, because --grpc is not declared among the options of `serve`
    // below and would be rejected as unknown.
    if (vornix::tool::wantsShardServe(argc, argv)) {
        return vornix::tool::runShardServe(argc, argv);
    }
#endif
    CLI::App app{"vornix: build, inspect and search full-text indexes", "vornix"};
    // Exactly one command must be given. The later calls of get_subcommands().front() rely on
    // this, as the list cannot be empty once parsing has succeeded.
    app.require_subcommand(1);
    // The two literals are joined at compile time, so VORNIX_VERSION_TEXT has to be a string
    // literal. The parser reports the flag by throwing, and the handler for ParseError below
    // prints the text with status 0.
    app.set_version_flag("--version", "vornix " VORNIX_VERSION_TEXT);
    // An option that a command does not know is an error there and is not tried on the main
    // program, so --version works only before a command. Subcommands inherit this setting when
    // they are created, so it belongs before the first add_subcommand.
    app.fallthrough(false);

    // The options are bound by reference to the fields of `ix`: parsing writes straight into it,
    // and a field whose option is not given keeps its initial value. It must therefore live until
    // runIndex has used it.
    vornix::tool::IndexCommand ix;
    CLI::App* index = app.add_subcommand(
        "index", "Index text files (folders recursively) or JSON Lines documents");
    index->add_option("INDEX", ix.index, "Index folder (created when missing)")->required();
    index->add_option("PATH", ix.paths, "Files or folders to index");
    index->add_option("--jsonl", ix.jsonl,
                      "JSON Lines file to index, one object a line ('-' for standard input)");
    index->add_flag("--create", ix.create, "Erase the index and start afresh");
    index->add_flag("--append", ix.append,
                    "Add every document, also one whose key (the path, or the first keyword "
                    "field) is in the index already; by default it replaces that one");
    index->add_flag("--strict", ix.strict, "Fail (exit status 2) when a JSON line is skipped");
    index
        ->add_option(
            "--analyzer", ix.analyzer,
            "Analyzer: standard, simple, whitespace, stop, keyword or english (default: the "
            "one recorded for the index, else standard)")
        ->check(CLI::IsMember(vornix::tool::analyzerNames()));
    // An option bound to a list would otherwise go on taking the words after it. With extra
    // arguments off, `--keyword id idx docs` takes only id and leaves idx and docs for INDEX and
    // PATH; further fields need the option again.
    index
        ->add_option("--keyword", ix.keywords,
                     "JSON field stored and indexed as one term (repeatable; default id)")
        ->allow_extra_args(false);
    index
        ->add_option("--sortable", ix.sortable,
                     "Tokenized field that also gets an untokenized copy for --sort (repeatable)")
        ->allow_extra_args(false);
    // The pointer is kept so that --store-contents can name this flag as its opposite. Giving both
    // fails in parsing and ends as a usage error.
    CLI::Option* noStore = index->add_flag("--no-store", ix.noStore,
                                           "Store only the keyword fields of JSON Lines documents");
    index->add_flag("--store-contents", ix.storeContents, "Store the text of indexed files")
        ->excludes(noStore);
    index->add_option("--merge-factor", ix.mergeFactor, "Segments merged at once (>= 2)")
        ->check(CLI::Range(int64_t(2), Limits::Int32Max));
    index
        ->add_option("--max-buffered-docs", ix.maxBufferedDocs,
                     "Documents buffered in memory before they are written (>= 1)")
        ->check(CLI::Range(int64_t(1), Limits::Int32Max));
    // Zero is inside the accepted range because it stands for no limit, unlike the options around
    // it whose range starts at 1 or 2.
    index
        ->add_option(
            "--max-field-length", ix.maxFieldLength,
            "Tokens indexed per field; the fields cut are counted (default and 0: no limit)")
        ->check(CLI::Range(int64_t(0), Limits::Int32Max));
    index
        ->add_option("--threads", ix.threads,
                     "Threads inverting documents (default: the cores, at most 8)")
        ->check(CLI::Range(int64_t(1), int64_t(256)));
    index
        ->add_option("--ram-buffer", ix.ramBufferMB,
                     "MiB of memory for buffered documents before a segment is written "
                     "(default 64; not with --max-buffered-docs)")
        ->check(CLI::Range(1.0, 1048576.0));
    index
        ->add_option("--commit-every", ix.commitEverySeconds,
                     "Seconds between commits with the memory budget (default 60; 0: only "
                     "as segments are written)")
        ->check(CLI::Range(0.0, 1e9));
    index
        ->add_option("--max-segments", ix.maxSegments,
                     "At the end, merge the newest segments so that at most N remain")
        ->check(CLI::Range(int64_t(1), Limits::Int32Max));
    index->add_flag("--no-compound", ix.noCompound, "Keep each segment's files apart");
    index->add_flag("--optimize", ix.optimize, "Merge the index into one segment at the end");

    // The values for `search` are gathered in separate variables because the meaning of the first
    // word is only known after parsing. SearchCommand is built from them in the branch that runs
    // it.
    std::string searchIndex;
    std::vector<std::string> query;
    std::vector<std::string> moreIndexes;
    std::string searchAnalyzer;
    std::vector<std::string> searchFields;
    std::string sortText;
    int64_t maxClauses = 1024;
    int64_t limit = 10;
    int64_t offset = 0;
    bool json = false;
    bool explain = false;
    bool noSnippets = false;
    std::string mark;
    std::vector<std::string> remotes;
    bool partial = false;
    int64_t deadlineMs = 2000;
    std::string tokenFile;
    std::string tlsCa;
    CLI::App* search = app.add_subcommand("search", "Search one or several indexes or shards");
    // Without --remote both are required (checked after parsing); with it every word is
    // the query's, and local indexes come with --index.
    search->add_option("INDEX", searchIndex, "Index folder (none with --remote)");
    search->add_option("QUERY", query, "Query text");
    // The comma splits one value into several services, and turning extra arguments off keeps the
    // query out of the list. `--remote a:1,b:2 apple pie` gives the services a:1 and b:2, while
    // apple lands in INDEX and pie in QUERY; the search branch puts them together again.
    search
        ->add_option("--remote", remotes,
                     "Shard services HOST:PORT,... (vornix serve --grpc) searched after the "
                     "indexes; the query is parsed as the shards' indexes were written")
        ->delimiter(',')
        ->allow_extra_args(false);
    search->add_flag("--partial", partial,
                     "Answer from the shards that answer and name the others (default: a shard "
                     "that does not answer fails the search)");
    search
        ->add_option("--deadline", deadlineMs,
                     "Milliseconds each call to a shard may take "
                     "(default 2000)")
        ->check(CLI::Range(int64_t(1), Limits::Int32Max));
    search->add_option("--token-file", tokenFile,
                       "File whose first line is the shards' token (default: the "
                       "VORNIX_SHARD_TOKEN environment variable)");
    search->add_option("--tls-ca", tlsCa,
                       "PEM file of the authorities the shards' certificates are signed by: "
                       "TLS to every shard");
    search->add_option("--index", moreIndexes, "A further index to search (repeatable)")
        ->allow_extra_args(false);
    search
        ->add_option("--analyzer", searchAnalyzer,
                     "Analyzer of the text fields (default: each field's own from indexing, "
                     "else standard)")
        ->check(CLI::IsMember(vornix::tool::analyzerNames()));
    search->add_option("--max-clauses", maxClauses, "Boolean clause limit (default 1024)")
        ->check(CLI::Range(int64_t(1), Limits::Int32Max));
    search
        ->add_option("--field", searchFields,
                     "Field searched by words without a field (repeatable; default: every text "
                     "field)")
        ->allow_extra_args(false);
    search->add_option("--limit", limit, "Hits shown (default 10)")
        ->check(CLI::Range(int64_t(0), Limits::Int32Max));
    search->add_option("--offset", offset, "Hits skipped first")
        ->check(CLI::Range(int64_t(0), Limits::Int32Max));
    search->add_option("--sort", sortText, "FIELD[,FIELD...], '-' before a field: descending");
    search->add_flag("--json", json, "One JSON object with the total and the hits");
    search->add_flag("--explain", explain, "Explain each hit's score");
    search->add_flag("--no-snippets", noSnippets, "Leave out the snippet of each hit");
    search->add_option("--mark", mark,
                       "OPEN,CLOSE around matched words of snippets (default: bold on a "
                       "terminal, [ ] otherwise); --json gives spans as character offsets");

    vornix::tool::ServeCommand sv;
    // INDEX and the repeated --index are kept apart here and joined in the branch for `serve`, so
    // that INDEX comes first wherever it stood on the command line.
    std::string serveIndex;
    std::vector<std::string> serveMore;
    CLI::App* serve = app.add_subcommand(
        "serve", "Serve one or several indexes over HTTP: a JSON API and a search page");
    serve->footer(
        "vornix serve --grpc ADDR:PORT INDEX serves one index as a shard to remote "
        "searchers over gRPC instead (127.0.0.1 when ADDR is left out)");
    serve->add_option("INDEX", serveIndex, "Index folder (answered with 503 until it opens)")
        ->required();
    serve->add_option("--index", serveMore, "A further index served with it (repeatable)")
        ->allow_extra_args(false);
    serve->add_option("--bind", sv.bind,
                      "Address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)");
    serve->add_option("--port", sv.port, "Port (default 8080; 0: a free one, printed)")
        ->check(CLI::Range(0, 65535));
    serve->add_option("--threads", sv.threads, "Threads answering requests (default: the cores)")
        ->check(CLI::Range(1, 1024));
    serve->add_option("--cors", sv.cors,
                      "Origin allowed to call the API from its own pages (default: none)");
    serve->add_option("--max-clauses", sv.maxClauses, "Boolean clause limit (default 1024)")
        ->check(CLI::Range(int64_t(1), Limits::Int32Max));
    serve
        ->add_option("--time-limit", sv.timeLimitMs,
                     "Milliseconds a search may take before it is answered with 503 (default "
                     "10000; 0: no limit)")
        ->check(CLI::Range(int64_t(0), Limits::Int32Max));

    std::string checkIndex;
    bool checkJson = false;
    bool checkQuick = false;
    CLI::App* check = app.add_subcommand(
        "check", "Read every file of an index and report any damage (exit 2 when damaged)");
    check->add_option("INDEX", checkIndex, "Index folder")->required();
    check->add_flag("--json", checkJson, "One JSON object with the findings and the counts");
    check->add_flag("--quick", checkQuick,
                    "Only the catalogue, the file sizes and the term dictionary's order");

    // Positional words are filled in the order of the declarations below: `vornix delete idx id
    // 42` sets the folder idx, the field id and the text 42. Reordering the add_option calls would
    // change which argument means what.
    std::string deleteIndex, deleteField, deleteText;
    CLI::App* del = app.add_subcommand("delete", "Delete the documents holding a term");
    del->add_option("INDEX", deleteIndex, "Index folder")->required();
    del->add_option("FIELD", deleteField, "Field name")->required();
    del->add_option("TEXT", deleteText, "The term's exact text (not analysed)")->required();

    std::string optimizeIndex;
    CLI::App* optimize = app.add_subcommand("optimize", "Merge all segments into one");
    optimize->add_option("INDEX", optimizeIndex, "Index folder")->required();

    std::string mergeIndex;
    std::vector<std::string> mergeSources;
    CLI::App* merge = app.add_subcommand("merge", "Add other indexes into INDEX");
    merge->add_option("INDEX", mergeIndex, "Index folder (created when missing)")->required();
    // Takes all the words after the first, and at least one is needed: `vornix merge all a b` adds
    // a and b into all.
    merge->add_option("SOURCE", mergeSources, "Index folders to add")->required();

    std::string infoIndex;
    CLI::App* info = app.add_subcommand("info", "Version, segments, documents, fields and files");
    info->add_option("INDEX", infoIndex, "Index folder")->required();

    std::string termsIndex, termsField;
    // Zero lies outside the range that --top accepts, so runTerms can tell from it that the option
    // was not given.
    int64_t top = 0;
    CLI::App* terms = app.add_subcommand("terms", "Terms of a field with their document frequency");
    terms->add_option("INDEX", termsIndex, "Index folder")->required();
    terms->add_option("FIELD", termsField, "Field name")->required();
    terms->add_option("--top", top, "Only the N most frequent terms, most frequent first")
        ->check(CLI::Range(int64_t(1), std::numeric_limits<int64_t>::max()));

    std::string unlockIndex;
    CLI::App* unlock = app.add_subcommand("unlock", "Remove the lock files a crashed writer left");
    unlock->add_option("INDEX", unlockIndex, "Index folder")->required();
    bool forceUnlock = false;
    unlock->add_flag("--force", forceUnlock,
                     "Remove the locks also while their holder runs (a second writer may then "
                     "lose its documents and the holder's)");

    // Stays empty until a command is recognised, which makes usageFailure print the general usage.
    std::string commandName;
    // Must list the same names as the add_subcommand calls above. A command missing here would be
    // refused as unknown before the parser saw it.
    static const std::set<std::string> kCommands{"index",    "search", "serve", "check", "delete",
                                                 "optimize", "merge",  "info",  "terms", "unlock"};
    // Looks only at the first argument. One that starts with '-' is left to the parser, which
    // handles --help and --version; an empty argument counts as an unknown command.
    if (argc >= 2 && argv[1][0] != '-' && kCommands.count(argv[1]) == 0) {
        return usageFailure("", std::string("unknown command ") + argv[1]);
    }
    std::vector<std::string> shielded = shieldBracketedQueryWords(argc, argv, *search);
    // Holds pointers into the strings of `shielded`, so that vector must neither change nor go
    // away before parsing is done. The program name stays in front, where the parser expects it.
    std::vector<char*> shieldedArgv;
    for (std::string& arg : shielded) {
        shieldedArgv.push_back(arg.data());
    }
    try {
        app.parse(static_cast<int>(shieldedArgv.size()), shieldedArgv.data());
        // Only the words bound to QUERY are cleaned here. With --remote the first query word is
        // still in searchIndex and is cleaned in the search branch.
        unshield(query);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so its handler has to stand first. help() follows
        // the command already recognised: `vornix search --help` prints the help of `search`.
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        // With an empty filter get_subcommands lists every declared command, not only the parsed
        // ones, so parsed() picks the one that was being read when the error came. If there is
        // none, commandName stays empty.
        for (CLI::App* sub : app.get_subcommands({})) {
            if (sub->parsed()) {
                commandName = sub->get_name();
            }
        }
        // An exit code of zero marks a request such as --version and not a mistake; exit() prints
        // its text and returns the status.
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        // The parser's own exit codes are not passed on: every real parse error ends with the
        // status 1 of usageFailure.
        return usageFailure(commandName, e.what());
    }
    commandName = app.get_subcommands().front()->get_name();

    // Collects what a command has to say. Each handler below returns without printing it, so text
    // gathered before an exception does not reach standard output.
    std::string out;
    int status = 0;
    try {
        CLI::App* command = app.get_subcommands().front();
        if (command == index) {
            vornix::tool::installStopHandlers();
            status = vornix::tool::runIndex(ix, out);
        } else if (command == search) {
            std::vector<std::string> localIndexes;
            if (remotes.empty()) {
                // The parser could not require these two words, because with --remote no INDEX is
                // needed. The message names the first one missing.
                if (searchIndex.empty() || query.empty()) {
                    throw UsageError(
                        "search", searchIndex.empty() ? "INDEX is required" : "QUERY is required");
                }
                localIndexes.push_back(searchIndex);
            } else if (!searchIndex.empty()) {
                // With --remote the parser still put the first word into INDEX. For `--remote h:1
                // apple pie` searchIndex is apple and the query is pie; inserting at the front
                // restores the order apple, pie.
                query.insert(query.begin(), searchIndex);
                // Emptied so that a query word is not later taken for a folder, either by the
                // choice of searchIndex below or by the error report.
                searchIndex.clear();
                // The word just moved may still carry its mark, as it was not among the query
                // words when they were first cleaned.
                unshield(query);
            }
            // Catches a remote search without any words; a local one has already been refused
            // above.
            if (query.empty()) {
                throw UsageError("search", "QUERY is required");
            }
            // The values are matched to the members by position alone. Several neighbours have the
            // same type, such as json, explain and noSnippets, so a swapped pair would still
            // compile. The terminal test is made on standard output, where main prints the result.
            vornix::tool::SearchCommand sc{localIndexes,
                                           query,
                                           searchAnalyzer,
                                           maxClauses,
                                           searchFields,
                                           limit,
                                           offset,
                                           sortText,
                                           json,
                                           explain,
                                           noSnippets,
                                           mark,
                                           isatty(STDOUT_FILENO) != 0,
                                           remotes,
                                           partial,
                                           deadlineMs,
                                           tokenFile,
                                           tlsCa};
            // INDEX comes first, then the --index folders in the order given. In a remote search
            // only the latter are present.
            sc.indexes.insert(sc.indexes.end(), moreIndexes.begin(), moreIndexes.end());
            // From here on searchIndex only serves error reports. A remote search that also has
            // `--index x` is reported with x; without local folders it stays empty.
            if (searchIndex.empty() && !sc.indexes.empty()) {
                searchIndex = sc.indexes.front();
            }
            // No status is taken from the search, so it ends with 0 unless something is thrown.
            vornix::tool::runSearch(sc, out);
        } else if (command == serve) {
            sv.indexes.push_back(serveIndex);
            sv.indexes.insert(sv.indexes.end(), serveMore.begin(), serveMore.end());
#ifdef VORNIX_TOOL_SERVE
            status = vornix::tool::runServe(sv);
#else
            // Reached only when vornix-remote could not be started in this one's place.
            throw UsageError("serve",
                             "it runs vornix-remote, which is not installed beside vornix");
#endif
        } else if (command == check) {
            // The status comes from the check itself, so its findings can be printed on standard
            // output and the run still end with a failure.
            status = vornix::tool::runCheck(checkIndex, checkJson, checkQuick, out);
        } else if (command == del) {
            vornix::tool::runDelete(deleteIndex, deleteField, deleteText, out);
        } else if (command == optimize) {
            vornix::tool::runOptimize(optimizeIndex, out);
        } else if (command == merge) {
            vornix::tool::runMerge(mergeIndex, mergeSources, out);
        } else if (command == info) {
            vornix::tool::runInfo(infoIndex, out);
        } else if (command == terms) {
            vornix::tool::runTerms(termsIndex, termsField, top, out);
        } else if (command == unlock) {
            vornix::tool::runUnlock(unlockIndex, forceUnlock, out);
        }
    } catch (const UsageError& e) {
        // The exception carries the command it belongs to, which selects the usage lines shown.
        return usageFailure(e.command, e.what());
    } catch (const vornix::tool::IndexRunFailure& e) {
        // The failure wraps the library's error, which is reported like any other, lock holders
        // and hints included. The line about what was committed follows on standard error, since
        // `out` is dropped here.
        libraryFailure(e.error, ix.index);
        std::cerr << e.committedLine << "\n";
        return 2;
    } catch (const KavrelError& e) {
        // Only these four commands pass a folder on for the report of lock holders; the rest get
        // an empty name. The last arm makes the whole expression a temporary, which the constant
        // reference keeps alive. Inside this handler the name hides the `index` command above.
        const std::string& index = commandName == "index"      ? ix.index
                                   : commandName == "delete"   ? deleteIndex
                                   : commandName == "optimize" ? optimizeIndex
                                   : commandName == "merge"    ? mergeIndex
                                                               : std::string();
        // A search passes its folder so that the ending about --max-clauses can appear. The JSON
        // report is tied to the command too, so it follows the --json of `search` and not that of
        // `check`.
        return libraryFailure(e, commandName == "search" ? searchIndex : index,
                              commandName == "search" && json);
    } catch (const std::exception& e) {
        // Reached by exceptions that none of the handlers above took. They have no library number,
        // so the command's name introduces the message.
        std::cerr << "vornix " << commandName << ": " << e.what() << "\n";
        return 2;
    }
    // Reached only when no exception was thrown, though the status may still be other than 0, as
    // after a check that found damage.
    std::cout << out << std::flush;
    return status;
}
