// The shard protocol's messages made from and into the library's search objects.
#include "vornix/remote/WireCodec.h"

#include <cstring>
#include <memory>
#include <vector>

#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/Term.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/RangeQuery.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/WildcardQuery.h"
#include "vornix/util/Equators.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace remote {
namespace wire {

namespace {

// A text sort value holding its own copy of the text (or a null text).
class OwnedText : public util::Compare::TChar {
  public:
    // The text is copied because toFieldDoc() passes a local string that is gone before the sort
    // value is used. A null pointer stays null instead of becoming an empty text, and the delete[]
    // in the destructor does nothing for it.
    explicit OwnedText(const std::u16string* text)
        : util::Compare::TChar(text != nullptr ? util::duplicateText(text->c_str()) : nullptr) {}
    ~OwnedText() override { delete[] getValue(); }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
};

// Never returns, and callers count on that: after the default case of toQuery(), for instance, the
// code goes on to use a query that was never made.
void malformed(const char* what) {
    std::string message = "malformed shard message: ";
    message += what;
    throw KavrelError(ErrorIllegalArgument, message.c_str());
}

}  // namespace

// Writes each UTF-16 unit as two bytes, the low one first, whatever the byte order of the machine:
// the unit 0x20AC becomes the bytes AC 20. Null and empty text both give no bytes, so a caller for
// whom they differ has to send that separately, as fromFieldDoc() does.
std::string fromText(const TCHAR* text) {
    std::string bytes;
    if (text == nullptr) {
        return bytes;
    }
    const size_t length = std::char_traits<TCHAR>::length(text);
    bytes.resize(length * 2);
    for (size_t i = 0; i < length; ++i) {
        const auto unit = static_cast<uint16_t>(text[i]);
        bytes[2 * i] = static_cast<char>(unit & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::u16string toText(const std::string& bytes) {
    // Each unit takes exactly two bytes, so an odd size means a damaged text; without the test the
    // last byte would be dropped silently.
    if (bytes.size() % 2 != 0) {
        malformed("a text of an odd number of bytes");
    }
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // The casts to uint8_t come first because char may be signed: the byte AC would otherwise
        // widen to a negative number and its sign bits would overwrite the high byte. With them,
        // AC 20 gives 0x00AC | 0x2000 = 0x20AC.
        text[i] = static_cast<TCHAR>(static_cast<uint8_t>(bytes[2 * i]) |
                                     (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return text;
}

void fromTerm(const index::Term* term, TermMsg* out) {
    out->set_field(fromText(term->field()));
    out->set_text(fromText(term->text()));
}

index::Term* toTerm(const TermMsg& msg) {
    const std::u16string field = toText(msg.field());
    // Only the field must be present; an empty text is accepted. The caller owns the reference
    // returned and puts it in a guard.
    if (field.empty()) {
        malformed("a term without a field");
    }
    return new index::Term(field.c_str(), toText(msg.text()).c_str());
}

void fromQuery(const search::Query* query, QueryMsg* out) {
    // The boost is written at every level of the tree, since each clause comes through here again.
    // If an unsupported query turns up deep inside, the exception leaves out partly filled, so the
    // message must then be dropped and not sent.
    out->set_boost(query->getBoost());
    if (const auto* term = dynamic_cast<const search::TermQuery*>(query)) {
        fromTerm(term->getTerm(false), out->mutable_term());
    } else if (const auto* boolean = dynamic_cast<const search::BooleanQuery*>(query)) {
        BooleanMsg* msg = out->mutable_boolean();
        for (int32_t i = 0; i < boolean->getClauseCount(); ++i) {
            const search::BooleanClause* clause = boolean->getClause(i);
            BooleanClauseMsg* c = msg->add_clauses();
            c->set_required(clause->required);
            c->set_prohibited(clause->prohibited);
            fromQuery(clause->query, c->mutable_query());
        }
    } else if (const auto* phrase = dynamic_cast<const search::PhraseQuery*>(query)) {
        PhraseMsg* msg = out->mutable_phrase();
        // Both arrays are freed here, but not the terms the first one points to. The offsets
        // travel with the terms because a phrase may have gaps: two terms at 0 and 2 leave one
        // position open between them, which their order alone would not show.
        std::unique_ptr<index::Term*[]> terms(phrase->getTerms());
        std::unique_ptr<int32_t[]> offsets(phrase->getPositionOffsets());
        for (int32_t i = 0; i < phrase->termCount(); ++i) {
            fromTerm(terms[static_cast<size_t>(i)], msg->add_terms());
            msg->add_offsets(offsets[static_cast<size_t>(i)]);
        }
        msg->set_slop(phrase->getSlop());
    } else if (const auto* prefix = dynamic_cast<const search::PrefixQuery*>(query)) {
        fromTerm(prefix->getPrefix(false), out->mutable_prefix());
    } else if (const auto* wildcard = dynamic_cast<const search::WildcardQuery*>(query)) {
        fromTerm(wildcard->getTerm(false), out->mutable_wildcard());
    } else if (const auto* fuzzy = dynamic_cast<const search::FuzzyQuery*>(query)) {
        FuzzyMsg* msg = out->mutable_fuzzy();
        fromTerm(fuzzy->getTerm(false), msg->mutable_term());
        msg->set_min_similarity(fuzzy->getMinSimilarity());
        msg->set_prefix_length(fuzzy->getPrefixLength());
    } else if (const auto* range = dynamic_cast<const search::RangeQuery*>(query)) {
        RangeMsg* msg = out->mutable_range();
        fromTerm(range->getLowerTerm(false), msg->mutable_lower());
        // A range without an upper end leaves the submessage unset, and toQuery() turns its
        // absence back into a null term. Sending an empty term instead would be refused there for
        // its missing field.
        if (range->getUpperTerm(false) != nullptr) {
            fromTerm(range->getUpperTerm(false), msg->mutable_upper());
        }
        msg->set_inclusive(range->isInclusive());
    } else {
        // A kind of query not listed above is refused by name instead of being left out, since a
        // shard searching with part of the query would return wrong hits.
        std::unique_ptr<char[]> name(util::narrowText(query->getQueryName()));
        std::string message = "a remote shard cannot be sent a ";
        message += name.get();
        throw KavrelError(ErrorUnsupportedOperation, message.c_str());
    }
}

// Builds the tree from the leaves up and returns a reference the caller owns. While a query is
// being built a guard holds it, so a malformed part further down frees everything made so far.
search::Query* toQuery(const QueryMsg& msg) {
    RefGuard<search::Query> query;
    switch (msg.kind_case()) {
        case QueryMsg::kTerm: {
            RefGuard<index::Term> term(toTerm(msg.term()));
            query.reset(new search::TermQuery(term.get()));
            break;
        }
        case QueryMsg::kBoolean: {
            RefGuard<search::BooleanQuery> boolean(new search::BooleanQuery());
            for (const BooleanClauseMsg& clause : msg.boolean().clauses()) {
                // Outside the try on purpose: if the recursion throws there is no sub to release.
                // Once add() has returned, sub is no longer released here; only when add() throws
                // is it still this loop's to let go.
                search::Query* sub = toQuery(clause.query());
                try {
                    boolean->add(sub, true, clause.required(), clause.prohibited());
                } catch (...) {
                    releaseRef(sub);
                    throw;
                }
            }
            query.reset(boolean.take());
            break;
        }
        case QueryMsg::kPhrase: {
            const PhraseMsg& phrase = msg.phrase();
            // The loop reads offsets by the index of the term, so the two lists must be equally
            // long before it starts.
            if (phrase.offsets_size() != phrase.terms_size()) {
                malformed("a phrase with as many offsets as terms");
            }
            RefGuard<search::PhraseQuery> built(new search::PhraseQuery());
            for (int i = 0; i < phrase.terms_size(); ++i) {
                RefGuard<index::Term> term(toTerm(phrase.terms(i)));
                built->addTerm(term.get(), phrase.offsets(i));
            }
            built->setSlop(phrase.slop());
            query.reset(built.take());
            break;
        }
        case QueryMsg::kPrefix: {
            RefGuard<index::Term> term(toTerm(msg.prefix()));
            query.reset(new search::PrefixQuery(term.get()));
            break;
        }
        case QueryMsg::kWildcard: {
            RefGuard<index::Term> term(toTerm(msg.wildcard()));
            query.reset(new search::WildcardQuery(term.get()));
            break;
        }
        case QueryMsg::kFuzzy: {
            RefGuard<index::Term> term(toTerm(msg.fuzzy().term()));
            query.reset(new search::FuzzyQuery(term.get(), msg.fuzzy().min_similarity(),
                                               msg.fuzzy().prefix_length()));
            break;
        }
        case QueryMsg::kRange: {
            const RangeMsg& range = msg.range();
            // An end missing from the message becomes a null term, the counterpart of the unset
            // upper end in fromQuery().
            RefGuard<index::Term> lower(range.has_lower() ? toTerm(range.lower()) : nullptr);
            RefGuard<index::Term> upper(range.has_upper() ? toTerm(range.upper()) : nullptr);
            query.reset(new search::RangeQuery(lower.get(), upper.get(), range.inclusive()));
            break;
        }
        default:
            malformed("a query of no known kind");
    }
    // Set once for all kinds, after the switch; in a boolean query each clause has already
    // received its own boost in the recursion.
    query->setBoost(msg.boost());
    return query.take();
}

void fromSortFields(search::SortField** fields,
                    google::protobuf::RepeatedPtrField<SortFieldMsg>* out) {
    // The array ends at its first null entry, and a null array counts as empty. The same function
    // serves the sort of a request and the resolved sort a shard sends back.
    for (search::SortField** field = fields; field != nullptr && *field != nullptr; ++field) {
        // A custom comparator is code living in one process and has no form in a message. Both
        // marks of it are tested, the factory and the type.
        if ((*field)->getFactory() != nullptr ||
            (*field)->getType() == search::SortField::ByCustom) {
            throw KavrelError(ErrorUnsupportedOperation,
                              "a remote shard cannot be sent a custom sort comparator");
        }
        SortFieldMsg* msg = out->Add();
        msg->set_field(fromText((*field)->getField()));
        // The type travels as its plain number, so both sides must give the SortField type
        // constants the same values.
        msg->set_type((*field)->getType());
        msg->set_reverse((*field)->getReverse());
    }
}

search::SortField** toSortFields(const google::protobuf::RepeatedPtrField<SortFieldMsg>& msgs) {
    std::unique_ptr<search::SortField*[]> fields(
        new search::SortField*[static_cast<size_t>(msgs.size()) + 1]());
    try {
        for (int i = 0; i < msgs.size(); ++i) {
            const SortFieldMsg& msg = msgs.Get(i);
            if (msg.type() == search::SortField::ByCustom) {
                malformed("a custom sort comparator");
            }
            const std::u16string field = toText(msg.field());
            fields[static_cast<size_t>(i)] = new search::SortField(
                field.empty() ? nullptr : field.c_str(), msg.type(), msg.reverse());
        }
    } catch (...) {
        for (int i = 0; fields[static_cast<size_t>(i)] != nullptr; ++i) {
            releaseRef(fields[static_cast<size_t>(i)]);
        }
        throw;
    }
    // The caller takes over the array, to be freed with delete[], and the references in it.
    return fields.release();
}

void fromFieldDoc(const search::FieldDoc* hit, HitMsg* out) {
    out->set_doc(hit->doc);
    out->set_score(hit->score);
    // The values keep the order of the sort's criteria, which is how they are matched to their
    // fields on the other side.
    for (util::Comparable** value = hit->sortValues; value != nullptr && *value != nullptr;
         ++value) {
        SortValueMsg* msg = out->add_sort_values();
        if (const auto* i = dynamic_cast<const util::Compare::Int32*>(*value)) {
            msg->set_int_value(i->getValue());
        } else if (const auto* f = dynamic_cast<const util::Compare::Float*>(*value)) {
            msg->set_float_value(f->getValue());
        } else if (const auto* t = dynamic_cast<const util::Compare::TChar*>(*value)) {
            // A null text needs its own mark: fromText() would make it empty, and a document
            // without a value could then no longer be told from one whose value is the empty text.
            if (t->getValue() == nullptr) {
                msg->set_null_text(true);
            } else {
                msg->set_text_value(fromText(t->getValue()));
            }
        } else {
            throw KavrelError(ErrorUnsupportedOperation,
                              "a remote shard cannot send a custom sort value");
        }
    }
}

search::FieldDoc* toFieldDoc(const HitMsg& msg) {
    const auto count = static_cast<size_t>(msg.sort_values_size());
    // Zeroed and one longer than the list, for the same two reasons as in toSortFields(): the
    // terminator, and a cleanup that stops at the first entry not yet made.
    std::unique_ptr<util::Comparable*[]> values(new util::Comparable*[count + 1]());
    try {
        for (size_t i = 0; i < count; ++i) {
            const SortValueMsg& value = msg.sort_values(static_cast<int>(i));
            switch (value.value_case()) {
                case SortValueMsg::kIntValue:
                    values[i] = new util::Compare::Int32(value.int_value());
                    break;
                case SortValueMsg::kFloatValue:
                    values[i] = new util::Compare::Float(value.float_value());
                    break;
                case SortValueMsg::kTextValue: {
                    const std::u16string text = toText(value.text_value());
                    // The local text ends with this case block, so the value has to hold its own
                    // copy.
                    values[i] = new OwnedText(&text);
                    break;
                }
                case SortValueMsg::kNullText:
                    values[i] = new OwnedText(nullptr);
                    break;
                default:
                    malformed("a sort value of no known kind");
            }
        }
    } catch (...) {
        // The entry that failed is still null, because malformed() and toText() throw before
        // anything is assigned to it.
        for (size_t i = 0; values[i] != nullptr; ++i) {
            releaseRef(values[i]);
        }
        throw;
    }
    // A hit without sort values gets a null pointer, not an array holding just a terminator; the
    // unused array is then freed by its guard.
    return new search::FieldDoc(msg.doc(), msg.score(), count > 0 ? values.release() : nullptr);
}

void fromExplanation(const search::Explanation* explanation, ExplanationMsg* out) {
    out->set_value(explanation->getValue());
    out->set_description(fromText(explanation->getDescription()));
    for (int32_t i = 0; i < explanation->detailCount(); ++i) {
        // Recurses through the whole tree. Details are added in order, so toExplanation() rebuilds
        // them in the same order.
        fromExplanation(explanation->detailAt(i), out->add_details());
    }
}

// Expects a fresh result: value and description are replaced, but details are appended to those
// already there.
void toExplanation(const ExplanationMsg& msg, search::Explanation* result) {
    result->setValue(msg.value());
    result->setDescription(toText(msg.description()).c_str());
    for (const ExplanationMsg& detail : msg.details()) {
        std::unique_ptr<search::Explanation> child(new search::Explanation());
        // The child is filled completely before it is attached. If a text inside it is malformed,
        // the guard frees the child, while the details attached earlier stay with result.
        toExplanation(detail, child.get());
        result->appendDetail(child.release());
    }
}

void fromDocument(const document::Document& document, DocReply* out) {
    // The list runs newest first; the reply carries the fields in the order they were added.
    std::vector<const document::Field*> fields;
    for (auto* node = document.fieldList(); node != nullptr; node = node->next) {
        // Only fields with a text value can be carried; one whose stringValue() is null is left
        // out, so the receiver does not learn of it.
        if (node->field->stringValue() != nullptr) {
            fields.push_back(node->field);
        }
    }
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        StoredFieldMsg* msg = out->add_fields();
        msg->set_name(fromText((*it)->name()));
        msg->set_value(fromText((*it)->stringValue()));
        msg->set_config((*it)->getConfig());
        msg->set_boost((*it)->getBoost());
    }
}

void toDocument(const DocReply& msg, document::Document& document) {
    for (const StoredFieldMsg& field : msg.fields()) {
        // The config number is passed on unchanged, so its bits must mean the same on both sides.
        // The guard holds the field until release(), so an exception from setBoost() would not
        // leak it.
        std::unique_ptr<document::Field> made(new document::Field(
            toText(field.name()).c_str(), toText(field.value()).c_str(), field.config()));
        made->setBoost(field.boost());
        document.add(made.release());
    }
}

}  // namespace wire
}  // namespace remote
}  // namespace vornix
