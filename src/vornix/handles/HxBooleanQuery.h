// The boolean query handle: sub-queries combined as required, prohibited and optional clauses.
#ifndef VORNIX_HANDLES_HXBOOLEANQUERY_H
#define VORNIX_HANDLES_HXBOOLEANQUERY_H

#include <cstdint>
#include <memory>
#include <vector>

#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// Matches the documents that match every required clause and no prohibited one; optional
// clauses add to the score. A sub-query added with `deleteQuery` is taken over: the boolean
// query deletes its handle, and the core boolean query releases its core query. Copies share
// the core query and the list of taken-over handles, which are deleted once, when the last
// copy goes. A sub-query added without `deleteQuery` is borrowed: the host keeps its handle
// alive as long as the boolean query. Used from one thread at a time.
class VORNIX_API HxBooleanQuery : public HxQuery {
  public:
    HxBooleanQuery();
    HxBooleanQuery(const HxBooleanQuery& other);
    HxBooleanQuery& operator=(const HxBooleanQuery& other);
    // Deletes the taken-over sub-query handles (once over all copies).
    ~HxBooleanQuery() override;

    // Adds `query` as a clause. With `deleteQuery` it takes over `query`, a heap-allocated
    // handle the host no longer deletes. Throws ErrorTooManyClauses "Too Many Clauses" at the
    // clause limit (the host keeps `query` then); ErrorNullArgument "query cannot be null"
    // for a null query.
    void add(HxQuery* query, bool deleteQuery, bool required, bool prohibited);
    // add(query, false, required, prohibited): the query is borrowed.
    void add(HxQuery* query, bool required, bool prohibited);
    uint32_t getClauseCount() const;

    // The process-wide clause limit (1024 at start); set it before queries are built.
    static uint32_t getMaxClauseCount();
    static void setMaxClauseCount(uint32_t count);
    // "BooleanQuery".
    static HxString getClassName();

  private:
    // Owns the handles it lists and deletes them when it goes.
    struct QueryHandles {
        QueryHandles() = default;
        QueryHandles(const QueryHandles&) = delete;
        QueryHandles& operator=(const QueryHandles&) = delete;
        ~QueryHandles();
        std::vector<HxQuery*> handles;
    };

    std::shared_ptr<QueryHandles> queries;
};

#endif  // VORNIX_HANDLES_HXBOOLEANQUERY_H
