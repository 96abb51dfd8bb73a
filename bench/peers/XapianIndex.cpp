// Indexes the benchmark corpus with Xapian: positions on, no stemming.
//
//   xapian-index CORPUS.jsonl INDEX_DIR
//
// Each string field is indexed once, as free text: "body" without prefix (the default
// field), "title" under "S", any other under "XT" + its name in upper case. The id
// becomes the unique "Q" term and the document data.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <xapian.h>

#include "JsonLines.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: xapian-index CORPUS.jsonl INDEX_DIR\n";
        return 1;
    }
    try {
        Xapian::WritableDatabase db(argv[2], Xapian::DB_CREATE_OR_OVERWRITE);
        Xapian::TermGenerator generator;
        generator.set_stemming_strategy(Xapian::TermGenerator::STEM_NONE);
        int64_t count = 0;
        int64_t skipped = peers::readJsonLines(argv[1], [&](const peers::Document& doc) {
            Xapian::Document xdoc;
            generator.set_document(xdoc);
            for (const auto& [name, text] : doc.fields) {
                std::string prefix;
                if (name == "title") {
                    prefix = "S";
                } else if (name != "body") {
                    prefix = "XT" + name;
                    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                                   [](unsigned char c) { return std::toupper(c); });
                }
                generator.index_text(text, 1, prefix);
                generator.increase_termpos();
            }
            xdoc.set_data(doc.id);
            std::string idTerm = "Q" + doc.id;
            xdoc.add_boolean_term(idTerm);
            db.replace_document(idTerm, xdoc);
            ++count;
        });
        db.commit();
        std::cout << "indexed " << count << " documents, skipped " << skipped << " lines\n";
    } catch (const Xapian::Error& e) {
        std::cerr << "xapian: " << e.get_description() << "\n";
        return 2;
    }
    return 0;
}
