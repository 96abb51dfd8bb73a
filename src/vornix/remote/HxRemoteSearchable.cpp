// The remote searchable handle over the core remote searchable.
#include "vornix/remote/HxRemoteSearchable.h"

#include "vornix/remote/RemoteSearchable.h"

using vornix::remote::RemoteSearchable;

namespace {

// Forwards the calls of a public handle to the core remote searchable behind it. Construction
// copies the options field by field into the core's own record and gives the new core object to
// the base class. Later calls fetch that object back from the base, cast it to its real type and
// pass the arguments through, so checks and errors come from the core.
RemoteSearchable* makeCore(const std::string& address, const HxRemoteOptions& options) {
    vornix::remote::RemoteOptions core;
    core.deadlineMillis = options.deadlineMillis;
    core.token = options.token;
    core.tlsRootCertificates = options.tlsRootCertificates;
    core.tlsServerName = options.tlsServerName;
    return new RemoteSearchable(address, core);
}

// The cast checks nothing at run time. It relies on the constructor having given the base a
// RemoteSearchable, so a handle must not be given another kind of core.
RemoteSearchable* remoteOf(const HxSearchable& searchable) {
    return static_cast<RemoteSearchable*>(searchable.coreSearchable());
}

}  // namespace

HxRemoteSearchable::HxRemoteSearchable(const std::string& address, const HxRemoteOptions& options)
    : HxSearchable(makeCore(address, options)) {}

HxRemoteSearchable::HxRemoteSearchable(const HxRemoteSearchable& other) = default;
HxRemoteSearchable& HxRemoteSearchable::operator=(const HxRemoteSearchable& other) = default;
HxRemoteSearchable::~HxRemoteSearchable() = default;

std::string HxRemoteSearchable::address() const {
    return remoteOf(*this)->getAddress();
}

int32_t HxRemoteSearchable::deadlineMillis() const {
    return remoteOf(*this)->getDeadlineMillis();
}

void HxRemoteSearchable::setDeadlineMillis(int32_t millis) {
    remoteOf(*this)->setDeadlineMillis(millis);
}

int32_t HxRemoteSearchable::maxDoc() const {
    return remoteOf(*this)->maxDoc();
}

std::string HxRemoteSearchable::describe() const {
    return remoteOf(*this)->describe();
}

std::vector<HxRemoteSnippet> HxRemoteSearchable::highlight(
    const HxQuery& query, int32_t doc, const HxStringList& fields,
    const HxSnippetSettings& settings) const {
    return remoteOf(*this)->highlight(query.coreQuery(), doc, fields, settings);
}
