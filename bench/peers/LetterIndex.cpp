// Indexes the benchmark corpus for the search benchmark with Xapian or SQLite FTS5, through
// the letters-only analysis of LetterTokens.h, so every engine holds the same terms at the
// same positions: "title" and "body" as two fields, the whole text of each (no length cap).
//
//   letter-index xapian|fts5 CORPUS.jsonl OUT
//
// Xapian: body terms without prefix, title terms under "S", positions from 1 per field.
// FTS5: a contentless table docs(title, body) with the "ascii" tokenizer over the tokens
// joined by spaces (the tokens hold only letters, so it splits them exactly there again).
#include <cstdio>
#include <iostream>
#include <sqlite3.h>
#include <xapian.h>

#include "JsonLines.h"
#include "LetterTokens.h"

namespace {

void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::cerr << "sqlite: " << what << ": " << sqlite3_errmsg(db) << "\n";
        std::exit(2);
    }
}

// The text of one field of doc (every value of that name, in order), tokenized.
void fieldTokens(const peers::Document& doc, const std::string& name,
                 std::vector<std::string>& tokens) {
    tokens.clear();
    for (const auto& [field, text] : doc.fields) {
        if (field == name) {
            peers::letterTokens(text, tokens);
        }
    }
}

std::string joined(const std::vector<std::string>& tokens) {
    std::string text;
    for (const std::string& t : tokens) {
        if (!text.empty()) {
            text += ' ';
        }
        text += t;
    }
    return text;
}

int indexXapian(const char* corpus, const char* out) {
    Xapian::WritableDatabase db(out, Xapian::DB_CREATE_OR_OVERWRITE);
    std::vector<std::string> tokens;
    int64_t count = 0;
    int64_t skipped = peers::readJsonLines(corpus, [&](const peers::Document& doc) {
        Xapian::Document xdoc;
        for (const char* name : {"title", "body"}) {
            const std::string prefix = std::string(name) == "title" ? "S" : "";
            fieldTokens(doc, name, tokens);
            Xapian::termpos position = 0;
            for (const std::string& t : tokens) {
                xdoc.add_posting(prefix + t, ++position);
            }
        }
        ++count;
        xdoc.add_boolean_term("Q" + doc.id);
        db.add_document(xdoc);
    });
    db.commit();
    std::cout << "indexed " << count << " documents, skipped " << skipped << " lines\n";
    return 0;
}

int indexFts5(const char* corpus, const char* out) {
    std::remove(out);
    sqlite3* db = nullptr;
    check(db, sqlite3_open(out, &db), "open");
    check(db,
          sqlite3_exec(db,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE VIRTUAL TABLE docs USING fts5(title, body, content='',"
                       " tokenize='ascii');"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          "create");
    sqlite3_stmt* insert = nullptr;
    check(db,
          sqlite3_prepare_v2(db, "INSERT INTO docs(rowid, title, body) VALUES(?, ?, ?)", -1,
                             &insert, nullptr),
          "prepare");
    std::vector<std::string> tokens;
    int64_t count = 0;
    int64_t skipped = peers::readJsonLines(corpus, [&](const peers::Document& doc) {
        fieldTokens(doc, "title", tokens);
        const std::string title = joined(tokens);
        fieldTokens(doc, "body", tokens);
        const std::string body = joined(tokens);
        ++count;
        sqlite3_bind_int64(insert, 1, count);
        sqlite3_bind_text(insert, 2, title.data(), int(title.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, body.data(), int(body.size()), SQLITE_STATIC);
        check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    });
    sqlite3_finalize(insert);
    check(db,
          sqlite3_exec(db, "COMMIT; INSERT INTO docs(docs) VALUES('optimize');", nullptr, nullptr,
                       nullptr),
          "commit");
    sqlite3_close(db);
    std::cout << "indexed " << count << " documents, skipped " << skipped << " lines\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "xapian" && std::string(argv[1]) != "fts5")) {
        std::cerr << "usage: letter-index xapian|fts5 CORPUS.jsonl OUT\n";
        return 1;
    }
    try {
        return std::string(argv[1]) == "xapian" ? indexXapian(argv[2], argv[3])
                                                : indexFts5(argv[2], argv[3]);
    } catch (const Xapian::Error& e) {
        std::cerr << "xapian: " << e.get_description() << "\n";
        return 2;
    }
}
