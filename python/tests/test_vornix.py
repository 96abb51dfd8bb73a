"""The Python module over small indexes: documents in and out, every query kind, sort,
filters, paging, snippets, errors, the tool reading what Python wrote and the other way
round, and threads searching at once."""

import json
import os
import subprocess
import threading

import pytest

import vornix

BOOKS = [
    {"id": "1", "title": "The quick brown fox", "body": "jumps over the lazy dog", "year": "1999"},
    {"id": "2", "title": "Lazy afternoons", "body": "a dog sleeps in the sun", "year": "2004"},
    {"id": "3", "title": "Foxes of the north", "body": "the quick fox hunts at night", "year": "2010"},
    {"id": "4", "title": "Night trains", "body": "quick trains cross the north", "year": "2001"},
    {"id": "5", "title": "Brown bread", "body": "bake it slowly", "year": "1995"},
]


@pytest.fixture
def books(tmp_path):
    path = str(tmp_path / "books")
    with vornix.IndexWriter(path, fields={"id": vornix.FieldOptions(keyword=True),
                                          "year": vornix.FieldOptions(keyword=True)}) as writer:
        assert writer.add_documents(BOOKS) == len(BOOKS)
    return path


def ids(results):
    return [hit.fields["id"] for hit in results]


def test_documents_come_back_with_their_stored_fields_and_options(tmp_path):
    path = str(tmp_path / "docs")
    with vornix.IndexWriter(path) as writer:
        writer.add_document({
            "id": vornix.Field("x-1", keyword=True),
            "tags": ["red", "green"],
            "secret": vornix.Field("hidden words", stored=False),
            "raw": vornix.Field("kept, not indexed", indexed=False),
            "body": vornix.Field("vectors of terms", term_vectors="positions_offsets"),
            "title": "Ünïcode títle ✓",
        })
        assert writer.doc_count == 1
    with vornix.Searcher(path) as searcher:
        assert searcher.document(0) == {
            "id": "x-1",
            "tags": ["red", "green"],
            "raw": "kept, not indexed",
            "body": "vectors of terms",
            "title": "Ünïcode títle ✓",
        }
        assert sorted(searcher.fields) == ["body", "id", "secret", "tags", "title"]
        # A keyword field is one term; a field not stored is still searched.
        assert searcher.search(vornix.TermQuery("id", "x-1")).total == 1
        assert searcher.search(vornix.TermQuery("id", "x")).total == 0
        assert searcher.search("hidden", ["secret"]).total == 1
        assert searcher.search("títle", ["title"]).total == 1
        assert searcher.search("indexed", ["raw"]).total == 0
        with pytest.raises(IndexError):
            searcher.document(1)


@pytest.mark.parametrize("document, error", [
    ({"n": 3}, TypeError),
    ({"n": ["a", 3]}, TypeError),
    ({3: "a"}, TypeError),
    ("not a dict", TypeError),
])
def test_malformed_documents_are_refused_before_anything_is_added(tmp_path, document, error):
    path = str(tmp_path / "bad")
    with vornix.IndexWriter(path) as writer:
        with pytest.raises(error):
            writer.add_document(document)
        with pytest.raises(error):
            writer.add_documents([{"n": "fine"}, document])
        # The batch is converted before it is added: nothing of it went in.
        assert writer.doc_count == 0


@pytest.mark.parametrize("options", [
    {"stored": False, "indexed": False},
    {"term_vectors": "sideways"},
])
def test_field_options_that_mean_nothing_are_refused(options):
    with pytest.raises(ValueError):
        vornix.Field("a", **options)
    with pytest.raises(ValueError):
        vornix.FieldOptions(**options)


QUERIES = [
    ("term", vornix.TermQuery("body", "quick"), {"3", "4"}),
    ("term keyword", vornix.TermQuery("year", "2004"), {"2"}),
    ("phrase", vornix.PhraseQuery("body", ["quick", "fox"]), {"3"}),
    ("phrase with slop", vornix.PhraseQuery("body", ["quick", "north"], slop=2), {"4"}),
    ("phrase out of reach", vornix.PhraseQuery("body", ["quick", "north"], slop=1), set()),
    ("prefix", vornix.PrefixQuery("title", "fox"), {"1", "3"}),
    ("fuzzy", vornix.FuzzyQuery("body", "dgo", 0.3), {"1", "2"}),
    ("range inclusive", vornix.RangeQuery("year", "1999", "2004"), {"1", "2", "4"}),
    ("range exclusive", vornix.RangeQuery("year", "1999", "2004", inclusive=False), {"4"}),
    ("range open above", vornix.RangeQuery("year", "2004", None), {"2", "3"}),
    ("boolean", vornix.BooleanQuery(must=[vornix.TermQuery("body", "quick")],
                                    must_not=[vornix.TermQuery("body", "fox")]), {"4"}),
    ("boolean should", vornix.BooleanQuery(should=[vornix.TermQuery("body", "dog"),
                                                   vornix.TermQuery("body", "bake")]),
     {"1", "2", "5"}),
    ("nested boolean", vornix.BooleanQuery(
        must=[vornix.BooleanQuery(should=[vornix.TermQuery("title", "brown"),
                                          vornix.TermQuery("title", "night")])],
        must_not=[vornix.RangeQuery("year", None, "1996")]), {"1", "4"}),
    ("parsed", vornix.parse('+quick -"quick fox"', ["body"]), {"4"}),
    ("parsed over fields", vornix.parse("night", ["title", "body"]), {"3", "4"}),
]


@pytest.mark.parametrize("name, query, expected", QUERIES, ids=[q[0] for q in QUERIES])
def test_every_query_kind_finds_its_documents(books, name, query, expected):
    with vornix.Searcher(books) as searcher:
        results = searcher.search(query, limit=100)
        assert set(ids(results)) == expected
        assert results.total == len(expected)


def test_query_texts_search_every_indexed_field_by_default(books):
    with vornix.Searcher(books) as searcher:
        assert set(ids(searcher.search("north"))) == {"3", "4"}
        assert set(ids(searcher.search("north", ["title"]))) == {"3"}
        # Only stop words: nothing to search for, nothing found.
        assert searcher.search("the of", ["body"]).total == 0
        with pytest.raises(ValueError):
            vornix.parse("the of", ["body"])
        query = vornix.TermQuery("body", "fox")
        query.boost = 2.5
        assert query.boost == 2.5
        assert str(query) == "body:fox^2.5"


def test_scores_rank_best_first(books):
    with vornix.Searcher(books) as searcher:
        results = searcher.search("quick fox", ["body"])
        assert ids(results)[0] == "3"
        scores = [hit.score for hit in results]
        assert scores == sorted(scores, reverse=True)
        assert 0 < scores[-1] <= scores[0] <= 1


@pytest.mark.parametrize("sort, expected", [
    (["year"], ["5", "1", "4", "2", "3"]),
    (["-year"], ["3", "2", "4", "1", "5"]),
    (["-id"], ["5", "4", "3", "2", "1"]),
])
def test_sort_orders_by_fields(books, sort, expected):
    everything = vornix.RangeQuery("year", "0", "9999")
    with vornix.Searcher(books) as searcher:
        assert ids(searcher.search(everything, sort=sort)) == expected


def test_pages_cover_the_ranking_once(books):
    everything = vornix.RangeQuery("year", "0", "9999")
    with vornix.Searcher(books) as searcher:
        whole = ids(searcher.search(everything, sort=["year"], limit=100))
        pages = []
        for offset in range(0, 6, 2):
            page = searcher.search(everything, sort=["year"], offset=offset, limit=2)
            assert page.total == 5
            pages += ids(page)
        assert pages == whole
        past = searcher.search(everything, offset=10)
        assert (past.total, len(past)) == (5, 0)
        with pytest.raises(ValueError):
            searcher.search(everything, offset=-1)


def test_filters_restrict_without_changing_scores(books):
    with vornix.Searcher(books) as searcher:
        plain = {hit.fields["id"]: hit.score for hit in searcher.search("quick", ["body"])}
        recent = searcher.search("quick", ["body"], filter=vornix.RangeFilter("year", "2005", None))
        assert ids(recent) == ["3"]
        assert recent[0].score == pytest.approx(plain["3"])
        by_query = searcher.search("quick", ["body"],
                                   filter=vornix.QueryFilter(vornix.TermQuery("id", "4")))
        assert ids(by_query) == ["4"]


def test_snippets_mark_the_matched_words(books):
    with vornix.Searcher(books) as searcher:
        hit = searcher.search("lazy", ["body"], snippets=["body", "title"], marks=("[", "]"))[0]
        assert hit.fields["id"] == "1"
        assert hit.snippets["body"] == "jumps over the [lazy] dog"
        assert hit.snippets["title"] == "The quick brown fox"
        assert searcher.search("lazy", ["body"])[0].snippets == {}


def test_delete_by_term_and_optimize(books):
    with vornix.IndexWriter(books) as writer:
        assert writer.delete_documents("body", "quick") == 2
        assert writer.delete_documents("body", "absent") == 0
        writer.add_document({"id": "6", "body": "quick again"})
        writer.optimize()
        assert writer.doc_count == 4
    with vornix.Searcher(books) as searcher:
        assert (searcher.num_docs, searcher.max_doc) == (4, 4)
        assert ids(searcher.search("quick", ["body"])) == ["6"]


@pytest.mark.parametrize("buffering", [{}, {"max_buffered_docs": 2}, {"ram_buffer_mb": 0}])
def test_commit_shows_what_is_buffered_to_new_searchers(tmp_path, buffering):
    path = str(tmp_path / "commits")
    with vornix.IndexWriter(path, fields={"id": vornix.FieldOptions(keyword=True)},
                            **buffering) as writer:
        writer.add_documents(BOOKS)
        writer.commit()
        with vornix.Searcher(path) as searcher:
            assert searcher.num_docs == 5
        assert writer.delete_documents("id", "1") == 1
        writer.add_document({"id": "6", "body": "after the deletion"})
        writer.commit()
        with vornix.Searcher(path) as searcher:
            assert searcher.num_docs == 5
            assert searcher.search(vornix.TermQuery("id", "1")).total == 0
            assert searcher.search(vornix.TermQuery("id", "6")).total == 1


def test_engine_errors_are_kavrel_errors_with_number_and_message(books, tmp_path):
    with pytest.raises(vornix.KavrelError) as raised:
        vornix.parse("title:(unclosed", ["body"])
    assert raised.value.number == 5
    assert raised.value.message
    assert str(raised.value).startswith("error 5: ")
    assert isinstance(raised.value, Exception)

    with pytest.raises(vornix.KavrelError) as raised:
        vornix.Searcher(str(tmp_path / "missing"))
    assert raised.value.number == 1

    with pytest.raises(vornix.KavrelError) as raised:
        vornix.IndexWriter(str(tmp_path / "missing"), create=False)
    assert raised.value.number == 1

    with vornix.IndexWriter(books):
        with pytest.raises(vornix.KavrelError) as raised:
            vornix.IndexWriter(books)
        assert "Lock obtain timed out" in raised.value.message

    with pytest.raises(vornix.KavrelError) as raised:
        vornix.FuzzyQuery("body", "dog", 1.5)
    assert raised.value.number == 4


def test_closed_objects_refuse_work(books):
    writer = vornix.IndexWriter(books)
    writer.close()
    writer.close()
    assert writer.closed
    with pytest.raises(ValueError):
        writer.add_document({"id": "9"})
    searcher = vornix.Searcher(books)
    searcher.close()
    with pytest.raises(ValueError):
        searcher.search("quick")
    with pytest.raises(ValueError):
        vornix.Searcher(books, analyzer="klingon")


def tool():
    path = os.environ.get("VORNIX_TOOL")
    if not path:
        pytest.skip("VORNIX_TOOL names no built tool")
    return path


def test_the_tool_reads_an_index_written_from_python(books):
    out = subprocess.run([tool(), "search", books, "--field", "body", "--json",
                          "quick"], check=True, capture_output=True, text=True).stdout
    result = json.loads(out)
    assert result["total"] == 2
    assert {hit["fields"]["id"] for hit in result["hits"]} == {"3", "4"}


def test_python_reads_an_index_written_by_the_tool(tmp_path):
    lines = tmp_path / "docs.jsonl"
    lines.write_text("".join(json.dumps(book) + "\n" for book in BOOKS), encoding="utf-8")
    path = str(tmp_path / "from-tool")
    subprocess.run([tool(), "index", path, "--jsonl", str(lines)], check=True,
                   capture_output=True)
    with vornix.Searcher(path) as searcher:
        assert searcher.num_docs == len(BOOKS)
        assert ids(searcher.search(vornix.TermQuery("id", "3"))) == ["3"]
        assert set(ids(searcher.search("quick", ["body"]))) == {"3", "4"}
        assert searcher.document(0)["title"] == "The quick brown fox"
    # And Python adds to it.
    with vornix.IndexWriter(path) as writer:
        writer.add_document({"id": "6", "body": "quick again"})
    out = subprocess.run([tool(), "search", path, "--field", "body", "--json",
                          "quick"], check=True, capture_output=True, text=True).stdout
    assert json.loads(out)["total"] == 3


def test_four_threads_search_at_once(tmp_path):
    path = str(tmp_path / "many")
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
    with vornix.IndexWriter(path) as writer:
        writer.add_documents({"id": str(n), "body": " ".join(
            words[(n * k) % len(words)] for k in range(1, 6))} for n in range(2000))
    queries = words + ["alpha beta", '"beta gamma"', "+delta -eta", "th*"]
    with vornix.Searcher(path) as searcher:
        expected = {q: (r.total, ids(r)) for q in queries
                    for r in [searcher.search(q, ["body"], limit=20)]}

    failures = []
    start = threading.Barrier(4)

    def run(seed):
        try:
            with vornix.Searcher(path) as own:
                start.wait()
                for round in range(30):
                    q = queries[(seed + round) % len(queries)]
                    r = own.search(q, ["body"], limit=20)
                    if (r.total, ids(r)) != expected[q]:
                        failures.append((seed, q))
        except Exception as e:  # reported below, not lost in the thread
            failures.append((seed, repr(e)))

    threads = [threading.Thread(target=run, args=(seed,)) for seed in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not any(thread.is_alive() for thread in threads)
    assert failures == []


def test_threads_sharing_one_searcher_and_writer_take_turns(tmp_path):
    path = str(tmp_path / "shared")
    writer = vornix.IndexWriter(path)
    adders = [threading.Thread(target=writer.add_documents,
                               args=([{"id": f"{t}-{n}", "body": "shared words"}
                                      for n in range(300)],)) for t in range(4)]
    for thread in adders:
        thread.start()
    for thread in adders:
        thread.join(timeout=120)
    writer.close()
    searcher = vornix.Searcher(path)
    totals = []
    readers = [threading.Thread(target=lambda: totals.append(
        searcher.search("shared", ["body"]).total)) for _ in range(4)]
    for thread in readers:
        thread.start()
    for thread in readers:
        thread.join(timeout=120)
    assert totals == [1200] * 4
    searcher.close()
