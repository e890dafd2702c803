#include "core/evaluation/rules/cmd_injection/worth_watching.h"

#include "base/once.h"
#include "text/regex.h"

namespace torvane::cmd_injection {

namespace {

// A shell or PowerShell at the start with an argument; a separator or substitution opener followed,
// anywhere later, by a listed command as a whole word; a slash or backslash before a system
// directory name.
constexpr std::string_view WORTH_WATCHING =
    R"re((?:^\s*(?i:powershell|powershell.exe|bash|sh)\s+\S+)|(?:(?:;|\||&|\$\{|\$\(|`).*?(?i:certutil|cmd.exe|)re"
    R"re(cmd|copy|cscript|deltree|hostname|ifconfig|ipconfig|mapisend|move|netsh|netstat|net|ntdsutil|powershell|)re"
    R"re(powershell.exe|PowerShell_ISE|psexec|pskill|qprocess|query|reg|regedit|regini|rename|sc|shellrunas|sysinfo|)re"
    R"re(systeminfo|taskkill|whoami|winrm|wmic|wpeutil|wscript|zsh|bash|fish|csh|dash|ksh|ash|tcsh|cat|chmod|cp|curl|)re"
    R"re(del|dir|echo|fetch|grep|kill|ls|mkdir|nc|nestat|ping|ps|pwd|rm|sh|shutdown|sleep|system|timeout|touch|uname|)re"
    R"re(wget)\b)|(?:(?:[/\\])(?i:tmp|opt|etc|home|mnt|proc|lib|s?bin|sys|usr|var|root|run|windows|program)))re";

// Built on first use and never destroyed: host threads may still be evaluating at exit.
const text::Regex& pattern() {
  static constinit Once<text::Regex> instance{[] { return new text::Regex(WORTH_WATCHING); }};
  return instance.get();
}

}  // namespace

std::string_view worth_watching_pattern() { return WORTH_WATCHING; }

bool is_worth_watching(std::string_view s, const InputTraits& traits) {
  if (s.size() < 3) return false;
  if (!traits.has(CLASS_SHELL)) return false;
  return pattern().is_match(s);
}

}  // namespace torvane::cmd_injection
