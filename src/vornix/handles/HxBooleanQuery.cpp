// The boolean query handle over the core boolean query, and the sub-query handles it owns.
#include "vornix/handles/HxBooleanQuery.h"

#include "vornix/search/BooleanQuery.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

using vornix::search::BooleanQuery;

HxBooleanQuery::QueryHandles::~QueryHandles() {
    for (HxQuery* handle : handles) {
        delete handle;
    }
}

HxBooleanQuery::HxBooleanQuery()
    : HxQuery(new BooleanQuery()), queries(std::make_shared<QueryHandles>()) {}

HxBooleanQuery::HxBooleanQuery(const HxBooleanQuery& other) = default;
HxBooleanQuery& HxBooleanQuery::operator=(const HxBooleanQuery& other) = default;

HxBooleanQuery::~HxBooleanQuery() {
    // The handles go before the record; none of them owns its core query any more.
    queries.reset();
}

void HxBooleanQuery::add(HxQuery* query, bool deleteQuery, bool required, bool prohibited) {
    if (query == nullptr) {
        throw KavrelError(ErrorNullArgument, "query cannot be null");
    }
    std::vector<HxQuery*>& handles = queries->handles;
    if (deleteQuery) {
        // Room first, so that nothing can fail once the core query has taken the clause.
        handles.reserve(handles.size() + 1);
    }
    static_cast<BooleanQuery*>(priv->core)
        ->add(query->coreQuery(), deleteQuery, required, prohibited);
    if (deleteQuery) {
        // The core boolean query now holds the record's reference to the sub-query, for
        // every handle sharing that record.
        query->priv.sharedData()->deleteCore = false;
        handles.push_back(query);
    }
}

void HxBooleanQuery::add(HxQuery* query, bool required, bool prohibited) {
    add(query, false, required, prohibited);
}

uint32_t HxBooleanQuery::getClauseCount() const {
    return static_cast<uint32_t>(static_cast<const BooleanQuery*>(priv->core)->getClauseCount());
}

uint32_t HxBooleanQuery::getMaxClauseCount() {
    return BooleanQuery::getMaxClauseCount();
}

void HxBooleanQuery::setMaxClauseCount(uint32_t count) {
    BooleanQuery::setMaxClauseCount(count);
}

HxString HxBooleanQuery::getClassName() {
    return fromTcharArray(BooleanQuery::getClassName());
}
