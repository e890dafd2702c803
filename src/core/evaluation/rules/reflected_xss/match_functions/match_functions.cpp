/*
 * Scores keyword occurrences for the XSS definitions, 90 for a match and 0 otherwise, by looking
 * at the text around the occurrence's byte range. The tag check walks back over whitespace to a
 * `<` and looks one character past the end. The case check compares bytes. The member check first
 * tries a dot call, matched by a regular expression and looked up in a table of object names and
 * member lists. It then tries a bracketed string expression, measured by string_expression_end,
 * whose closing `]` test is cached in the MatchText so that occurrences of one text sharing an end
 * position test it once.
 */
#include "core/evaluation/rules/reflected_xss/match_functions/match_functions.h"

#include <algorithm>
#include <span>

#include "base/once.h"
#include "core/evaluation/rules/reflected_xss/match_functions/js_string_parser.h"
#include "text/regex.h"

namespace torvane::reflected_xss {

namespace {

// The two scores every check returns; nothing in between is produced.
constexpr float MATCH = 90.0f;
constexpr float NO_MATCH = 0.0f;

// ---------------------------------------------------------------- tag opening

bool ends_tag_name(char32_t c) { return c == '>' || is_space(c); }

// ---------------------------------------------------------------- JavaScript object members

constexpr std::string_view WINDOW_FUNCTIONS[] = {"alert",
                                                 "atob",
                                                 "blur",
                                                 "btoa",
                                                 "cancelAnimationFrame",
                                                 "cancelIdleCallback",
                                                 "clearImmediate",
                                                 "clearInterval",
                                                 "clearTimeout",
                                                 "close",
                                                 "confirm",
                                                 "createImageBitmap",
                                                 "dispatchEvent",
                                                 "fetch",
                                                 "find",
                                                 "focus",
                                                 "getComputedStyle",
                                                 "getSelection",
                                                 "matchMedia",
                                                 "moveBy",
                                                 "moveTo",
                                                 "open",
                                                 "postMessage",
                                                 "print",
                                                 "prompt",
                                                 "queueMicrotask",
                                                 "reportError",
                                                 "requestAnimationFrame",
                                                 "requestIdleCallback",
                                                 "resizeBy",
                                                 "resizeTo",
                                                 "scroll",
                                                 "scrollBy",
                                                 "scrollTo",
                                                 "setImmediate",
                                                 "setInterval",
                                                 "setTimeout",
                                                 "stop",
                                                 "structuredClone"};

// Members accepted after "document.body", kept apart from the document's own methods below.
constexpr std::string_view ELEMENT_METHODS[] = {"addEventListener",
                                                "after",
                                                "animate",
                                                "append",
                                                "appendChild",
                                                "attachShadow",
                                                "before",
                                                "blur",
                                                "click",
                                                "cloneNode",
                                                "closest",
                                                "compareDocumentPosition",
                                                "contains",
                                                "dispatchEvent",
                                                "focus",
                                                "getAttribute",
                                                "getAttributeNS",
                                                "getAnimations",
                                                "getBoundingClientRect",
                                                "getClientRects",
                                                "getElementsByClassName",
                                                "getElementsByTagName",
                                                "getElementsByTagNameNS",
                                                "getRootNode",
                                                "hasAttribute",
                                                "hasAttributeNS",
                                                "hasAttributes",
                                                "hasChildNodes",
                                                "hasPointerCapture",
                                                "insertAdjacentElement",
                                                "insertAdjacentHTML",
                                                "insertAdjacentText",
                                                "matches",
                                                "normalize",
                                                "prepend",
                                                "querySelector",
                                                "querySelectorAll",
                                                "releasePointerCapture",
                                                "remove",
                                                "removeAttribute",
                                                "removeAttributeNS",
                                                "removeChild",
                                                "removeEventListener",
                                                "replaceChild",
                                                "replaceChildren",
                                                "replaceWith",
                                                "requestFullscreen",
                                                "requestPointerLock",
                                                "scroll",
                                                "scrollBy",
                                                "scrollIntoView",
                                                "scrollTo",
                                                "setAttribute",
                                                "setAttributeNS",
                                                "setPointerCapture",
                                                "toggleAttribute"};

// Members accepted after the keyword "document"; "document.body" has its own entry, so each lookup
// lands on exactly one list.
constexpr std::string_view DOCUMENT_METHODS[] = {"adoptNode",
                                                 "addEventListener",
                                                 "append",
                                                 "caretPositionFromPoint",
                                                 "caretRangeFromPoint",
                                                 "close",
                                                 "createAttribute",
                                                 "createAttributeNS",
                                                 "createCDATASection",
                                                 "createComment",
                                                 "createDocumentFragment",
                                                 "createElement",
                                                 "createElementNS",
                                                 "createEvent",
                                                 "createExpression",
                                                 "createNodeIterator",
                                                 "createProcessingInstruction",
                                                 "createRange",
                                                 "createTextNode",
                                                 "createTreeWalker",
                                                 "dispatchEvent",
                                                 "elementFromPoint",
                                                 "elementsFromPoint",
                                                 "evaluate",
                                                 "execCommand",
                                                 "exitFullscreen",
                                                 "exitPictureInPicture",
                                                 "exitPointerLock",
                                                 "getElementById",
                                                 "getElementsByClassName",
                                                 "getElementsByName",
                                                 "getElementsByTagName",
                                                 "getElementsByTagNameNS",
                                                 "getAnimations",
                                                 "getSelection",
                                                 "hasFocus",
                                                 "hasStorageAccess",
                                                 "importNode",
                                                 "open",
                                                 "prepend",
                                                 "querySelector",
                                                 "querySelectorAll",
                                                 "removeEventListener",
                                                 "replaceChildren",
                                                 "requestStorageAccess",
                                                 "write",
                                                 "writeln"};

// Members accepted after "location".
constexpr std::string_view LOCATION_METHODS[] = {"assign", "reload", "replace", "toString"};

// Members accepted after "console".
constexpr std::string_view CONSOLE_METHODS[] = {
    "assert", "clear",          "count",    "countReset", "debug", "dir",     "dirxml",     "error",
    "group",  "groupCollapsed", "groupEnd", "info",       "log",   "profile", "profileEnd", "table",
    "time",   "timeEnd",        "timeLog",  "timeStamp",  "trace", "warn"};

// Pairs one object name with the member list that applies to it; the span views one of the
// constexpr arrays above and does not own it.
struct ObjectMembers {
  std::string_view object;
  std::span<const std::string_view> members;
};

// Object names and member names compare exactly.
constexpr ObjectMembers MEMBER_TABLE[] = {
    {"window", WINDOW_FUNCTIONS},   {"parent", WINDOW_FUNCTIONS},       {"self", WINDOW_FUNCTIONS},
    {"top", WINDOW_FUNCTIONS},      {"this", WINDOW_FUNCTIONS},         {"globalThis", WINDOW_FUNCTIONS},
    {"frames", WINDOW_FUNCTIONS},   {"document.body", ELEMENT_METHODS}, {"document", DOCUMENT_METHODS},
    {"location", LOCATION_METHODS}, {"console", CONSOLE_METHODS},
};

// Pins each list's length, so adding or removing a name fails to compile until the count here is
// changed along with it.
static_assert(std::size(WINDOW_FUNCTIONS) == 39 && std::size(ELEMENT_METHODS) == 56 &&
              std::size(DOCUMENT_METHODS) == 47 && std::size(LOCATION_METHODS) == 4 &&
              std::size(CONSOLE_METHODS) == 22);

// The first entry whose object equals the keyword decides, and member names compare byte for byte.
// For example, ("top", "alert") is true through WINDOW_FUNCTIONS, while ("location", "alert") is
// false because LOCATION_METHODS lacks it.
bool has_member(std::string_view object, std::string_view member) {
  for (const ObjectMembers& entry : MEMBER_TABLE)
    if (entry.object == object) return std::ranges::find(entry.members, member) != entry.members.end();
  // A keyword that names no object in the table never matches a dot call.
  return false;
}

// Anchored where the occurrence ends; group 1 is the member name, at least three word characters,
// followed by `(` or a backtick. For example, " . alert (" captures "alert". Because `\w{3,}` is
// greedy, "alertx(" captures "alertx", which is not a member.
constexpr std::string_view DOT_CALL = "^\\s*\\.\\s*(\\w{3,})\\s*[(`]";
// Its whole match, whitespace included, is skipped to find where the string expression starts.
constexpr std::string_view BRACKET_OPEN = "^\\s*\\[\\s*";
// Only whitespace may stand between the expression's end and the `]`.
constexpr std::string_view BRACKET_CLOSE = "^\\s*\\]";

struct Patterns {
  text::Regex dot_call{DOT_CALL};
  text::Regex bracket_open{BRACKET_OPEN};
  text::Regex bracket_close{BRACKET_CLOSE};
};

const Patterns& patterns() {
  // The lambda builds the three compiled expressions; every caller gets the same instance.
  static constinit Once<Patterns> instance{[] { return new Patterns(); }};
  return instance.get();
}

}  // namespace

// The keyword is ignored; only the bytes around [start, end) decide. For example, in "< img>" the
// occurrence [2, 5) is followed by `>`, and walking back passes the space to reach `<`, so it
// matches. In "ximg>" the `x` makes it fail.
float tag_opening_check(std::string_view, MatchText& text, std::size_t start, std::size_t end) {
  const std::string_view t = text.view();
  // A name that ends the text cannot be followed by `>` or whitespace.
  if (end == t.size()) return NO_MATCH;
  std::size_t after = end;
  // `after` is a copy, so next_char may advance it while `end` stays put.
  if (!ends_tag_name(next_char(t, after))) return NO_MATCH;
  if (start == 0) return NO_MATCH;
  for (std::size_t i = start;;) {
    // previous_char steps i back by one character, so the loop visits characters from the
    // occurrence backwards.
    const char32_t c = previous_char(t, i);
    if (!is_space(c)) return c == '<' ? MATCH : NO_MATCH;
    // Only whitespace reached the start of the text, so there is no `<`.
    if (i == 0) return NO_MATCH;
  }
}

float exact_case_check(std::string_view keyword, MatchText& text, std::size_t start, std::size_t end) {
  // The comparison is a plain byte comparison, so keyword "onError" scores 0 against an occurrence
  // "onerror".
  return text.view().substr(start, end - start) == keyword ? MATCH : NO_MATCH;
}

// The keyword is the object name; `start` is not needed because every test is anchored at `end`.
float js_object_member_check(std::string_view keyword, MatchText& text, std::size_t, std::size_t end) {
  const std::string_view t = text.view();
  // 1. A dot call of one of the object's member functions.
  if (const auto dot_call = patterns().dot_call.captures_at(t, end)) {
    // Group offsets are relative to `end`, where the match was anchored, hence `end +` when
    // slicing the name.
    const text::Span name = *(*dot_call)[1];
    // A dot call whose name is not a member falls through to the bracket test, which then fails,
    // since no `[` follows there.
    if (has_member(keyword, t.substr(end + name.start, name.end - name.start))) return MATCH;
  }
  // 2. A string expression in square brackets.
  const auto bracket_open = patterns().bracket_open.captures_at(t, end);
  if (!bracket_open) return NO_MATCH;
  // s is absolute, just past `[` and its whitespace. For example, in "window ['al'+'ert']" with
  // end 6, the match " [" has length 2, so s is 8.
  const std::size_t s = end + (*bracket_open)[0]->end;
  // e is relative to s. Continuing the example, "'al'+'ert'" gives e = 10.
  const std::size_t e = string_expression_end(text, s);
  // 3.
  if (e == 0) return NO_MATCH;
  // The memo is keyed by the absolute end s + e, and the placeholder false is replaced just below
  // when the key is new. In the example, s + e is 18, where `]` stands.
  const auto [close, first] = text.bracket_closes_at.try_emplace(s + e, false);
  // Tested only on first insertion; the `^` in the pattern anchors it at s + e.
  if (first) close->second = patterns().bracket_close.is_match(t.substr(s + e));
  // A later occurrence whose expression ends at the same offset reuses the stored answer without
  // running the expression.
  return close->second ? MATCH : NO_MATCH;
}

// These are the same constants that Patterns compiles, so this list names exactly what the check
// runs.
std::vector<std::string_view> js_object_patterns() { return {DOT_CALL, BRACKET_OPEN, BRACKET_CLOSE}; }

}  // namespace torvane::reflected_xss
