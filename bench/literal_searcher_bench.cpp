// Throughput of the multi-literal searcher: a case-insensitive searcher over 465 keywords of the
// kind an XSS keyword table holds (event handlers, script words, tags, SQL words), run over about
// 1 MB of benign request values. The benign corpus is read at run time when it is present
// (../shared/corpus/benign.jsonl next to the source tree); a synthetic word text always runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "text/literal_searcher.h"

namespace {

using torvane::text::LiteralMatch;
using torvane::text::LiteralSearcher;
using torvane::text::MatchKind;

// Cap on the keyword list. The words and prefixed events written below come to more than this, so
// the list is cut short.
constexpr std::size_t KEYWORD_COUNT = 465;
// 1048576 bytes, the target size of both the benign text and the synthetic text.
constexpr std::size_t TEXT_BYTES = std::size_t{1} << 20;

// Plausible keywords: event-handler attributes built from event names with the usual prefixes,
// then script, markup and SQL words; distinct as written, first KEYWORD_COUNT kept.
const std::vector<std::string>& keywords() {
  // Built once on first call and never deleted, so the list, and views into it, stay valid until
  // the process ends.
  static const std::vector<std::string>* list = [] {
    const char* events[] = {
        "abort", "activate", "afterprint", "afterscriptexecute", "afterupdate", "animationcancel", "animationend",
        "animationiteration", "animationstart", "appinstalled", "audioend", "audioprocess", "audiostart",
        "autocomplete", "auxclick", "beforeactivate", "beforecopy", "beforecut", "beforeinput", "beforeprint",
        "beforeunload", "begin", "blur", "bounce", "cancel", "canplay", "canplaythrough", "change", "click",
        "close", "contextmenu", "copy", "cuechange", "cut", "dblclick", "deactivate", "devicelight",
        "devicemotion", "deviceorientation", "drag", "dragend", "dragenter", "dragleave", "dragover",
        "dragstart", "drop", "durationchange", "emptied", "end", "ended", "error", "focus", "focusin",
        "focusout", "formdata", "fullscreenchange", "fullscreenerror", "gesturechange", "gestureend",
        "gesturestart", "hashchange", "help", "input", "invalid", "keydown", "keypress", "keyup", "load",
        "loadeddata", "loadedmetadata", "loadend", "loadstart", "message", "mousedown", "mouseenter",
        "mouseleave", "mousemove", "mouseout", "mouseover", "mouseup", "mousewheel", "move", "moveend",
        "movestart", "offline", "online", "open", "orientationchange", "pagehide", "pageshow", "paste", "pause",
        "play", "playing", "pointercancel", "pointerdown", "pointerenter", "pointerleave", "pointermove",
        "pointerout", "pointerover", "pointerup", "popstate", "progress", "ratechange", "readystatechange",
        "repeat", "reset", "resize", "scroll", "scrollend", "search", "seeked", "seeking", "select",
        "selectionchange", "selectstart", "show", "stalled", "start", "storage", "submit", "suspend",
        "timeupdate", "toggle", "touchcancel", "touchend", "touchmove", "touchstart", "transitionend",
        "transitionrun", "transitionstart", "unload", "volumechange", "waiting", "wheel", "zoom"};
    const char* prefixes[] = {"on", "onwebkit", "onmoz", "onms", "ng-"};
    const char* words[] = {
        "<script", "</script", "javascript:", "vbscript:", "livescript:", "data:", "expression(", "eval(",
        "alert(", "confirm(", "prompt(", "setTimeout", "setInterval", "setImmediate", "Function(",
        "constructor", "prototype", "__proto__", "fromCharCode", "getElementById", "innerHTML", "outerHTML",
        "document.cookie", "document.write", "document.domain", "window.location", "location.href",
        "location.hash", "localStorage", "sessionStorage", "XMLHttpRequest", "fetch(", "importScripts",
        "postMessage", "atob(", "btoa(", "unescape(", "decodeURI", "String.raw", "Reflect.", "Proxy(",
        "<iframe", "<object", "<embed", "<svg", "<math", "<img", "<video", "<audio", "<source", "<body",
        "<style", "<link", "<meta", "<base", "<form", "<input", "<button", "<details", "<marquee", "<template",
        "<frameset", "srcdoc", "formaction", "xlink:href", "http-equiv", "@import", "behavior:", "-moz-binding",
        "union select", "select ", "insert into", "drop table", "delete from", "information_schema", "sleep(",
        "benchmark(", "waitfor delay", "load_file", "outfile", "xp_cmdshell", "exec(", "char(", "concat(",
        "group_concat", "having ", "order by", "@@version", "pg_sleep"};
    auto* out = new std::vector<std::string>;
    std::set<std::string> seen;
    // Adds a keyword only while the list is under the cap and only the first time it is seen. A
    // repeat keeps its earlier place and does not use up the cap.
    const auto add = [&](std::string k) {
      if (out->size() < KEYWORD_COUNT && seen.insert(k).second) out->push_back(std::move(k));
    };
    // Plain words go first, then each prefix joined to every event, prefix by prefix. Because the
    // cap is reached partway, later prefixes contribute fewer keywords or none.
    for (const char* w : words) add(w);
    for (const char* p : prefixes)
      for (const char* e : events) add(std::string(p) + e);
    return out;
  }();
  return *list;
}

// Views into the static list, the form the LiteralSearcher constructor takes here.
std::vector<std::string_view> keyword_views() {
  const auto& list = keywords();
  return {list.begin(), list.end()};
}

// The "value" string of one corpus line, with JSON escapes decoded (\uXXXX as UTF-8).
std::string json_value(const std::string& line) {
  const std::string key = "\"value\": \"";
  std::size_t i = line.find(key);
  std::string out;
  // A line without the key yields an empty value, which benign_values still stores.
  if (i == std::string::npos) return out;
  for (i += key.size(); i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    // Skips the backslash and reads the escaped character.
    const char e = line[++i];
    if (e != 'u') {
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
      continue;
    }
    // Reads the four hex digits after u and moves i to the last of them.
    char32_t c = static_cast<char32_t>(std::stoul(line.substr(i + 1, 4), nullptr, 16));
    i += 4;
    if (c >= 0xD800 && c < 0xDC00 && line.compare(i + 1, 2, "\\u") == 0) {
      c = 0x10000 + ((c - 0xD800) << 10) + (std::stoul(line.substr(i + 3, 4), nullptr, 16) - 0xDC00);
      i += 6;
    }
    // Encodes the code point as UTF-8 in one to four bytes; 0xE9, for example, becomes 0xC3 0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Benign values, up to TEXT_BYTES in all; empty when the corpus is absent.
const std::vector<std::string>& benign_values() {
  static const std::vector<std::string>* values = [] {
    auto* out = new std::vector<std::string>;
    std::ifstream in(std::string(QUILLMAR_SOURCE_DIR) + "/../shared/corpus/benign.jsonl");
    std::size_t total = 0;
    // Stops once the running total reaches TEXT_BYTES, so the last value can carry it past. A
    // missing file gives no lines and an empty list.
    for (std::string line; total < TEXT_BYTES && std::getline(in, line);) {
      out->push_back(json_value(line));
      total += out->back().size();
    }
    return out;
  }();
  return *values;
}

// Lower-case words and spaces, deterministic: keywords occur rarely, as in most benign input.
const std::string& synthetic_text() {
  static const std::string* text = [] {
    auto* out = new std::string;
    // A fixed seed, so the text is the same on every run.
    std::mt19937 rng(7);
    const std::string_view syllables[] = {"ka", "ren", "to", "mi", "sol", "va", "der", "ing", "qu", "ex", "pl",
                                          "an", "th", "or", "ce", "ly", "ma", "ti", "on", "st"};
    while (out->size() < TEXT_BYTES) {
      // Each word has one to four syllables.
      const int n = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < n; ++k) out->append(syllables[rng() % std::size(syllables)]);
      // Words are separated by a line break one time in eight and by a space otherwise.
      out->push_back(rng() % 8 == 0 ? '\n' : ' ');
    }
    return out;
  }();
  return *text;
}

// Joins values one per line. When a searcher is given, values it matches are left out, so no kept
// value holds a keyword on its own.
std::string joined(const std::vector<std::string>& values, const LiteralSearcher* only_without_match) {
  std::string out;
  for (const std::string& v : values) {
    if (only_without_match && only_without_match->is_match(v)) continue;
    out += v;
    out += '\n';  // no keyword holds a line break, so joining creates no match
  }
  return out;
}

// Benchmarks pass the MatchKind as an int argument, and this turns range(0) back into the enum.
MatchKind kind_arg(const benchmark::State& state) { return static_cast<MatchKind>(state.range(0)); }

// One search over a whole text that holds no keyword: the pure scanning speed.
void BM_IsMatch_NoMatchText(benchmark::State& state) {
  const auto views = keyword_views();
  const LiteralSearcher searcher(views, MatchKind::Standard, true);
  // The benign corpus is required. Without it the benchmark reports an error instead of timing an
  // empty text.
  if (benign_values().empty()) return state.SkipWithError("benign corpus absent");
  const std::string text = joined(benign_values(), &searcher);
  // Checks that the whole joined text is free of matches, since a match across values would mean
  // the figure no longer measures pure scanning.
  if (searcher.is_match(text)) return state.SkipWithError("joined text unexpectedly matches");
  for (auto _ : state) benchmark::DoNotOptimize(searcher.is_match(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IsMatch_NoMatchText);

// is_match per benign value, as the short-input check calls it (stops at the first keyword).
void BM_IsMatch_PerValue(benchmark::State& state) {
  const auto views = keyword_views();
  const LiteralSearcher searcher(views, MatchKind::Standard, true);
  const auto& values = benign_values();
  if (values.empty()) return state.SkipWithError("benign corpus absent");
  // Counts bytes and matching values once, outside the timed loop, for the counters.
  std::size_t bytes = 0, matching = 0;
  for (const auto& v : values) {
    bytes += v.size();
    matching += searcher.is_match(v) ? 1 : 0;
  }
  for (auto _ : state)
    for (const auto& v : values) benchmark::DoNotOptimize(searcher.is_match(v));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["values"] = static_cast<double>(values.size());
  state.counters["matching"] = static_cast<double>(matching);
}
BENCHMARK(BM_IsMatch_PerValue);

// Every match in every benign value, as the keyword phase of the XSS matcher walks them.
void BM_ForEachMatch_PerValue(benchmark::State& state) {
  const auto views = keyword_views();
  const LiteralSearcher searcher(views, kind_arg(state), true);
  const auto& values = benign_values();
  if (values.empty()) return state.SkipWithError("benign corpus absent");
  std::size_t bytes = 0;
  for (const auto& v : values) bytes += v.size();
  std::size_t matches = 0;
  for (auto _ : state) {
    // Reset each iteration, so the counter reports the matches of one pass over all values.
    matches = 0;
    for (const auto& v : values)
      searcher.for_each_match(v, [&](const LiteralMatch& m) {
        benchmark::DoNotOptimize(m);
        ++matches;
        return true;
      });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_ForEachMatch_PerValue)
    ->ArgName("kind")
    ->Arg(static_cast<int>(MatchKind::Standard))
    ->Arg(static_cast<int>(MatchKind::LeftmostLongest));

void BM_ForEachMatch_SyntheticText(benchmark::State& state) {
  const auto views = keyword_views();
  const LiteralSearcher searcher(views, kind_arg(state), true);
  const std::string& text = synthetic_text();
  std::size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    searcher.for_each_match(text, [&](const LiteralMatch& m) {
      benchmark::DoNotOptimize(m);
      ++matches;
      return true;
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_ForEachMatch_SyntheticText)
    ->ArgName("kind")
    ->Arg(static_cast<int>(MatchKind::Standard))
    ->Arg(static_cast<int>(MatchKind::LeftmostLongest));

// Worst case for the leftmost kinds: a short keyword at every position and a long keyword that
// almost matches each time, so each reported match rereads up to the long keyword's length.
void BM_ForEachMatch_Adversarial(benchmark::State& state) {
  // A 64-character keyword, 63 'a' then 'b'. The all-'a' text never contains it, while "a" matches
  // at each of its 1048576 positions.
  const std::string long_keyword = std::string(63, 'a') + "b";
  const std::vector<std::string_view> literals = {"a", long_keyword};
  // Built with the registered kind, so the Standard and LeftmostLongest runs on this text can be
  // compared directly.
  const LiteralSearcher searcher(literals, kind_arg(state), true);
  const std::string text(TEXT_BYTES, 'a');
  for (auto _ : state)
    searcher.for_each_match(text, [&](const LiteralMatch& m) {
      benchmark::DoNotOptimize(m);
      return true;
    });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ForEachMatch_Adversarial)
    ->ArgName("kind")
    ->Arg(static_cast<int>(MatchKind::Standard))
    ->Arg(static_cast<int>(MatchKind::LeftmostLongest));

void BM_Build(benchmark::State& state) {
  const auto views = keyword_views();
  for (auto _ : state) {
    // Construction is the timed work: one leftmost-longest searcher over the capped keyword list
    // per iteration.
    LiteralSearcher searcher(views, MatchKind::LeftmostLongest, true);
    benchmark::DoNotOptimize(searcher);
  }
  // Reports the number of keywords built, which is KEYWORD_COUNT because the cap is reached.
  state.counters["keywords"] = static_cast<double>(views.size());
}
BENCHMARK(BM_Build)->Unit(benchmark::kMicrosecond);

}  // namespace
