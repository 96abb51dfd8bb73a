"""Full-text indexes and searches: write documents into an index folder, search them with
query texts or query objects."""

from typing import Iterable, Iterator, Mapping, Optional, Sequence, Tuple, Union

Value = Union[str, Sequence[str], "Field"]
Document = Mapping[str, Value]

class KavrelError(Exception):
    """An error of the engine: its number (the engine's error numbers) and message."""

    number: int
    message: str
    def __init__(self, number: int, message: str) -> None: ...

class Field:
    """A field value with options of its own. keyword=True indexes the whole value as one
    term; term_vectors is 'no', 'yes', 'positions', 'offsets' or 'positions_offsets'."""

    def __init__(
        self,
        value: Union[str, Sequence[str]],
        *,
        stored: bool = True,
        indexed: bool = True,
        tokenized: bool = True,
        keyword: bool = False,
        term_vectors: str = "no",
        boost: float = 1.0,
    ) -> None: ...
    @property
    def values(self) -> list[str]: ...
    @property
    def stored(self) -> bool: ...
    @property
    def indexed(self) -> bool: ...
    @property
    def tokenized(self) -> bool: ...
    @property
    def term_vectors(self) -> str: ...

class FieldOptions:
    """Options for every plain value of one field name, given to IndexWriter(fields=...)."""

    def __init__(
        self,
        *,
        stored: bool = True,
        indexed: bool = True,
        tokenized: bool = True,
        keyword: bool = False,
        term_vectors: str = "no",
        boost: float = 1.0,
    ) -> None: ...

class Query:
    """A query; build one with the query classes or parse()."""

    boost: float

class TermQuery(Query):
    """Documents holding the term `text` (as indexed, not analysed) in `field`."""

    def __init__(self, field: str, text: str) -> None: ...

class PhraseQuery(Query):
    """Documents holding the terms in this order, at most `slop` moves apart."""

    def __init__(self, field: str, words: Sequence[str], slop: int = 0) -> None: ...

class PrefixQuery(Query):
    """Documents holding a term of `field` that starts with `prefix`."""

    def __init__(self, field: str, prefix: str) -> None: ...

class FuzzyQuery(Query):
    """Documents holding a term of `field` within the edit similarity of `text`."""

    def __init__(
        self, field: str, text: str, min_similarity: float = 0.5, prefix_length: int = 0
    ) -> None: ...

class RangeQuery(Query):
    """Documents holding a term of `field` between the bounds (either may be None)."""

    def __init__(
        self, field: str, lower: Optional[str], upper: Optional[str], inclusive: bool = True
    ) -> None: ...

class BooleanQuery(Query):
    """Documents matching every `must` query and no `must_not` one; `should` queries add to
    the score (and match alone when there is no `must`)."""

    def __init__(
        self,
        *,
        must: Sequence[Query] = ...,
        should: Sequence[Query] = ...,
        must_not: Sequence[Query] = ...,
    ) -> None: ...

def parse(text: str, fields: Sequence[str], analyzer: str = "standard") -> Query:
    """The query of a query text, words searched in each of the default `fields`. Raises
    KavrelError for a malformed text, ValueError for one without a searchable word."""

class Filter:
    """A restriction of a search to some documents."""

class QueryFilter(Filter):
    """Only the documents that match `query` (its score is ignored)."""

    def __init__(self, query: Query) -> None: ...

class RangeFilter(Filter):
    """Only the documents holding a term of `field` between the bounds."""

    def __init__(
        self,
        field: str,
        lower: Optional[str],
        upper: Optional[str],
        include_lower: bool = True,
        include_upper: bool = True,
    ) -> None: ...

class IndexWriter:
    """Writes one index folder: add, delete by term, optimize. Holds the index's write lock
    until close(); use it as a context manager. Calls take turns; the engine works without
    the interpreter lock."""

    def __init__(
        self,
        path: str,
        create: Optional[bool] = None,
        analyzer: str = "standard",
        fields: Mapping[str, FieldOptions] = ...,
        *,
        ram_buffer_mb: float = 64.0,
        max_buffered_docs: Optional[int] = None,
    ) -> None:
        """create=None creates the index when missing, True starts afresh, False requires
        it. analyzer: 'standard', 'simple', 'whitespace', 'stop' or 'keyword'. Added
        documents are buffered until they hold ram_buffer_mb MiB (or, with
        max_buffered_docs, that many documents) and then written as a segment."""
    def add_document(self, document: Document) -> None: ...
    def add_documents(self, documents: Iterable[Document]) -> int: ...
    def delete_documents(self, field: str, text: str) -> int: ...
    def optimize(self) -> None: ...
    def commit(self) -> None:
        """Writes what is buffered, so new searchers see it."""
    @property
    def doc_count(self) -> int: ...
    @property
    def closed(self) -> bool: ...
    def close(self) -> None: ...
    def __enter__(self) -> "IndexWriter": ...
    def __exit__(self, *args: object) -> None: ...

class Hit:
    """One search hit."""

    doc: int
    score: float
    @property
    def fields(self) -> dict[str, Union[str, list[str]]]: ...
    @property
    def snippets(self) -> dict[str, str]: ...

class Results:
    """A page of hits and the total number of matches."""

    total: int
    hits: list[Hit]
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[Hit]: ...
    def __getitem__(self, n: int) -> Hit: ...

class Searcher:
    """Searches one index folder as it was when opened. Searches run without the
    interpreter lock; threads searching in parallel each open a searcher (calls on one
    searcher take turns)."""

    def __init__(self, path: str, analyzer: str = "standard") -> None: ...
    def search(
        self,
        query: Union[str, Query],
        fields: Optional[Sequence[str]] = None,
        *,
        sort: Optional[Sequence[str]] = None,
        filter: Optional[Filter] = None,
        offset: int = 0,
        limit: int = 10,
        snippets: Sequence[str] = ...,
        marks: Tuple[str, str] = ("<b>", "</b>"),
        snippet_size: int = 0,
    ) -> Results:
        """Searches a query text (over `fields`, by default every indexed field) or a Query;
        a text without a searchable word finds nothing. sort: field names, '-' before one
        for descending (default: by score)."""
    def document(self, doc: int) -> dict[str, Union[str, list[str]]]: ...
    @property
    def max_doc(self) -> int: ...
    @property
    def num_docs(self) -> int: ...
    @property
    def fields(self) -> list[str]: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Searcher": ...
    def __exit__(self, *args: object) -> None: ...
