// The term handle over the core term.
#include "vornix/handles/HxTerm.h"

#include "vornix/index/Term.h"

using vornix::index::Term;

HxTermPrivate::HxTermPrivate() : core(nullptr), deleteCore(true) {}

HxTermPrivate::HxTermPrivate(const HxTermPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr) {
        core->addRef();
    }
}

HxTermPrivate::~HxTermPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxTerm::HxTerm() : priv(new HxTermPrivate) {
    priv->core = new Term();
}

HxTerm::HxTerm(const HxString& field, const HxString& text) : priv(new HxTermPrivate) {
    priv->core = new Term(field.c_str(), text.c_str(), true);
}

HxTerm::HxTerm(const HxTerm& term, const HxString& text) : priv(new HxTermPrivate) {
    // The new core term interns the field name itself, so it outlives `term`.
    priv->core = new Term(term.coreTerm()->field(), text.c_str(), true);
}

HxTerm::HxTerm(const HxTerm& other) = default;
HxTerm& HxTerm::operator=(const HxTerm& other) = default;
HxTerm::~HxTerm() = default;

Term* HxTerm::coreTerm() const {
    return priv->core;
}

HxString HxTerm::field() const {
    return fromTcharArray(priv->core->field());
}

HxString HxTerm::text() const {
    return fromTcharArray(priv->core->text());
}

uint32_t HxTerm::textLength() const {
    return static_cast<uint32_t>(priv->core->textLength());
}

uint32_t HxTerm::hashCode() const {
    return static_cast<uint32_t>(priv->core->hashCode());
}

bool HxTerm::equals(const HxTerm& term) const {
    return priv->core->equals(term.coreTerm());
}

int32_t HxTerm::compareTo(const HxTerm& term) const {
    return priv->core->compareTo(term.coreTerm());
}

HxString HxTerm::toString() const {
    return fromTcharArray(priv->core->toString(), true);
}

void HxTerm::set(const HxString& field, const HxString& text) {
    set(field, text, true);
}

void HxTerm::set(const HxString& field, const HxString& text, bool /*internField*/) {
    // Terms of one field are compared by the field name's pointer, so the name is always
    // interned, whatever the caller asked for.
    priv->core->set(field.c_str(), text.c_str(), true);
}

void HxTerm::set(const HxTerm& term, const HxString& text) {
    // Copied first: `term` may share this term's core object.
    const HxString field = term.field();
    priv->core->set(field.c_str(), text.c_str(), true);
}
