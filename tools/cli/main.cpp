// quillmar: the command line of the quillmar library. It evaluates values, headers and bodies, runs
// the sink checks, and scans files of requests and access logs, through the library's C exports
// alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library.h"
#include "output.h"
#include "scan.h"
#include "sink.h"
#include "text.h"

#ifndef QUILLMAR_VERSION
// When the build does not define the version, --version prints "unknown".
#define QUILLMAR_VERSION "unknown"
#endif

namespace quillmar_cli {
namespace {

// Printed to standard output, unchanged, for --help and for the help command.
constexpr const char* USAGE = R"(usage: quillmar [--library PATH] COMMAND [OPTIONS] [ARGUMENTS]

Commands:
  eval VALUE          evaluate one value
      --type TYPE         its input type (default ParameterValue; see 'quillmar rules')
  header NAME VALUE   evaluate one request header
  json BODY           evaluate a JSON body (every key and string value)
  form BODY           evaluate a URL-encoded form body (every key and value)
  sql STATEMENT       check whether an input changes a SQL statement's structure
      --dialect NAME      db2, mysql, oracle, postgres, sqlite, sqlserver (default: common)
  cmd COMMAND         check whether an input changes a shell command's structure
  scan FILE...        scan files of requests (JSON lines) or access logs ("-": standard input)
      --format F          requests, access-log or auto (default: from each file's first line)
      --timing            grouped batches with the time spent per rule
      --batch-size N      requests per batch (default 64)
      --no-progress       no progress bar (it is drawn only when stderr is a terminal)
  rules               list the rules and input types

Options of eval, header, json, form and scan:
  --rules LIST        comma-separated rule names, or all (default: all)
  --worth-watching    ask only the cheap worth-watching question where a rule has one
  --fail-at SCORE     exit with status 1 when a finding reaches SCORE
Options of sql and cmd (the input inside the statement):
  --input TEXT        the input's text (its first occurrence)
  --at N --length N   or its position and length, in characters
Common options:
  --output FORMAT     table (default) or jsonl
  --file PATH         read the value, body or statement from PATH ("-": standard input)
  --library PATH      the library to load (default: $QUILLMAR_LIBRARY, else libquillmar.so.1)
  --log-dir DIR       have the library log into DIR, at --log-level (default WARN)
  --version, --help

Exit status: 0 done; 1 a finding reached --fail-at, or a sink check found an injection;
2 bad usage, unreadable input or a library failure.
)";

// Thrown for bad command lines; main prints the message with a pointer to --help and exits with
// status 2.
struct UsageError {
  std::string message;
};

// The command line split into the command word, the options keyed by long name, and the remaining
// words in order.
struct Args {
  std::string command;
  // The value of each option, empty for flags; each name appears at most once, because parse_args
  // refuses repeats.
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;

  bool has(const std::string& name) const { return options.count(name) != 0; }
  // Absent options give nullopt, so callers supply their defaults with value_or.
  std::optional<std::string> get(const std::string& name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

// Options that take a value, either inline after "=" or as the next argument.
const std::set<std::string> VALUE_OPTIONS = {"--library", "--log-dir", "--log-level", "--type",      "--rules",
                                             "--fail-at", "--output",  "--file",      "--dialect",   "--input",
                                             "--at",      "--length",  "--format",    "--batch-size"};
// Options that must stand alone, so "--timing=1" is refused.
const std::set<std::string> FLAG_OPTIONS = {"--worth-watching", "--timing", "--no-progress", "--help", "--version"};

// Which options each command takes (the common ones are allowed everywhere).
const std::map<std::string, std::set<std::string>> COMMAND_OPTIONS = {
    {"eval", {"--type", "--rules", "--worth-watching", "--fail-at", "--output", "--file"}},
    {"header", {"--rules", "--worth-watching", "--fail-at", "--output"}},
    {"json", {"--rules", "--worth-watching", "--fail-at", "--output", "--file"}},
    {"form", {"--rules", "--worth-watching", "--fail-at", "--output", "--file"}},
    {"sql", {"--dialect", "--input", "--at", "--length", "--output", "--file"}},
    {"cmd", {"--input", "--at", "--length", "--output", "--file"}},
    {"scan",
     {"--format", "--rules", "--worth-watching", "--timing", "--fail-at", "--output", "--batch-size", "--no-progress"}},
    {"rules", {}},
};
// These are accepted with every command.
const std::set<std::string> COMMON_OPTIONS = {"--library", "--log-dir", "--log-level", "--help", "--version"};

// Words are read left to right. The first plain word is the command, and later plain words are
// positional. After "--" every word is positional, even one starting with "--", and none becomes
// the command. Each option is first matched against the known sets, then, once the command is
// known, against the options that command takes.
Args parse_args(int argc, char** argv) {
  Args args;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    // "-h" is the only short option.
    if (!options_done && arg == "-h") arg = "--help";
    // A word shorter than two characters, or one not starting with "--", is a plain word, so "-"
    // (standard input) and "-x" become the command or positional arguments.
    if (options_done || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (args.command.empty() && !options_done)
        args.command = arg;
      else
        args.positional.push_back(arg);
      continue;
    }
    std::string value;
    // Only the first "=" splits, so "--input=a=b" gives the value "a=b".
    const std::size_t equals = arg.find('=');
    const bool inline_value = equals != std::string::npos;
    if (inline_value) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    if (VALUE_OPTIONS.count(arg)) {
      if (!inline_value) {
        // A value option as the last word has nothing to take, so it is a usage error rather than
        // a read past argv.
        if (i + 1 >= argc) throw UsageError{"option " + arg + " needs a value"};
        value = argv[++i];
      }
    } else if (FLAG_OPTIONS.count(arg)) {
      if (inline_value) throw UsageError{"option " + arg + " takes no value"};
    } else {
      throw UsageError{"unknown option " + escape(arg)};
    }
    if (args.options.count(arg)) throw UsageError{"option " + arg + " given twice"};
    args.options[arg] = value;
  }
  // With --help or --version the command is not checked, so "quillmar --version bogus" still
  // prints the version.
  if (args.has("--help") || args.has("--version")) return args;
  if (args.command.empty()) throw UsageError{"no command given"};
  // The help command skips the option check, since run prints the usage before using any option.
  if (args.command == "help") return args;
  const auto allowed = COMMAND_OPTIONS.find(args.command);
  if (allowed == COMMAND_OPTIONS.end()) throw UsageError{"unknown command '" + escape(args.command) + "'"};
  // Options are checked only after the whole line is read, so their place relative to the command
  // does not matter: "--rules all eval x" works.
  for (const auto& [name, value] : args.options)
    if (!COMMON_OPTIONS.count(name) && !allowed->second.count(name))
      throw UsageError{"option " + name + " does not apply to '" + args.command + "'"};
  return args;
}

// strtoull stops at the first non-digit, so "12x" fails the end check and "" fails outright. A
// leading "-" is refused, because strtoull would otherwise turn "-1" into the largest 64-bit
// value.
uint64_t parse_number(const std::string& option, const std::string& text, uint64_t max) {
  char* end = nullptr;
  // errno is cleared so that ERANGE can only come from this call.
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || text[0] == '-' || errno == ERANGE || value > max)
    throw UsageError{option + " needs a whole number up to " + std::to_string(max) + ", not '" + escape(text) + "'"};
  return value;
}

double parse_score(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // !(value >= 0) also refuses NaN, which compares false with everything, and "inf" fails the 1e9
  // bound.
  if (text.empty() || *end != '\0' || !(value >= 0) || value > 1e9)
    throw UsageError{"--fail-at needs a score such as 60 or 90, not '" + escape(text) + "'"};
  return value;
}

// Validates --output and reports whether JSON lines were asked for; commands call it early so a
// bad format is reported before any work.
bool jsonl_output(const Args& args) {
  const std::string format = args.get("--output").value_or("table");
  if (format != "table" && format != "jsonl")
    throw UsageError{"--output is table or jsonl, not '" + escape(format) + "'"};
  return format == "jsonl";
}

// Without --rules all ten rules are selected.
uint64_t rules_of(const Args& args) {
  uint64_t mask;
  std::string error;
  if (!parse_rules(args.get("--rules").value_or("all"), mask, error)) throw UsageError{error};
  return mask;
}

// Thrown for unreadable input and library failures; main prints it without the --help hint and
// exits with status 2.
struct InputError {
  std::string message;
};

// "-" reads standard input to its end; files are read in binary, so bytes such as "\r" pass
// through unchanged.
std::string read_all(const std::string& path) {
  if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  // A stream can fail without setting errno, in which case EIO supplies the reason text.
  if (!file || !(content << file.rdbuf()) || file.bad())
    throw InputError{"cannot read " + escape(path) + ": " + std::strerror(errno ? errno : EIO)};
  return content.str();
}

// The text argument of a command: the positional argument, or the content of --file.
std::string text_argument(const Args& args, std::size_t positional, const char* what) {
  // --file replaces the word at index positional, so any extra or missing positional words are a
  // usage error: "eval --file x.txt extra" fails.
  if (const auto file = args.get("--file")) {
    if (args.positional.size() != positional)
      throw UsageError{std::string("give the ") + what + " or --file, not both"};
    std::string text = read_all(*file);
    // Only one trailing "\n" and then one "\r" are removed, so "a\r\n" gives "a" but "a\n\n" gives
    // "a\n".
    if (!text.empty() && text.back() == '\n') text.pop_back();  // the end of line of a text file
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  }
  // Without --file exactly one word must follow the first positional ones.
  if (args.positional.size() != positional + 1)
    throw UsageError{std::string("'") + args.command + "' needs " + (positional ? "a header name and " : "") + "the " +
                     what};
  return args.positional[positional];
}

// The exports take C strings, which end at the first NUL, so a text with an embedded NUL would
// reach the library cut short; it is refused instead.
void require_no_nul(const std::string& text, const char* what) {
  if (text.find('\0') != std::string::npos)
    throw InputError{std::string("the ") + what + " holds a NUL byte, which cannot cross the C interface"};
}

// Runs after load_library and before any evaluation, sink or scan call; --log-dir selects
// init_with_options.
void initialize(const Args& args) {
  int32_t status;
  if (const auto dir = args.get("--log-dir")) {
    const std::string level = args.get("--log-level").value_or("WARN");
    status = lib().init_with_options(1, dir->c_str(), level.c_str());
  } else {
    // --log-level alone is refused rather than ignored.
    if (args.has("--log-level")) throw UsageError{"--log-level needs --log-dir"};
    status = lib().init();
  }
  if (status != 0) throw InputError{"the library failed to start: " + escape(last_error())};
}

// Prints findings of the evaluation exports and returns the exit status.
int print_findings(const Args& args, CEvalResult* results, uint64_t count, const std::string& where,
                   const std::string& value) {
  // run_evaluation has already validated these options, so parsing them again here cannot throw.
  const bool jsonl = jsonl_output(args);
  const bool has_fail_at = args.has("--fail-at");
  const double fail_at = has_fail_at ? parse_score(*args.get("--fail-at")) : 0.0;
  bool reached = false;
  std::string out;
  // The output is gathered in one string and written only after the results are released.
  if (!jsonl && count > 0) out += table_header();
  for (uint64_t i = 0; i < count; ++i) {
    const CEvalResult& result = results[i];
    const FindingView view{
        static_cast<uint64_t>(result.rule), result.score, result.input_type, where, &value, details_of(result)};
    if (jsonl) {
      nlohmann::ordered_json record;
      record["record"] = "finding";
      record.update(finding_json(view));
      out += json_line(record);
    } else {
      out += table_row(view);
    }
    // The exit status becomes 1 when any score reaches --fail-at: scores 40 and 95 with --fail-at
    // 90 give 1, and a score of exactly 90 also counts.
    if (has_fail_at && result.score >= fail_at) reached = true;
  }
  if (!jsonl && count == 0) out += "no findings\n";
  // The result array belongs to the library and goes back through its own export, once, after
  // every row is built.
  lib().free_eval_result(results);
  std::fputs(out.c_str(), stdout);
  return reached ? 1 : 0;
}

// Checks every option before the library starts, then calls the export that fits the command
// (eval, header, json or form) and passes its results to print_findings.
int run_evaluation(const Args& args) {
  const uint64_t rules = rules_of(args);
  const uint8_t worth_watching = args.has("--worth-watching") ? 1 : 0;
  // Only checked here; the parsed value is discarded and print_findings parses it again.
  if (args.has("--fail-at")) parse_score(*args.get("--fail-at"));  // bad usage is reported before any work
  jsonl_output(args);
  uint64_t count = 0;
  CEvalResult* results = nullptr;
  int32_t status;
  std::string value, where;
  if (args.command == "eval") {
    const std::string type_name = args.get("--type").value_or("ParameterValue");
    const uint64_t type = input_type_code(type_name);
    if (type == 0) throw UsageError{"unknown input type '" + escape(type_name) + "' (see 'quillmar rules')"};
    // The value is read after the type check but before the library starts, so a missing file
    // fails without starting it.
    value = text_argument(args, 0, "value");
    require_no_nul(value, "value");
    initialize(args);
    status = lib().evaluate_input(value.c_str(), type, rules, worth_watching, &count, &results);
  } else if (args.command == "header") {
    // header takes both words from the command line and has no --file; an argv word cannot hold a
    // NUL, so no NUL check is needed.
    if (args.positional.size() != 2) throw UsageError{"'header' needs a header name and a value"};
    where = args.positional[0];
    value = args.positional[1];
    initialize(args);
    status = lib().evaluate_header_input(where.c_str(), value.c_str(), rules, worth_watching, &count, &results);
  } else {
    value = text_argument(args, 0, "body");
    require_no_nul(value, "body");
    initialize(args);
    // Only json and form reach this branch, since parse_args accepts only known commands and run
    // routes scan, sql, cmd and rules elsewhere.
    status = args.command == "json" ? lib().evaluate_json(value.c_str(), rules, worth_watching, &count, &results)
                                    : lib().evaluate_urlencoded(value.c_str(), rules, worth_watching, &count, &results);
    where = "body";
  }
  // On a nonzero status nothing is printed, and the thread's last library error gives the reason.
  if (status != 0) throw InputError{"the library rejected the input: " + escape(last_error())};
  return print_findings(args, results, count, where, value);
}

// Builds a SinkRequest from the dialect, the input's location and the statement, then starts the
// library; run_sink's return value is the exit status.
int run_sink_command(const Args& args) {
  SinkRequest request;
  request.sql = args.command == "sql";
  request.jsonl = jsonl_output(args);
  if (request.sql) {
    // Each dialect code, 0 to 6, also indexes DISPLAY: "mysql" in any case gives code 2 and is
    // shown as "MySQL".
    static const std::pair<const char*, uint32_t> DIALECTS[] = {
        {"common", 0}, {"db2", 1}, {"mysql", 2}, {"oracle", 3}, {"postgres", 4}, {"sqlite", 5}, {"sqlserver", 6}};
    static const char* const DISPLAY[] = {"common", "DB2", "MySQL", "Oracle", "Postgres", "Sqlite", "SqlServer"};
    const std::string name = args.get("--dialect").value_or("common");
    bool known = false;
    for (const auto& [dialect, code] : DIALECTS) {
      if (iequals(name, dialect)) {
        request.db_type = code;
        request.dialect_name = DISPLAY[code];
        known = true;
      }
    }
    if (!known)
      throw UsageError{"unknown dialect '" + escape(name) +
                       "' (db2, mysql, oracle, postgres, sqlite, sqlserver or common)"};
  }
  // The input is given by its text, or by both --at and --length; either of those alone falls
  // through to the usage error below.
  if (args.has("--input")) {
    if (args.has("--at") || args.has("--length")) throw UsageError{"give --input or --at and --length, not both"};
    request.input = *args.get("--input");
  } else if (args.has("--at") && args.has("--length")) {
    // Both numbers must fit in 32 bits, up to 4294967295.
    request.at = parse_number("--at", *args.get("--at"), 0xFFFFFFFFu);
    request.length = parse_number("--length", *args.get("--length"), 0xFFFFFFFFu);
  } else {
    throw UsageError{"say where the input is: --input TEXT, or --at N --length N"};
  }
  request.statement = text_argument(args, 0, request.sql ? "statement" : "command");
  initialize(args);
  return run_sink(request);
}

// Validates each scan option into ScanOptions, then starts the library and passes the files, in
// order, to run_scan.
int run_scan_command(const Args& args) {
  ScanOptions options;
  options.rules = rules_of(args);
  options.worth_watching = args.has("--worth-watching");
  options.timing = args.has("--timing");
  options.jsonl = jsonl_output(args);
  options.progress = !args.has("--no-progress");
  if (args.has("--fail-at")) {
    options.has_fail_at = true;
    options.fail_at = parse_score(*args.get("--fail-at"));
  }
  if (args.has("--batch-size")) {
    // A batch holds from 1 to 100000 requests; without the option, ScanOptions keeps its own
    // default.
    options.batch_requests = parse_number("--batch-size", *args.get("--batch-size"), 100000);
    if (options.batch_requests == 0) throw UsageError{"--batch-size must be at least 1"};
  }
  // "auto" leaves options.format as ScanOptions sets it.
  const std::string format = args.get("--format").value_or("auto");
  if (format == "requests")
    options.format = Format::Requests;
  else if (format == "access-log")
    options.format = Format::AccessLog;
  else if (format != "auto")
    throw UsageError{"--format is requests, access-log or auto, not '" + escape(format) + "'"};
  if (args.positional.empty()) throw UsageError{"'scan' needs at least one file"};
  initialize(args);
  return run_scan(args.positional, options);
}

// Lists each rule with its mask bit and each input type with its code, without loading the
// library.
int list_rules() {
  std::string out = "Rules (--rules):\n";
  // 128 bytes is ample for a name padded to 22 columns plus its number; snprintf would truncate
  // anything longer.
  char row[128];
  for (const RuleInfo& rule : RULES) {
    std::snprintf(row, sizeof row, "  %-22s %4llu\n", rule.name, static_cast<unsigned long long>(rule.bit));
    out += row;
  }
  out += "\nInput types (--type):\n";
  for (int i = 0; i < 14; ++i) {
    std::snprintf(row, sizeof row, "  %-15s %2d\n", INPUT_TYPES[i], i + 1);
    out += row;
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

// Help, version and rules are answered before the library is loaded, so they work even when it
// cannot be found.
int run(int argc, char** argv) {
  const Args args = parse_args(argc, argv);
  if (args.has("--help") || args.command == "help") {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (args.has("--version")) {
    std::printf("quillmar %s\n", QUILLMAR_VERSION);
    return 0;
  }
  if (args.command == "rules") {
    if (!args.positional.empty()) throw UsageError{"'rules' takes no arguments"};
    return list_rules();
  }
  std::string error;
  // An empty --library makes load_library fall back to the environment variable, then the default
  // name.
  if (!load_library(args.get("--library").value_or(""), error)) throw InputError{error};
  if (args.command == "scan") return run_scan_command(args);
  if (args.command == "sql" || args.command == "cmd") return run_sink_command(args);
  // Only eval, header, json and form remain at this point.
  return run_evaluation(args);
}

}  // namespace
}  // namespace quillmar_cli

// Every error caught here ends in exit status 2; any other std::exception prints its what() text
// after escaping it.
int main(int argc, char** argv) {
  try {
    return quillmar_cli::run(argc, argv);
  } catch (const quillmar_cli::UsageError& e) {
    std::fprintf(stderr, "quillmar: %s (see 'quillmar --help')\n", e.message.c_str());
  } catch (const quillmar_cli::InputError& e) {
    std::fprintf(stderr, "quillmar: %s\n", e.message.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmar: %s\n", quillmar_cli::escape(e.what()).c_str());
  }
  return 2;
}
