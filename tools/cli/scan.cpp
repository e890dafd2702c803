/*
 * Runs a scan over files of requests and prints findings and a summary. run_scan opens every file,
 * then one Scanner reads each with LineReader, parses every line into a Request (the format comes
 * from the options or is guessed per file from its first content line) and queues it; flush sends
 * the queue to the library as one FlatBuffers batch, maps each result back to its request and
 * input, adds method-tampering findings, prints them and updates per-rule statistics. Each file
 * ends with a flush, so pending_ never mixes files. Counters and statistics span all files, and
 * finish prints the summary and chooses the exit status.
 */
#include "scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "batch_generated.h"
#include "library.h"
#include "output.h"
#include "text.h"

namespace quillmar_cli {
namespace {

namespace fb = quillmar::batch;
using Clock = std::chrono::steady_clock;

// A longer line is reported and skipped instead of being held in memory.
constexpr std::size_t MAX_LINE = 16u << 20;
// A batch is sent once it holds this many bytes of inputs, whatever its number of requests.
constexpr std::size_t MAX_BATCH_BYTES = 32u << 20;

// Indexes into pending_, so a Finding is only meaningful until the flush that made it clears the
// batch.
struct Finding {
  std::size_t request;  // index in the batch
  std::size_t input;    // index in the request's inputs
  uint64_t rule;
  double score;
  std::vector<std::string> details;
};

// Maps a position in a library batch back to its request and input.
struct Where {
  std::size_t request;
  std::size_t input;
};

struct RuleStats {
  std::size_t findings = 0;
  // requests counts requests with at least one finding of the rule, not the findings themselves.
  std::size_t requests = 0;
  double max_score = 0;
  // Timing, when asked for: evaluations run, their total and the slowest one.
  std::size_t runs = 0;
  int64_t total_ns = 0;
  // Starts at -1 so that even a first run measured at 0 ns becomes the slowest.
  int64_t max_ns = -1;
  std::string slowest;
};

// The reader of one file, line by line, with the line number and the bytes read so far.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}

  // The next line (without its end of line). too_long is set when the line exceeded MAX_LINE; its
  // content is then dropped. Returns false at the end of the file.
  bool next(std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    bool any = false;
    while (true) {
      // The buffer is refilled only when used up; bytes_ counts what has been consumed, line
      // breaks included, for the progress bar.
      if (pos_ == size_) {
        size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        pos_ = 0;
        if (size_ == 0) {  // end of file: a last line without its end of line
          // Nothing was read since the last line break, so a file ending in '\n' gives no extra
          // empty line.
          if (!any) return false;
          ++number_;
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return true;
        }
      }
      any = true;
      const char* start = buffer_.data() + pos_;
      const void* newline = std::memchr(start, '\n', size_ - pos_);
      const std::size_t take = newline ? static_cast<const char*>(newline) - start : size_ - pos_;
      // Once a line is too long, its later chunks are skipped but still consumed, so reading
      // resumes at the next line.
      if (!too_long && line.size() + take <= MAX_LINE) {
        line.append(start, take);
      } else {
        too_long = true;
        line.clear();
      }
      pos_ += take;
      bytes_ += take;
      if (newline) {
        ++pos_;
        ++bytes_;
        ++number_;
        // A CRLF line ending loses its '\r' as well.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
    }
  }
  std::size_t number() const { return number_; }
  std::size_t bytes() const { return bytes_; }
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
  std::array<char, 1 << 16> buffer_{};
  std::size_t pos_ = 0, size_ = 0, number_ = 0, bytes_ = 0;
};

// A progress bar on standard error, drawn only on a terminal and only once a scan has taken more
// than half a second.
class Progress {
 public:
  // Drawing needs both the option and a terminal on standard error, so redirected error output
  // never carries control codes.
  explicit Progress(bool wanted) : enabled_(wanted && isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}

  void update(const std::string& file, std::size_t bytes, std::size_t total, std::size_t lines) {
    if (!enabled_) return;
    const auto now = Clock::now();
    // last_ starts at the clock's epoch, so the first draw after half a second is not held back;
    // later draws come at most every 100 ms.
    if (now - start_ < std::chrono::milliseconds(500) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::string bar;
    // A total of 0 (standard input, or a size not known) shows the line count without a bar.
    if (total > 0) {
      // Each '#' stands for 4%: 50% draws 12 '#' and 13 '.'; min holds the bar at 100% if more
      // bytes are read than were measured at open.
      const std::size_t percent = std::min<std::size_t>(100, bytes * 100 / total);
      bar = "[" + std::string(percent / 4, '#') + std::string(25 - percent / 4, '.') + "] " + std::to_string(percent) +
            "%  ";
    }
    // \r\033[K returns to the line's start and erases it, so each draw replaces the last.
    std::fprintf(stderr, "\r\033[K%s%zu lines  %s", bar.c_str(), lines, escape_cut(file, 40).c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void clear() {
    // Erases only what was drawn, so calling clear before every message costs nothing when no bar
    // is shown.
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool enabled_;
  bool drawn_ = false;
  Clock::time_point start_, last_{};
};

// Bits come in RULES order; their count is the number of timing records expected per input.
std::vector<uint64_t> selected_rules(uint64_t mask) {
  std::vector<uint64_t> rules;
  for (const RuleInfo& rule : RULES)
    if (mask & rule.bit) rules.push_back(rule.bit);
  return rules;
}

class Scanner {
 public:
  explicit Scanner(const ScanOptions& options) : options_(options), progress_(options.progress) {
    // Every selected rule gets an entry now, so the summary lists it even with no findings;
    // std::map keeps the entries in bit order.
    for (const RuleInfo& rule : RULES)
      if (options.rules & rule.bit) stats_[rule.bit];
  }

  void scan_file(const std::string& name, std::FILE* file, std::size_t size) {
    file_ = name;
    LineReader reader(file);
    // The format is settled per file: the option if given, else guessed from the file's first
    // content line.
    std::optional<Format> format = options_.format;
    std::string line;
    bool too_long;
    while (reader.next(line, too_long)) {
      // Progress is updated for every line read, including the ones skipped.
      progress_.update(name, reader.bytes(), size, reader.number());
      if (too_long) {
        // A too long line is reported and counted as malformed; nothing of it is parsed.
        malformed(reader.number(), "line longer than " + std::to_string(MAX_LINE >> 20) + " MiB");
        continue;
      }
      std::string_view text = line;
      // A UTF-8 byte order mark is removed from the first line only.
      if (reader.number() == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // byte order mark
      const std::string_view content = trim(text);
      // Blank and comment lines are detected after trimming, but the untrimmed text goes to the
      // parser.
      if (content.empty() || content.front() == '#') continue;
      // '{' means a JSON request line; anything else is read as an access log line.
      if (!format) format = content.front() == '{' ? Format::Requests : Format::AccessLog;
      std::string error;
      std::optional<Request> request =
          *format == Format::Requests ? parse_request_line(text, error) : parse_access_log_line(text, error);
      if (!request) {
        malformed(reader.number(), error);
        continue;
      }
      request->line = reader.number();
      add_request(std::move(*request));
    }
    // Flushing at the end of each file keeps file_ right for the findings it reports.
    flush();
    // ferror is checked after the flush, so requests read before the failure are still evaluated.
    if (reader.failed()) read_error(name);
  }

  void read_error(const std::string& name) {
    progress_.clear();
    std::fprintf(stderr, "quillmar: %s: read error: %s\n", escape(name).c_str(), std::strerror(errno));
    ++read_errors_;
  }

  int finish() {
    progress_.clear();
    print_summary();
    std::fflush(stdout);
    // Read errors and requests the library failed on give 2; a finding at or above the fail-at
    // score gives 1; malformed lines do not change the status.
    if (read_errors_ > 0 || failed_requests_ > 0) return 2;
    return options_.has_fail_at && reached_ ? 1 : 0;
  }

 private:
  void malformed(std::size_t line, const std::string& reason) {
    progress_.clear();
    std::fprintf(stderr, "quillmar: %s:%zu: skipped malformed line: %s\n", escape(file_).c_str(), line,
                 escape(reason).c_str());
    ++malformed_;
  }

  void add_request(Request request) {
    // The byte estimate counts each input's value and header name plus 16, and is taken before the
    // method input is added.
    for (const Input& input : request.inputs) pending_bytes_ += input.value.size() + input.header_name.size() + 16;
    // The method goes last, where method_checks expects it.
    if (!request.method.empty()) request.inputs.push_back({QUILLMAR_METHOD, "method", request.method, {}});
    pending_.push_back(std::move(request));
    // A batch is sent at batch_requests requests or MAX_BATCH_BYTES bytes, whichever comes first;
    // a request is never split across batches.
    if (pending_.size() >= options_.batch_requests || pending_bytes_ >= MAX_BATCH_BYTES) flush();
  }

  // Evaluates the pending requests and reports their findings.
  void flush() {
    if (pending_.empty()) return;
    std::vector<Finding> findings;
    if (!evaluate(0, pending_.size(), findings)) {
      // The batch failed as a whole: evaluate the requests one by one so that only the request at
      // fault is lost, and say which one it is.
      findings.clear();
      for (std::size_t r = 0; r < pending_.size(); ++r) {
        std::vector<Finding> own;
        if (evaluate(r, r + 1, own)) {
          findings.insert(findings.end(), own.begin(), own.end());
        } else {
          progress_.clear();
          std::fprintf(stderr, "quillmar: %s:%zu: the library failed on this request: %s\n", escape(file_).c_str(),
                       pending_[r].line, escape(last_error()).c_str());
          ++failed_requests_;
        }
      }
    }
    // Method findings join the others before report sorts them into place.
    method_checks(findings);
    report(findings);
    // Counted inputs include the method input, which is never sent in a batch.
    for (const Request& request : pending_) {
      ++requests_;
      inputs_ += request.inputs.size();
    }
    // pending_ is cleared only after report, which reads it through the findings' indexes.
    pending_.clear();
    pending_bytes_ = 0;
  }

  // Method tampering has its own check (the rule reports nothing through the batch).
  void method_checks(std::vector<Finding>& findings) {
    if (!(options_.rules & QUILLMAR_RULE_METHOD_TAMPERING)) return;
    for (std::size_t r = 0; r < pending_.size(); ++r) {
      const Request& request = pending_[r];
      if (request.method.empty()) continue;
      // A method holding a NUL cannot cross the C interface whole, and is no standard method.
      const bool tampering =
          request.method.find('\0') != std::string::npos || lib().is_method_tampering(request.method.c_str());
      // The finding points at the method input, last in the request, with a fixed score of 90.
      if (tampering) findings.push_back({r, request.inputs.size() - 1, QUILLMAR_RULE_METHOD_TAMPERING, 90.0, {}});
    }
  }

  bool evaluate(std::size_t first, std::size_t last, std::vector<Finding>& findings) {
    std::vector<Where> where;
    // Method inputs are left out; where[i] records the request and input of the batch's i-th
    // value.
    for (std::size_t r = first; r < last; ++r)
      for (std::size_t i = 0; i < pending_[r].inputs.size(); ++i)
        if (pending_[r].inputs[i].type != QUILLMAR_METHOD) where.push_back({r, i});
    // With nothing to send, the library is not called and the range counts as evaluated.
    if (where.empty()) return true;
    // Only the grouped export reports timings, so asking for timing selects it.
    return options_.timing ? evaluate_grouped(where, findings) : evaluate_plain(where, findings);
  }

  const Input& input_at(const Where& w) const { return pending_[w.request].inputs[w.input]; }

  // Calls a batch export; the result buffer is released when the returned holder goes.
  using Buffer = std::unique_ptr<uint8_t, int32_t (*)(uint8_t*)>;
  Buffer call(decltype(&::evaluate_input_batch) export_fn, const flatbuffers::FlatBufferBuilder& builder, int32_t& size,
              bool& ok) {
    uint8_t* out = nullptr;
    size = 0;
    // Success means a return of 0; the holder releases any result buffer even when the call
    // failed.
    ok = export_fn(builder.GetBufferPointer(), static_cast<uint32_t>(builder.GetSize()), &size, &out) == 0;
    return Buffer(out, lib().free_batch_result);
  }

  // The verified root of a result buffer, or null (reported) when it cannot be read.
  template <class Root>
  const Root* result_root(const Buffer& out, int32_t size) {
    flatbuffers::Verifier verifier(out.get(), static_cast<std::size_t>(size));
    // A buffer failing verification is reported, and the batch then counts as evaluated with no
    // findings rather than as failed.
    if (verifier.VerifyBuffer<Root>(nullptr)) return flatbuffers::GetRoot<Root>(out.get());
    unreadable_result();
    return nullptr;
  }

  bool evaluate_plain(const std::vector<Where>& where, std::vector<Finding>& findings) {
    flatbuffers::FlatBufferBuilder builder(1 << 16);
    std::vector<flatbuffers::Offset<flatbuffers::String>> values, keys;
    std::vector<uint64_t> types;
    for (const Where& w : where) {
      const Input& input = input_at(w);
      values.push_back(builder.CreateString(input.value));
      keys.push_back(builder.CreateString(input.header_name));
      types.push_back(input.type);
    }
    builder.Finish(fb::CreateBatchRequest(builder, builder.CreateVector(values), builder.CreateVector(keys),
                                          builder.CreateVector(types), options_.rules,
                                          options_.worth_watching ? 1 : 0));
    int32_t size;
    bool ok;
    const Buffer out = call(lib().evaluate_input_batch, builder, size, ok);
    if (!ok) return false;
    // Success with no buffer means no findings.
    if (!out) return true;
    const auto* root = result_root<fb::BatchResult>(out, size);
    const auto* results = root ? root->results() : nullptr;
    if (results == nullptr) return true;
    // input_index is a position in where, since values, keys and types were built in that order.
    for (const fb::BatchEvalResult* result : *results) {
      // An index out of range stops reading; findings already taken are kept and the batch is not
      // retried.
      if (result->input_index() >= where.size()) return unreadable_result();
      const Where& w = where[result->input_index()];
      findings.push_back({w.request, w.input, result->rule(), result->score(), texts(result->details())});
    }
    return true;
  }

  bool evaluate_grouped(const std::vector<Where>& where, std::vector<Finding>& findings) {
    // One group per input type, in type order; header groups hold name and value pairs.
    std::array<std::vector<Where>, 15> by_type;
    // Type codes 1 to 14 index the array directly; slot 0 is never sent.
    for (const Where& w : where) by_type[input_at(w).type].push_back(w);
    flatbuffers::FlatBufferBuilder builder(1 << 16);
    std::vector<flatbuffers::Offset<fb::InputGroup>> groups;
    std::vector<const std::vector<Where>*> group_inputs;
    for (uint64_t type = 1; type <= 14; ++type) {
      if (by_type[type].empty()) continue;
      std::vector<flatbuffers::Offset<flatbuffers::String>> strings;
      for (const Where& w : by_type[type]) {
        // A header group holds name, value, name, value and so on, so each input takes two
        // strings.
        if (type == QUILLMAR_HEADER_VALUE) strings.push_back(builder.CreateString(input_at(w).header_name));
        strings.push_back(builder.CreateString(input_at(w).value));
      }
      groups.push_back(fb::CreateInputGroup(builder, type, builder.CreateVector(strings)));
      // group_inputs runs parallel to groups, so a result's group_index finds its inputs even when
      // some types are absent.
      group_inputs.push_back(&by_type[type]);
    }
    builder.Finish(fb::CreateGroupedBatchRequest(builder, options_.rules, options_.worth_watching ? 1 : 0,
                                                 builder.CreateVector(groups), true));
    int32_t size;
    bool ok;
    const Buffer out = call(lib().evaluate_grouped_batch, builder, size, ok);
    if (!ok) return false;
    if (!out) return true;
    const auto* root = result_root<fb::GroupedBatchResult>(out, size);
    if (root == nullptr) return true;
    if (const auto* results = root->results()) {
      for (const fb::GroupedEvalResult* result : *results) {
        if (result->group_index() >= group_inputs.size()) return unreadable_result();
        const std::vector<Where>& group = *group_inputs[result->group_index()];
        // Trace: input_index 5 in a header group is the value of pair 2, so the finding goes to
        // group[2].
        const std::size_t index =
            result->input_type() == QUILLMAR_HEADER_VALUE ? result->input_index() / 2 : result->input_index();
        if (index >= group.size()) return unreadable_result();
        findings.push_back(
            {group[index].request, group[index].input, result->rule(), result->score(), texts(result->details())});
      }
    }
    // A reply without timings leaves the statistics as they were.
    if (const auto* timings = root->rule_timings()) record_timings(*timings, group_inputs);
    return true;
  }

  // The timing records come per input, in group order, with one record per selected rule.
  void record_timings(const flatbuffers::Vector<flatbuffers::Offset<fb::RuleTiming>>& timings,
                      const std::vector<const std::vector<Where>*>& groups) {
    const std::size_t per_input = selected_rules(options_.rules).size();
    std::vector<const Where*> inputs;
    for (const auto* group : groups)
      for (const Where& w : *group) inputs.push_back(&w);
    // Records map to inputs only when there are exactly per_input of them for each input;
    // otherwise the slowest input shows as "?". With 3 rules, record 7 belongs to input 2.
    const bool attributable = timings.size() == inputs.size() * per_input;
    for (uint32_t i = 0; i < timings.size(); ++i) {
      const fb::RuleTiming* timing = timings.Get(i);
      // A negative time is skipped and counts as no run.
      if (timing->elapsed_ns() < 0) continue;
      RuleStats& stats = stats_[timing->rule()];
      ++stats.runs;
      stats.total_ns += timing->elapsed_ns();
      if (timing->elapsed_ns() > stats.max_ns) {
        stats.max_ns = timing->elapsed_ns();
        stats.slowest = "?";
        if (attributable) {
          const Where& w = *inputs[i / per_input];
          stats.slowest = file_ + ":" + std::to_string(pending_[w.request].line) + " " + input_at(w).where;
        }
      }
    }
  }

  bool unreadable_result() {
    progress_.clear();
    std::fprintf(stderr, "quillmar: %s: the library's batch result could not be read\n", escape(file_).c_str());
    // Returns true so callers can return it to end reading without making the batch fail and be
    // retried.
    return true;
  }

  static std::vector<std::string> texts(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* details) {
    std::vector<std::string> out;
    if (details != nullptr)
      for (const flatbuffers::String* text : *details) out.push_back(text->str());
    return out;
  }

  void report(std::vector<Finding>& findings) {
    // stable_sort keeps the library's order among findings of the same input.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
      return a.request != b.request ? a.request < b.request : a.input < b.input;
    });
    if (!findings.empty()) progress_.clear();
    // SIZE_MAX is no valid index, so the first finding always starts a new request.
    std::size_t last_request = SIZE_MAX;
    std::vector<uint64_t> counted;  // rules already counted for the current request
    std::string out;
    for (const Finding& finding : findings) {
      const Request& request = pending_[finding.request];
      const Input& input = request.inputs[finding.input];
      const FindingView view{finding.rule, finding.score, input.type, input.where, &input.value, finding.details};
      if (finding.request != last_request) {
        last_request = finding.request;
        counted.clear();
        ++requests_with_findings_;
        if (!options_.jsonl) {
          // The table header is printed once for the whole scan, before the first finding.
          if (!header_printed_) out += table_header();
          header_printed_ = true;
          out += escape(file_) + ":" + std::to_string(request.line) + "  " + escape_cut(request.label, 100) + "\n";
        }
      }
      if (options_.jsonl) {
        nlohmann::ordered_json record;
        record["record"] = "finding";
        record["file"] = file_;
        record["line"] = request.line;
        record["request"] = request.label;
        // The finding's own fields follow file, line and request in each JSON record.
        record.update(finding_json(view));
        out += json_line(record);
      } else {
        out += table_row(view);
      }
      RuleStats& stats = stats_[finding.rule];
      ++stats.findings;
      stats.max_score = std::max(stats.max_score, finding.score);
      if (std::find(counted.begin(), counted.end(), finding.rule) == counted.end()) {
        counted.push_back(finding.rule);
        ++stats.requests;
      }
      ++findings_;
      // fail_at is inclusive: a score equal to it sets reached_.
      if (options_.has_fail_at && finding.score >= options_.fail_at) reached_ = true;
    }
    // One write per batch keeps a batch's findings together on standard output.
    std::fputs(out.c_str(), stdout);
  }

  void print_summary() {
    if (options_.jsonl) {
      nlohmann::ordered_json summary;
      summary["record"] = "summary";
      summary["requests"] = requests_;
      summary["inputs"] = inputs_;
      summary["findings"] = findings_;
      summary["requests_with_findings"] = requests_with_findings_;
      summary["malformed_lines"] = malformed_;
      summary["failed_requests"] = failed_requests_;
      nlohmann::ordered_json rules = nlohmann::ordered_json::object();
      for (const auto& [bit, stats] : stats_) {
        nlohmann::ordered_json rule;
        rule["findings"] = stats.findings;
        rule["requests"] = stats.requests;
        rule["max_score"] = stats.max_score;
        if (options_.timing) {
          rule["runs"] = stats.runs;
          rule["total_ns"] = stats.total_ns;
          rule["max_ns"] = stats.max_ns;
          rule["slowest"] = stats.slowest;
        }
        // Rules are keyed by name, in bit order.
        rules[rule_name(bit)] = rule;
      }
      summary["rules"] = rules;
      std::fputs(json_line(summary).c_str(), stdout);
      return;
    }
    std::string out = "\n" + std::to_string(requests_) + " requests, " + std::to_string(inputs_) + " inputs, " +
                      std::to_string(findings_) + " findings in " + std::to_string(requests_with_findings_) +
                      " requests";
    if (malformed_ > 0) out += ", " + std::to_string(malformed_) + " malformed lines skipped";
    if (failed_requests_ > 0) out += ", " + std::to_string(failed_requests_) + " requests failed";
    out += "\n\n";
    char row[512];
    std::snprintf(row, sizeof row, "  %-21s  %8s  %8s  %9s", "RULE", "FINDINGS", "REQUESTS", "MAX SCORE");
    out += row;
    if (options_.timing) {
      std::snprintf(row, sizeof row, "  %8s  %10s  %9s  %s", "RUNS", "TOTAL ms", "MEAN µs", "SLOWEST INPUT");
      out += row;
    }
    out += "\n";
    for (const auto& [bit, stats] : stats_) {
      // A rule with no findings shows "-" rather than a maximum score of 0.
      std::snprintf(row, sizeof row, "  %-21s  %8zu  %8zu  %9s", rule_name(bit), stats.findings, stats.requests,
                    stats.findings ? format_score(stats.max_score).c_str() : "-");
      out += row;
      if (options_.timing) {
        // The mean in µs is total_ns / 1000 / runs: 3 runs totalling 4500 ns give 1.50; no runs
        // gives 0.
        const double mean_us = stats.runs ? static_cast<double>(stats.total_ns) / 1000.0 / stats.runs : 0.0;
        std::snprintf(row, sizeof row, "  %8zu  %10.3f  %9.2f  %s", stats.runs,
                      static_cast<double>(stats.total_ns) / 1e6, mean_us,
                      stats.runs ? escape_cut(stats.slowest, 60).c_str() : "-");
        out += row;
      }
      out += "\n";
    }
    std::fputs(out.c_str(), stdout);
  }

  // A reference, so the options must outlive the Scanner, as they do in run_scan.
  const ScanOptions& options_;
  Progress progress_;
  std::string file_;
  std::vector<Request> pending_;
  // Estimated bytes of the pending inputs, reset at each flush.
  std::size_t pending_bytes_ = 0;
  std::map<uint64_t, RuleStats> stats_;
  std::size_t requests_ = 0, inputs_ = 0, findings_ = 0, requests_with_findings_ = 0;
  std::size_t malformed_ = 0, failed_requests_ = 0, read_errors_ = 0;
  // Shared by all files, so the table header appears only once per scan.
  bool header_printed_ = false;
  bool reached_ = false;
};

}  // namespace

int run_scan(const std::vector<std::string>& files, const ScanOptions& options) {
  // Every file is opened before the scan starts, so a wrong name fails at once.
  struct Open {
    std::string name;
    std::FILE* file;
    std::size_t size;
  };
  std::vector<Open> opened;
  for (const std::string& name : files) {
    // "-" reads standard input, which is never closed here.
    std::FILE* file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    struct stat info {};
    // A directory is refused as if it could not be opened, with EISDIR as the reason shown.
    if (file != nullptr && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
      std::fclose(file);
      file = nullptr;
      errno = EISDIR;
    }
    if (file == nullptr) {
      std::fprintf(stderr, "quillmar: cannot read %s: %s\n", escape(name).c_str(), std::strerror(errno));
      // On any failure the files opened so far are closed and nothing is scanned.
      for (const Open& o : opened)
        if (o.file != stdin) std::fclose(o.file);
      return 2;
    }
    std::size_t size = 0;
    // The size, used only for the progress bar, stays 0 for standard input or a file that cannot
    // seek.
    if (file != stdin && std::fseek(file, 0, SEEK_END) == 0) {
      const long end = std::ftell(file);
      size = end > 0 ? static_cast<std::size_t>(end) : 0;
      std::rewind(file);
    }
    opened.push_back({name, file, size});
  }
  Scanner scanner(options);
  for (const Open& o : opened) {
    scanner.scan_file(o.name, o.file, o.size);
    // Each file is closed as soon as it has been scanned.
    if (o.file != stdin) std::fclose(o.file);
  }
  return scanner.finish();
}

}  // namespace quillmar_cli
