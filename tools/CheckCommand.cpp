// The check command of the vornix tool.
#include "CheckCommand.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "IndexBackend.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace tool {

namespace {

namespace fs = std::filesystem;

// Runs an index check and turns its summary into a report, either one line of JSON or plain text,
// appended to the caller's string. The folder is tested first, so a wrong path throws before the
// check starts, while damage found by the check is reported through the exit status. Both forms
// draw on the same summary and the same rate calculation, and the small helpers here supply the
// number formatting and the description of where a finding lies.
std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char buffer[256];
    // The text is cut at 255 characters, and arguments the pattern does not use are ignored, so a
    // pattern must take doubles only, three at most.
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

// Per second, or 0 for a check too quick to time.
double rate(double count, double seconds) {
    // Dividing by zero seconds would give infinity or NaN, which the JSON library writes as null
    // instead of a number.
    return seconds > 0 ? count / seconds : 0;
}

// Refuses a folder that is missing or holds nothing of an index, so that checking a wrong
// path is an error and not a report of damage.
void requireIndexFiles(const std::string& path) {
    std::error_code ec;
    bool any = false;
    // With an error code, a path that cannot be examined counts as no directory and ends in the
    // same error as an empty folder.
    if (fs::is_directory(path, ec)) {
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            any = any || isIndexFile(entry.path().filename().string());
        }
    }
    if (!any) {
        const std::string message = "no index at " + path;
        throw KavrelError(ErrorIo, message.c_str());
    }
}

// A negative offset means none is known and is left out, while 0 is a real position. File a at
// 120, held in file b at 5120, gives "a at 120 (in b at 5120)".
std::string place(const CheckFinding& f) {
    std::string text = f.file;
    if (f.offset >= 0) {
        text += " at " + std::to_string(f.offset);
    }
    if (!f.compoundFile.empty()) {
        text += " (in " + f.compoundFile;
        if (f.compoundOffset >= 0) {
            text += " at " + std::to_string(f.compoundOffset);
        }
        text += ")";
    }
    return text;
}

}  // namespace

int runCheck(const std::string& index, bool json, bool quick, std::string& out) {
    requireIndexFiles(index);
    const CheckSummary s = checkIndex(index, quick);
    // Warnings do not count here: an index with warnings alone is still sound and exits with 0.
    const bool sound = s.faults == 0;
    if (json) {
        nlohmann::json report = {
            {"index", index},
            {"sound", sound},
            {"quick", quick},
            {"version", s.version},
            {"segments", s.segmentCount},
            {"documents", s.documents},
            {"deleted", s.deletedDocuments},
            {"stored_fields", s.storedFields},
            {"terms", s.terms},
            {"postings", s.postings},
            {"positions", s.positions},
            {"vector_terms", s.vectorTerms},
            {"bytes", s.bytes},
            {"seconds", s.seconds},
            {"bytes_per_second", rate(s.bytes, s.seconds)},
            {"documents_per_second", rate(s.documents, s.seconds)},
            {"terms_per_second", rate(s.terms, s.seconds)},
            {"postings_per_second", rate(s.postings, s.seconds)},
            {"faults", s.faults},
            {"warnings", s.warnings},
            {"unlisted_faults", s.unlistedFaults},
        };
        nlohmann::json findings = nlohmann::json::array();
        for (const CheckFinding& f : s.findings) {
            nlohmann::json item = {{"kind", f.isWarning ? "warning" : "fault"},
                                   {"segment", f.segment},
                                   {"file", f.file},
                                   {"offset", f.offset},
                                   {"message", f.message}};
            // Details that do not apply are left out as keys, whereas `offset` above is written
            // even when negative, so readers of the JSON must expect both.
            if (!f.compoundFile.empty()) {
                item["compound_file"] = f.compoundFile;
                item["compound_offset"] = f.compoundOffset;
            }
            if (!f.field.empty()) {
                item["field"] = f.field;
            }
            if (!f.term.empty()) {
                item["term"] = f.term;
            }
            if (f.document >= 0) {
                item["document"] = f.document;
            }
            findings.push_back(std::move(item));
        }
        report["findings"] = std::move(findings);
        // An indent of -1 keeps the report on one line. Paths and terms may hold bytes that are
        // not valid UTF-8; the replace handler substitutes them, where the default would throw and
        // lose the report.
        out += report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        return sound ? 0 : 2;
    }
    out += "index: " + index + "\n";
    out += "version: " + std::to_string(s.version) + "\n";
    out += "segments: " + std::to_string(s.segmentCount) +
           ", documents: " + std::to_string(s.documents) +
           ", deleted: " + std::to_string(s.deletedDocuments) + "\n";
    for (const CheckFinding& f : s.findings) {
        out += (f.isWarning ? "warning: " : "fault: ") + place(f) + ": " + f.message;
        if (!f.field.empty() || !f.term.empty() || f.document >= 0) {
            out += " [";
            // Stays empty until a detail has been written, so no comma leads the list: a term x in
            // document 7 without a field gives "[term x, document 7]".
            std::string sep;
            if (!f.field.empty()) {
                out += "field " + f.field;
                sep = ", ";
            }
            if (!f.term.empty()) {
                out += sep + "term " + f.term;
                sep = ", ";
            }
            if (f.document >= 0) {
                out += sep + "document " + std::to_string(f.document);
            }
            out += "]";
        }
        out += "\n";
    }
    if (s.unlistedFaults > 0) {
        out += "and " + std::to_string(s.unlistedFaults) + " more faults not listed\n";
    }
    // Megabytes are decimal here: 5000000 bytes in 2 seconds print as "5.0 MB in 2.00 s (2.5
    // MB/s)".
    out += std::string(quick ? "quick check" : "full check") + ": " +
           format("%.1f MB in %.2f s (%.1f MB/s)", s.bytes / 1e6, s.seconds,
                  rate(s.bytes, s.seconds) / 1e6) +
           "\n";
    // Only the plain report drops these counts for a quick check; the JSON one carries them in
    // both modes.
    if (!quick) {
        out += "read " + std::to_string(s.storedFields) + " stored fields, " +
               std::to_string(s.terms) + " terms, " + std::to_string(s.postings) + " postings, " +
               std::to_string(s.positions) + " positions, " + std::to_string(s.vectorTerms) +
               " vector terms\n";
        out += format("per second: %.0f documents, %.0f terms, %.0f postings",
                      rate(s.documents, s.seconds), rate(s.terms, s.seconds),
                      rate(s.postings, s.seconds)) +
               "\n";
    }
    if (sound) {
        out += "sound" + (s.warnings > 0 ? " (" + std::to_string(s.warnings) + " warnings)" : "") +
               "\n";
    } else {
        out += "damaged: " + std::to_string(s.faults) + " faults, " + std::to_string(s.warnings) +
               " warnings\n";
    }
    return sound ? 0 : 2;
}

}  // namespace tool
}  // namespace vornix
