/*
 * Turns each line of a scanned file into a Request: a label for reports and a flat list of typed
 * inputs, each tagged with where it was found. parse_request_line reads a JSON object whose
 * method, path, query, headers, cookies and body fields are routed through add_target, add_pairs,
 * add_header, add_cookies and add_body; parse_access_log_line splits a log line with next_field
 * and feeds the same add_target. Every input is appended through add, so inputs keep the order in
 * which fields are processed. JSON bodies are walked by the event-driven JsonInputs into a scratch
 * request merged only when the whole body parses.
 */
#include "requests.h"

#include <nlohmann/json.hpp>

#include "quillmar.h"
#include "text.h"

namespace quillmar_cli {
namespace {

using Json = nlohmann::ordered_json;

// Deeper documents are refused: nothing in a request needs more, and the JSON library's value
// serialisation recurses once per level.
constexpr int MAX_DEPTH = 256;
// A JSON path shown as "where" is cut here, so deep documents cost linear time to describe.
constexpr std::size_t MAX_PATH = 200;

// header_name stays empty except for header values, whose name the scan sends alongside the value.
void add(Request& request, uint64_t type, std::string where, std::string value, std::string header_name = {}) {
  request.inputs.push_back({type, std::move(where), std::move(value), std::move(header_name)});
}

// A query string or form body: keys and values URL-decoded. A key in bracket notation
// ("user[address][city]") is also split into its parts, as most frameworks do before the
// application sees it, so "__proto__[admin]" hands "__proto__" to the rules on its own.
void add_pairs(Request& request, std::string_view text, const std::string& source) {
  for (std::string_view pair : split(text, '&')) {
    // Empty pairs, as in "a=1&&b=2" or after a trailing '&', add nothing.
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const std::string key = percent_decode(pair.substr(0, equals), true);
    // A pair with no '=' still yields an empty value input, so "debug" alone gives a key and an
    // empty value.
    const std::string value =
        equals == std::string_view::npos ? std::string() : percent_decode(pair.substr(equals + 1), true);
    // Only a lone "=" is dropped; an empty key with a value still adds the value, located as the
    // source followed by ":".
    if (key.empty() && value.empty()) continue;
    if (!key.empty()) {
      add(request, QUILLMAR_PARAMETER_KEY, source, key);
      const std::size_t open = key.find('[');
      // Trace for "user[address][city]": open is 4, the inner text "address][city" splits on ']'
      // into "address" and "[city", and the leading '[' is stripped, so "user", "address" and
      // "city" are added besides the whole key. A key starting with '[' is not split, and empty
      // parts as in "a[]" add nothing.
      if (open != std::string::npos && open > 0 && key.back() == ']') {
        add(request, QUILLMAR_PARAMETER_KEY, source + ":" + key, key.substr(0, open));
        for (std::string_view part : split(std::string_view(key).substr(open + 1, key.size() - open - 2), ']')) {
          if (!part.empty() && part.front() == '[') part.remove_prefix(1);
          if (!part.empty()) add(request, QUILLMAR_PARAMETER_KEY, source + ":" + key, std::string(part));
        }
      }
    }
    // The value is located by the decoded full key, brackets included.
    add(request, QUILLMAR_PARAMETER_VALUE, source + ":" + key, value);
  }
}

void add_cookies(Request& request, std::string_view header) {
  // A cookie without '=' yields only a name input.
  for (std::string_view cookie : split(header, ';')) {
    cookie = trim(cookie);
    if (cookie.empty()) continue;
    const std::size_t equals = cookie.find('=');
    const std::string name(trim(cookie.substr(0, equals)));
    add(request, QUILLMAR_COOKIE_NAME, "cookie", name);
    // Only the value is percent-decoded; the name is kept as written, apart from trimming.
    if (equals != std::string_view::npos)
      add(request, QUILLMAR_COOKIE_VALUE, "cookie:" + name, percent_decode(trim(cookie.substr(equals + 1)), false));
  }
}

void add_header(Request& request, const std::string& name, const std::string& value) {
  add(request, QUILLMAR_HEADER_KEY, "header", name);
  // A Cookie header, in any letter case, contributes its cookies instead of a header value; its
  // name is still added as a header key.
  if (iequals(name, "cookie"))
    add_cookies(request, value);
  else
    add(request, QUILLMAR_HEADER_VALUE, "header:" + name, value, name);
}

// Every key and string value of a JSON document, in document order (duplicate keys included), with
// its path. Walks the document as events, so nesting costs no recursion.
class JsonInputs : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Inputs go straight into the given request, which must outlive the walk.
  explicit JsonInputs(Request& request) : request_(request) {}

  // Non-string scalars add no input but still take their place in an array, so element indices
  // stay right after them.
  bool null() override { return begin_value(); }
  bool boolean(bool) override { return begin_value(); }
  bool number_integer(number_integer_t) override { return begin_value(); }
  bool number_unsigned(number_unsigned_t) override { return begin_value(); }
  bool number_float(number_float_t, const string_t&) override { return begin_value(); }
  bool binary(binary_t&) override { return begin_value(); }
  bool string(string_t& value) override {
    // By the time the value is added, its key or array index is already in path_, giving locations
    // such as json:$.a[2].
    begin_value();
    add(request_, QUILLMAR_JSON_VALUE, "json:" + path_, value);
    return true;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    // Each key replaces the previous sibling's piece by cutting path_ back to the frame's base:
    // after $.a comes $.b, not $.a.b. A key only arrives inside an object, so frames_ is never
    // empty here.
    path_.resize(frames_.back().base);
    append_path("." + name);
    add(request_, QUILLMAR_JSON_KEY, "json:" + path_, name);
    return true;
  }
  // Returning false ends the walk, so sax_parse reports failure to add_json_body.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // array tells whether elements get [n] pieces, index is the next element's number, and base is
  // the length of path_ when the container opened, which is the container's own path.
  struct Frame {
    bool array;
    std::size_t index;
    std::size_t base;
  };

  bool begin_value() {
    // Trace for ["x", ["y"]]: "x" becomes $[0], the inner array opens at $[1] with base 4, and "y"
    // becomes $[1][0].
    if (!frames_.empty() && frames_.back().array) {
      path_.resize(frames_.back().base);
      append_path("[" + std::to_string(frames_.back().index++) + "]");
    }
    return true;
  }
  bool open(bool array) {
    // begin_value runs first, so a container that is an array element gets its index before its
    // own frame records the base.
    begin_value();
    // Refusing here makes the walk fail and add_json_body return false, so no input of a too deep
    // body is used.
    if (frames_.size() >= MAX_DEPTH) return false;
    frames_.push_back({array, 0, path_.size()});
    return true;
  }
  bool close() {
    frames_.pop_back();
    // Cutting back to the parent's base drops the closed container's key or index, so the next
    // sibling starts from the parent's path.
    if (!frames_.empty()) path_.resize(frames_.back().base);
    return true;
  }
  void append_path(const std::string& piece) {
    // A piece that would pass MAX_PATH is replaced by "…" (three bytes), and once path_ holds
    // MAX_PATH + 3 bytes or more nothing is appended, so deep paths stay bounded; later cuts to a
    // recorded base stay consistent with what was appended.
    if (path_.size() + piece.size() <= MAX_PATH)
      path_ += piece;
    else if (path_.size() < MAX_PATH + 3)
      path_ += "…";
  }

  Request& request_;
  std::vector<Frame> frames_;
  // Starting at "$" means a top-level string is located as json:$.
  std::string path_ = "$";
};

bool add_json_body(Request& request, std::string_view body) {
  // Inputs are collected apart so that a body failing part-way adds none of them; the caller can
  // then fall back to the raw body.
  Request parsed;
  JsonInputs inputs(parsed);
  if (!Json::sax_parse(body, &inputs)) return false;
  for (Input& input : parsed.inputs) request.inputs.push_back(std::move(input));
  return true;
}

// The value of a parameter of a header such as Content-Type or Content-Disposition.
std::string header_parameter(std::string_view header, std::string_view name) {
  for (std::string_view part : split(header, ';')) {
    part = trim(part);
    const std::size_t equals = part.find('=');
    // The media type before the first ';' has no '=' and is skipped; names match in any letter
    // case, and the first match wins.
    if (equals == std::string_view::npos || !iequals(trim(part.substr(0, equals)), name)) continue;
    std::string_view value = trim(part.substr(equals + 1));
    // Surrounding quotes are removed; backslash escapes inside them are left as they are.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

// A multipart/form-data body: each part's field name, its file name (the input an upload check
// judges) and, for parts that are not files, its content.
bool add_multipart_body(Request& request, std::string_view body, std::string_view content_type) {
  const std::string boundary = header_parameter(content_type, "boundary");
  // An empty boundary or one over 200 bytes fails, and the caller then treats the body as raw
  // text.
  if (boundary.empty() || boundary.size() > 200) return false;
  const std::string delimiter = "--" + boundary;
  // Text before the first delimiter is ignored.
  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return false;
  while (true) {
    at += delimiter.size();
    // A delimiter followed by "--" ends the body; any later text is ignored.
    if (body.substr(at, 2) == "--") break;  // closing delimiter
    const std::size_t next = body.find(delimiter, at);
    // A part not followed by another delimiter is dropped.
    if (next == std::string_view::npos) break;
    std::string_view part = body.substr(at, next - at);
    // The line break ending the delimiter line is not part of the part's headers.
    if (part.substr(0, 2) == "\r\n")
      part.remove_prefix(2);
    else if (part.substr(0, 1) == "\n")
      part.remove_prefix(1);
    std::size_t headers_end = part.find("\r\n\r\n");
    // content_start is only used once headers_end is found; blank lines in CRLF or bare LF form
    // are both accepted, and a part with neither is skipped.
    std::size_t content_start = headers_end + 4;
    if (headers_end == std::string_view::npos) {
      headers_end = part.find("\n\n");
      content_start = headers_end + 2;
    }
    if (headers_end != std::string_view::npos) {
      std::string disposition;
      // Only Content-Disposition is kept; if it appears twice, the later one wins.
      for (std::string_view line : split(part.substr(0, headers_end), '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && iequals(trim(line.substr(0, colon)), "content-disposition"))
          disposition = std::string(line.substr(colon + 1));
      }
      std::string_view content = part.substr(content_start);
      // The line break before the next delimiter belongs to that delimiter, so it is cut from the
      // content.
      if (content.substr(content.size() >= 2 ? content.size() - 2 : 0) == "\r\n")
        content.remove_suffix(2);
      else if (!content.empty() && content.back() == '\n')
        content.remove_suffix(1);
      // Names come from raw body bytes, so they are made valid UTF-8, as every Input value must
      // be.
      const std::string name = to_valid_utf8(header_parameter(disposition, "name"));
      const std::string filename = to_valid_utf8(header_parameter(disposition, "filename"));
      if (!name.empty()) add(request, QUILLMAR_PARAMETER_KEY, "multipart", name);
      // A part with a file name contributes that name, not its content; other parts contribute
      // their content as a parameter value, even when they have no name.
      if (!filename.empty())
        add(request, QUILLMAR_MULTIPART_NAME, "multipart:" + name, filename);
      else
        add(request, QUILLMAR_PARAMETER_VALUE, "multipart:" + name, to_valid_utf8(content));
    }
    // next points at the delimiter's start; the loop's first step moves past it again.
    at = next;
  }
  return true;
}

void add_body(Request& request, std::string_view body, std::string_view content_type) {
  // An empty body adds no input, not even a raw one.
  if (body.empty()) return;
  // The media type is lowercased and loses its parameters, so "Application/JSON; charset=utf-8"
  // becomes "application/json".
  const std::string media = lower(trim(content_type.substr(0, content_type.find(';'))));
  // Structured suffixes count as JSON, as in "application/problem+json"; "+json" alone does not,
  // since the size must exceed 5.
  const bool json = media == "application/json" || media == "text/json" ||
                    (media.size() > 5 && media.compare(media.size() - 5, 5, "+json") == 0);
  if (json) {
    if (add_json_body(request, body)) return;
    // A JSON body that fails to parse or is too deep is still evaluated, whole, as a raw body.
    add(request, QUILLMAR_RAW_BODY, "body (not valid JSON)", std::string(body));
  } else if (media == "application/x-www-form-urlencoded") {
    add_pairs(request, body, "form");
  } else if (media == "multipart/form-data") {
    if (!add_multipart_body(request, body, content_type))
      add(request, QUILLMAR_RAW_BODY, "body (unreadable multipart)", std::string(body));
  } else {
    add(request, QUILLMAR_RAW_BODY, "body", std::string(body));
  }
}

// The request target: path (URL-decoded, as UriPath) and query parameters. An absolute target
// ("http://host/path") loses its scheme and authority; a fragment is dropped.
void add_target(Request& request, std::string_view target) {
  if (const std::size_t scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/')) {
    const std::size_t path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  // The fragment is cut before the query is split, so parameters after a '#' are not seen.
  target = target.substr(0, target.find('#'));
  const std::size_t question = target.find('?');
  const std::string path = percent_decode(target.substr(0, question), false);
  // An empty path adds no UriPath input.
  if (!path.empty()) add(request, QUILLMAR_URI_PATH, "path", path);
  if (question != std::string_view::npos) add_pairs(request, target.substr(question + 1), "query");
}

// Non-strings become their JSON text: 5 gives "5", true gives "true", an object its serialised
// form.
std::string scalar_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

bool read_string(const Json& doc, const char* field, std::string& out, std::string& error) {
  const auto it = doc.find(field);
  // A missing or null field succeeds and leaves out unchanged.
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_string()) {
    error = std::string("field '") + field + "' must be a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// Throws from the parser's callback to refuse documents nested deeper than MAX_DEPTH.
struct TooDeep {};

}  // namespace

std::optional<Request> parse_request_line(std::string_view line, std::string& error) {
  Json doc;
  try {
    // The callback sees each nesting level during parsing, so a deep document is refused before it
    // is fully built.
    doc = Json::parse(line, [](int depth, Json::parse_event_t, Json&) {
      if (depth > MAX_DEPTH) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    error = "JSON nested deeper than " + std::to_string(MAX_DEPTH) + " levels";
    return std::nullopt;
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // nlohmann messages begin with a bracketed id such as "[json.exception.parse_error.101] "; it
    // is dropped to keep the reason short.
    if (const std::size_t bracket = what.find("] "); what.front() == '[' && bracket != std::string::npos)
      what.erase(0, bracket + 2);
    error = "not valid JSON: " + what;
    return std::nullopt;
  }
  if (!doc.is_object()) {
    error = "a request must be a JSON object";
    return std::nullopt;
  }
  Request request;
  std::string path, content_type;
  if (!read_string(doc, "method", request.method, error) || !read_string(doc, "path", path, error) ||
      !read_string(doc, "content_type", content_type, error))
    return std::nullopt;
  // Missing parts show as "-": a path with no method gives "- /x".
  request.label = (request.method.empty() ? "-" : request.method) + " " + (path.empty() ? "-" : path);
  // The path field may itself hold a query, which add_target splits into parameters.
  add_target(request, path);

  if (const auto query = doc.find("query"); query != doc.end() && !query->is_null()) {
    if (query->is_string()) {
      add_pairs(request, query->get<std::string>(), "query");
      // Query text joins the label only when the path held none; both sets of parameters are added
      // either way.
      if (path.find('?') == std::string::npos) request.label += "?" + query->get<std::string>();
    } else if (query->is_object()) {
      // Object keys are not split on brackets as add_pairs does; an array value adds one value per
      // item, and a null value adds only the key.
      for (const auto& [key, value] : query->items()) {
        add(request, QUILLMAR_PARAMETER_KEY, "query", key);
        if (value.is_array()) {
          for (const Json& item : value) add(request, QUILLMAR_PARAMETER_VALUE, "query:" + key, scalar_text(item));
        } else if (!value.is_null()) {
          add(request, QUILLMAR_PARAMETER_VALUE, "query:" + key, scalar_text(value));
        }
      }
    } else {
      error = "field 'query' must be a string or an object";
      return std::nullopt;
    }
  }

  if (const auto headers = doc.find("headers"); headers != doc.end() && !headers->is_null()) {
    // Headers are gathered first so a Content-Type header can stand in for a missing content_type
    // field; the first such header wins, and an explicit field beats them all.
    std::vector<std::pair<std::string, std::string>> pairs;
    if (headers->is_object()) {
      for (const auto& [name, value] : headers->items()) {
        if (value.is_array()) {
          for (const Json& item : value) pairs.emplace_back(name, scalar_text(item));
        } else {
          pairs.emplace_back(name, scalar_text(value));
        }
      }
    } else if (headers->is_array()) {
      // The list form keeps repeated headers and their order; a value of any type is turned into
      // text.
      for (const Json& pair : *headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
          error = "field 'headers' as a list must hold [name, value] pairs";
          return std::nullopt;
        }
        pairs.emplace_back(pair[0].get<std::string>(), scalar_text(pair[1]));
      }
    } else {
      error = "field 'headers' must be an object or a list of [name, value] pairs";
      return std::nullopt;
    }
    for (const auto& [name, value] : pairs) {
      add_header(request, name, value);
      if (content_type.empty() && iequals(name, "content-type")) content_type = value;
    }
  }

  if (const auto cookies = doc.find("cookies"); cookies != doc.end() && !cookies->is_null()) {
    if (cookies->is_string()) {
      add_cookies(request, cookies->get<std::string>());
    } else if (cookies->is_object()) {
      // Values from a cookies object are used as written, while the values in a Cookie string are
      // percent-decoded.
      for (const auto& [name, value] : cookies->items()) {
        add(request, QUILLMAR_COOKIE_NAME, "cookie", name);
        add(request, QUILLMAR_COOKIE_VALUE, "cookie:" + name, scalar_text(value));
      }
    } else {
      error = "field 'cookies' must be an object or a Cookie header string";
      return std::nullopt;
    }
  }

  if (const auto body = doc.find("body"); body != doc.end() && !body->is_null()) {
    if (body->is_string()) {
      // A string body is read according to the content type settled above.
      add_body(request, body->get<std::string>(), content_type);
    } else if (body->is_object() || body->is_array()) {
      // An inline body is serialised and walked again, so its keys and string values become JSON
      // inputs whatever the content type.
      add_json_body(request, body->dump());  // a JSON body written inline
    } else {
      error = "field 'body' must be a string, an object or a list";
      return std::nullopt;
    }
  }
  return request;
}

namespace {

// Reads one field of an access log line: a bare word, a [bracketed] date, or a "quoted" text in
// which the server escaped '"', '\' and unprintable bytes (\" \\ \xHH).
bool next_field(std::string_view& line, std::string& field, bool& quoted) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // Returns false when no field remains, which ends the caller's field loop.
  if (line.empty()) return false;
  field.clear();
  quoted = false;
  if (line.front() == '"') {
    quoted = true;
    std::size_t i = 1;
    // A quoted field runs to the first unescaped '"'.
    for (; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[i + 1];
        auto hex = [](char c) {
          return (c >= '0' && c <= '9')   ? c - '0'
                 : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                 : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                          : -1;
        };
        // \xHH needs two hex digits and yields that byte, so "\x41" gives the byte 0x41; a
        // backslash before anything else is kept literally, followed by the next character.
        if (next == 'x' && i + 3 < line.size() && hex(line[i + 2]) >= 0 && hex(line[i + 3]) >= 0) {
          field += static_cast<char>(hex(line[i + 2]) * 16 + hex(line[i + 3]));
          i += 3;
          continue;
        }
        if (next == '"' || next == '\\') {
          field += next;
          ++i;
          continue;
        }
      }
      field += line[i];
    }
    // An unterminated quote ends reading, leaving the caller's count at the fields read before it.
    if (i >= line.size()) return false;  // unterminated
    line.remove_prefix(i + 1);
    return true;
  }
  // A bracketed field runs through the first ']' and keeps both brackets, so a date with a space
  // inside stays one field; a bare word runs to the next space or the end.
  const char end = line.front() == '[' ? ']' : ' ';
  const std::size_t stop = line.find(end, end == ']' ? 1 : 0);
  if (end == ']' && stop == std::string_view::npos) return false;
  const std::size_t length = stop == std::string_view::npos ? line.size() : stop + (end == ']' ? 1 : 0);
  field.assign(line.substr(0, length));
  line.remove_prefix(length);
  return true;
}

bool all_digits(std::string_view text) {
  // Empty text is not a number.
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<Request> parse_access_log_line(std::string_view line, std::string& error) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string fields[9];
  bool quoted[9] = {};
  // Fields are read in order: host, ident, user, date, request, status, size, and in the combined
  // format referer and user agent.
  int count = 0;
  while (count < 9 && next_field(line, fields[count], quoted[count])) ++count;
  if (count < 7 || fields[3].front() != '[' || !quoted[4]) {
    error = "not an access log line (expected: host ident user [date] \"request\" status size)";
    return std::nullopt;
  }
  // A size of "-" is accepted in place of a number.
  if (!all_digits(fields[5]) || (fields[6] != "-" && !all_digits(fields[6]))) {
    error = "status and size after the request must be numbers";
    return std::nullopt;
  }
  // The request line: METHOD TARGET [PROTOCOL]; the target is whatever lies between.
  std::string_view request_line = trim(fields[4]);
  const std::size_t first_space = request_line.find(' ');
  // A request line needs at least a method and a target separated by a space; a lone "-" is
  // refused.
  if (request_line.empty() || request_line == "-" || first_space == std::string_view::npos) {
    // Raw text: the caller escapes the whole reason before showing it.
    error = "the request \"" + fields[4].substr(0, 80) + (fields[4].size() > 80 ? "…" : "") +
            "\" is not METHOD TARGET PROTOCOL";
    return std::nullopt;
  }
  Request request;
  // Quoted fields may hold any byte after \xHH decoding, so method and target are made valid
  // UTF-8.
  request.method = to_valid_utf8(request_line.substr(0, first_space));
  std::string_view target = trim(request_line.substr(first_space + 1));
  // The last word is dropped only when it starts with "HTTP/", so "GET /a b" keeps "/a b" as its
  // target.
  if (const std::size_t last_space = target.rfind(' ');
      last_space != std::string_view::npos && target.substr(last_space + 1).starts_with("HTTP/"))
    target = trim(target.substr(0, last_space));
  request.label = request.method + " " + to_valid_utf8(target);
  add_target(request, target);
  // Referer and user agent count only when quoted and not "-"; they become header values with
  // their header names, without a header key input.
  if (count >= 8 && quoted[7] && fields[7] != "-" && !fields[7].empty())
    add(request, QUILLMAR_HEADER_VALUE, "header:Referer", to_valid_utf8(fields[7]), "Referer");
  if (count >= 9 && quoted[8] && fields[8] != "-" && !fields[8].empty())
    add(request, QUILLMAR_HEADER_VALUE, "header:User-Agent", to_valid_utf8(fields[8]), "User-Agent");
  return request;
}

}  // namespace quillmar_cli
