// Conversions between the library's search objects and the shard protocol's messages.
#ifndef VORNIX_REMOTE_WIRECODEC_H
#define VORNIX_REMOTE_WIRECODEC_H

#include <string>

#include "vornix/remote/shard.pb.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace document {
class Document;
}  // namespace document
namespace index {
class Term;
}  // namespace index
namespace search {
class Explanation;
class FieldDoc;
class Query;
class Sort;
class SortField;
}  // namespace search
namespace remote {
namespace wire {

// Texts cross as their UTF-16 code units, little-endian; a null text as empty.
std::string fromText(const TCHAR* text);
std::u16string toText(const std::string& bytes);

void fromTerm(const index::Term* term, TermMsg* out);
// A new term (one reference).
index::Term* toTerm(const TermMsg& msg);

// The tree of query. Throws: ErrorUnsupportedOperation (7) for a query class the protocol
// does not carry (its name in the message).
void fromQuery(const search::Query* query, QueryMsg* out);
// A new query (one reference). Throws: ErrorIllegalArgument (4) for an empty or malformed
// message, and the errors of the query constructors.
search::Query* toQuery(const QueryMsg& msg);

// The criteria of sort (null-terminated list). Throws: ErrorUnsupportedOperation (7) for
// a criterion with its own comparator source.
void fromSortFields(search::SortField** fields,
                    google::protobuf::RepeatedPtrField<SortFieldMsg>* out);
// A null-terminated new[] list of new sort fields (one reference each).
search::SortField** toSortFields(const google::protobuf::RepeatedPtrField<SortFieldMsg>& msgs);

// The sort values of a field-sorted hit.
void fromFieldDoc(const search::FieldDoc* hit, HitMsg* out);
// A new field-sorted hit (one reference) carrying msg's values.
search::FieldDoc* toFieldDoc(const HitMsg& msg);

void fromExplanation(const search::Explanation* explanation, ExplanationMsg* out);
// Fills result (value, description, details) from msg.
void toExplanation(const ExplanationMsg& msg, search::Explanation* result);

// The stored text fields of document; binary values do not cross.
void fromDocument(const document::Document& document, DocReply* out);
void toDocument(const DocReply& msg, document::Document& document);

}  // namespace wire
}  // namespace remote
}  // namespace vornix

#endif  // VORNIX_REMOTE_WIRECODEC_H
