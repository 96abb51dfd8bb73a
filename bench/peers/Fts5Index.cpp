// Indexes the benchmark corpus with SQLite FTS5: a contentless table, positions on
// (detail=full), the unicode61 tokenizer without stemming.
//
//   fts5-index CORPUS.jsonl INDEX_FILE
//
// The text fields go into the contentless table "docs" (title, body); the id, which a
// search result names, is stored in the ordinary table "ids" under the same rowid.
#include <cstdio>
#include <iostream>
#include <sqlite3.h>

#include "JsonLines.h"

namespace {

// SQLite's row and done codes pass as well as OK, because the result of sqlite3_step goes through
// here too. Anything else ends the process with status 2.
void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::cerr << "sqlite: " << what << ": " << sqlite3_errmsg(db) << "\n";
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fts5-index CORPUS.jsonl INDEX_FILE\n";
        return 1;
    }
    // An index left by an earlier run has to go first, or CREATE would fail on the existing
    // tables. A file that isn't there is no error.
    std::remove(argv[2]);
    sqlite3* db = nullptr;
    check(db, sqlite3_open(argv[2], &db), "open");
    // BEGIN opens one transaction that holds the inserts of the whole corpus until the COMMIT
    // below. With the journal off there is no rollback, so a run that dies midway leaves a file to
    // be built again.
    check(db,
          sqlite3_exec(db,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE VIRTUAL TABLE docs USING fts5(title, body, content='',"
                       " tokenize='unicode61');"
                       "CREATE TABLE ids(rowid INTEGER PRIMARY KEY, id TEXT);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          "create");
    sqlite3_stmt* insertDoc = nullptr;
    sqlite3_stmt* insertId = nullptr;
    check(db,
          sqlite3_prepare_v2(db, "INSERT INTO docs(rowid, title, body) VALUES(?, ?, ?)", -1,
                             &insertDoc, nullptr),
          "prepare");
    check(db,
          sqlite3_prepare_v2(db, "INSERT INTO ids(rowid, id) VALUES(?, ?)", -1, &insertId, nullptr),
          "prepare");
    int64_t count = 0;
    int64_t skipped = peers::readJsonLines(argv[1], [&](const peers::Document& doc) {
        std::string title;
        std::string body;
        // Fields other than the title are gathered in body, with a newline between values so that
        // words don't run together: title "A", text "B", note "C" give title "A" and body "B\nC".
        for (const auto& [name, text] : doc.fields) {
            std::string& target = name == "title" ? title : body;
            if (!target.empty()) {
                target += '\n';
            }
            target += text;
        }
        // Counting first makes the rowids start at 1, and both inserts use the same number, which
        // ties an id to its document.
        ++count;
        sqlite3_bind_int64(insertDoc, 1, count);
        // SQLITE_STATIC makes no copy, so title and body must live until the step is done; the
        // next document binds new pointers before stepping again.
        sqlite3_bind_text(insertDoc, 2, title.data(), int(title.size()), SQLITE_STATIC);
        sqlite3_bind_text(insertDoc, 3, body.data(), int(body.size()), SQLITE_STATIC);
        check(db, sqlite3_step(insertDoc), "insert");
        sqlite3_reset(insertDoc);
        sqlite3_bind_int64(insertId, 1, count);
        sqlite3_bind_text(insertId, 2, doc.id.data(), int(doc.id.size()), SQLITE_STATIC);
        check(db, sqlite3_step(insertId), "insert id");
        sqlite3_reset(insertId);
    });
    sqlite3_finalize(insertDoc);
    sqlite3_finalize(insertId);
    // Optimize merges the full-text index into one segment. The statements are finalized before
    // the close, which would otherwise be refused.
    check(db,
          sqlite3_exec(db, "COMMIT; INSERT INTO docs(docs) VALUES('optimize');", nullptr, nullptr,
                       nullptr),
          "commit");
    sqlite3_close(db);
    std::cout << "indexed " << count << " documents, skipped " << skipped << " lines\n";
    return 0;
}
