// The search page of `vornix serve`: its HTML, style and script, compiled into the tool.
#ifndef VORNIX_TOOLS_SERVEPAGE_H
#define VORNIX_TOOLS_SERVEPAGE_H

namespace vornix {
namespace tool {

// The page loads only /app.css and /app.js from the service itself, and asks only the
// service's own API. Every text of the index reaches the page through textContent, never
// as markup.
inline constexpr const char* kServePageHtml = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>vornix search</title>
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head>
<body>
<header>
<form id="search" role="search" autocomplete="off">
<input id="q" name="q" type="search" placeholder="Search" aria-label="Search" list="words" autofocus>
<datalist id="words"></datalist>
<select id="sort" name="sort" aria-label="Sort">
<option value="">By relevance</option>
</select>
<button type="submit">Search</button>
</form>
</header>
<main>
<p id="status" aria-live="polite"></p>
<p id="suggestion" hidden>Did you mean <a id="suggestion-link" href="#"></a>?</p>
<ol id="hits"></ol>
<nav id="pages" hidden>
<button id="previous" type="button">Previous</button>
<button id="next" type="button">Next</button>
</nav>
</main>
</body>
</html>
)PAGE";

// The [hidden] rule needs its !important: `nav { display: flex; }` would otherwise override the
// browser's own style for the hidden attribute, and the paging buttons would show although the
// script sets hidden. The header has a background of its own because it is sticky and the hits
// scroll beneath it. `min-width: 0` lets the search box shrink below its natural width on narrow
// screens, and `overflow-wrap: anywhere` breaks long unspaced words in a hit. The class names here
// must match those the script gives to element(), and the ids those of the HTML. The raw string
// ends at the first )PAGE" in the text.
inline constexpr const char* kServePageStyle = R"PAGE(
[hidden] { display: none !important; }
body { font: 16px/1.45 system-ui, sans-serif; margin: 0; color: #1b1b1b; background: #fff; }
header { position: sticky; top: 0; background: #f4f4f4; border-bottom: 1px solid #ddd;
         padding: 0.6em; }
form { display: flex; flex-wrap: wrap; gap: 0.4em; max-width: 50em; margin: 0 auto; }
#q { flex: 1 1 12em; min-width: 0; font-size: 1.05em; padding: 0.4em; }
select, button { font-size: 1em; padding: 0.4em; }
main { max-width: 50em; margin: 0 auto; padding: 0 0.8em 2em; }
#status { color: #555; }
#hits { padding-left: 1.6em; }
#hits li { margin: 0 0 1.1em; overflow-wrap: anywhere; }
.title { font-weight: 600; }
.id { color: #2a6b2a; font-size: 0.85em; margin-left: 0.5em; }
.score { color: #777; font-size: 0.8em; margin-left: 0.5em; }
.snippet { margin: 0.2em 0 0; color: #333; }
mark { background: #ffe58a; color: inherit; padding: 0 0.1em; }
nav { display: flex; gap: 0.6em; }
)PAGE";

// Searches go through run(), which reads the form and the shared offset. User actions call
// run(true), adding a history entry; popstate and page load go through fromAddress() to
// run(false), so going back adds none. loadSorts() finishes before fromAddress() because a select
// cannot take a value whose option is missing. A new query or sort resets offset to 0. With offset
// 20, 10 hits and total 45, show() prints "Hits 21-30 of 45" and leaves Next enabled, since 30 <
// 45. typeAhead() numbers each keystroke, even one it then ignores, so a late answer to older
// input is dropped.
inline constexpr const char* kServePageScript = R"PAGE('use strict';
(function () {
  const pageSize = 10;
  const $ = (id) => document.getElementById(id);
  let offset = 0;

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // A fragment's text with its spans (code-point offsets) in <mark>, all as text nodes.
  function snippet(fragment) {
    const chars = Array.from(fragment.text);
    const line = element('p', 'snippet');
    let at = 0;
    for (const [start, end] of fragment.spans) {
      line.appendChild(document.createTextNode(chars.slice(at, start).join('')));
      line.appendChild(element('mark', '', chars.slice(start, end).join('')));
      at = end;
    }
    line.appendChild(document.createTextNode(chars.slice(at).join('')));
    return line;
  }

  function showError(body) {
    const error = body && body.error ? body.error : { message: 'the service did not answer' };
    $('status').textContent = 'Error ' + (error.number || error.status || '') + ': ' +
        error.message + (error.position !== undefined ? ' (column ' + error.position + ')' : '');
    $('hits').replaceChildren();
    $('pages').hidden = true;
    $('suggestion').hidden = true;
  }

  function show(result) {
    const hits = $('hits');
    hits.replaceChildren();
    hits.start = result.offset + 1;
    const time = result.millis.toFixed(1) + ' ms';
    if (result.total === 0) {
      $('status').textContent = 'No hits (' + time + ')';
    } else if (result.hits.length === 0) {
      $('status').textContent = 'No hits from ' + (result.offset + 1) + ' (' + result.total +
          ' in all, ' + time + ')';
    } else {
      $('status').textContent = 'Hits ' + (result.offset + 1) + '-' +
          (result.offset + result.hits.length) + ' of ' + result.total + ' (' + time + ')';
    }
    for (const hit of result.hits) {
      const item = element('li', 'hit');
      const head = element('div');
      head.appendChild(element('span', 'title', hit.title || hit.id));
      head.appendChild(element('span', 'id', hit.id));
      head.appendChild(element('span', 'score', hit.score.toFixed(3)));
      item.appendChild(head);
      if (hit.snippet) {
        for (const fragment of hit.snippet.fragments) item.appendChild(snippet(fragment));
      }
      hits.appendChild(item);
    }
    const suggestion = $('suggestion');
    suggestion.hidden = !result.suggestion;
    if (result.suggestion) $('suggestion-link').textContent = result.suggestion;
    $('pages').hidden = result.total <= result.limit;
    $('previous').disabled = result.offset === 0;
    $('next').disabled = result.offset + result.hits.length >= result.total;
  }

  async function run(pushState) {
    const q = $('q').value;
    if (!q.trim()) return;
    const params = new URLSearchParams({ q: q, offset: String(offset), limit: String(pageSize) });
    if ($('sort').value) params.set('sort', $('sort').value);
    if (pushState) history.pushState(null, '', '?' + params.toString());
    $('status').textContent = 'Searching\u2026';
    try {
      const answer = await fetch('/api/search', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(Object.fromEntries(params)),
      });
      const body = await answer.json();
      if (answer.ok) show(body); else showError(body);
    } catch (e) {
      showError(null);
    }
  }

  let typed = 0;
  async function typeAhead() {
    const words = $('q').value.split(/\s+/);
    const last = words[words.length - 1].toLowerCase();
    const ticket = ++typed;
    if (last.length < 2 || /[:"()*?~^]/.test(last)) return;
    try {
      const answer = await fetch('/api/terms?' + new URLSearchParams({ prefix: last, limit: '8' }));
      if (!answer.ok || ticket !== typed) return;
      const body = await answer.json();
      const list = $('words');
      list.replaceChildren();
      const head = words.slice(0, -1).join(' ');
      for (const term of body.terms) {
        const option = document.createElement('option');
        option.value = (head ? head + ' ' : '') + term.term;
        list.appendChild(option);
      }
    } catch (e) {
      // Type-ahead is a help only.
    }
  }

  async function loadSorts() {
    try {
      const answer = await fetch('/api/info');
      if (!answer.ok) return;
      const info = await answer.json();
      const names = info.sortable.concat(info.keyword_fields);
      for (const name of names) {
        for (const [label, value] of [[name, name], [name + ', descending', '-' + name]]) {
          const option = document.createElement('option');
          option.value = value;
          option.textContent = 'By ' + label;
          $('sort').appendChild(option);
        }
      }
      const sort = new URLSearchParams(location.search).get('sort');
      if (sort) $('sort').value = sort;
    } catch (e) {
      // Sorting by relevance needs no fields.
    }
  }

  function fromAddress() {
    const params = new URLSearchParams(location.search);
    $('q').value = params.get('q') || '';
    offset = Math.max(0, parseInt(params.get('offset') || '0', 10) || 0);
    if (params.get('sort') !== null) $('sort').value = params.get('sort');
    if ($('q').value) run(false);
  }

  document.addEventListener('DOMContentLoaded', () => {
    $('search').addEventListener('submit', (event) => {
      event.preventDefault();
      offset = 0;
      run(true);
    });
    $('sort').addEventListener('change', () => { offset = 0; run(true); });
    $('previous').addEventListener('click', () => {
      offset = Math.max(0, offset - pageSize);
      run(true);
    });
    $('next').addEventListener('click', () => { offset += pageSize; run(true); });
    $('suggestion-link').addEventListener('click', (event) => {
      event.preventDefault();
      $('q').value = $('suggestion-link').textContent;
      offset = 0;
      run(true);
    });
    $('q').addEventListener('input', typeAhead);
    window.addEventListener('popstate', fromAddress);
    loadSorts().then(fromAddress);
  });
})();
)PAGE";

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SERVEPAGE_H
