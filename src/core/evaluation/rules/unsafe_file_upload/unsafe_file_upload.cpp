/*
 * Detects upload part names that end in a risky file extension. Two regex signatures are compiled
 * into an UnsafeFileUploadConfig by config(), and evaluate() reads them back through config_as,
 * runs them over the name, and hands any matches to score(). The input-type mask selects only
 * multipart part names, and the rule never reports an input as worth watching. rule() returns one
 * shared instance, held in a function-local Once built from a factory lambda.
 */
#include "core/evaluation/rules/unsafe_file_upload/unsafe_file_upload.h"

#include "base/once.h"

namespace torvane::unsafe_file_upload {

namespace {

constexpr std::uint8_t KIND = 3;

// clang-format off
constexpr StaticSignature SIGNATURES[] = {
    // A dot and a listed extension, in any case, at the end of the name or before a NUL.
    {"UFU-1",
     "(?i:\\.(?:\\$DATA|0xe|a6p|a7r|ac|acc|action|actm|ade|adp|ahk|air|apk|app|applescript|application|asb|ascx|asp|"
     "aspx|azw2|ba_|bas|bat|bin|btm|caction|cer|cfm|cgi|chm|cmd|cnt|cof|coffee|com|command|config|cpl|cpp|crt|csh|"
     "cyw|dek|der|diagcab|dll|e_e|ear|elf|eml|eml|esh|ex_|exe|exe1|exopc|ezt|fas|fxp|gad|gadget|get|grp|ham|hlp|hms|"
     "hpj|hta|htm|html|inf|ins|ipa|ipf|isp|its|jar|java|jnlp|js|jse|jsf|jsp|jspx|jsx|ksh|lnk|mac|mad|maf|mag|mam|maq|"
     "mar|mas|mat|mau|mav|maw|mcf|mda|mdb|mde|mdt|mdw|mdz|mem|mio|mpx|mrc|mrp|ms|msc|msh|msh1|msh1xml|msh2|msh2xml|"
     "mshxml|msi|msl|msp|mst|msu|mxe|nexe|op|osd|otm|out|paf|pcd|pex|phar|php|php1|php2|php3|php4|php5|php6|php7|"
     "phpd|phpt|pht|phtml|pif|pl|pl|plg|plx|prf|prg|printerexport|ps1|ps1xml|ps2|ps2xml|psc1|psc2|psd1|psdm1|pst|py|"
     "pyc|pyo|qit|qpx|rb|reg|rgs|run|sca|scar|scb|scf|scpt|scptd|scr|script|sct|seed|server|sfx|sh|shb|shs|shtml|spr|"
     "svg|templates|templates_c|templates_compiled|temporary|theme|tmp|udf|url|vb|vbe|vbp|vbs|vbscript|vdo|vexe|vlx|"
     "vpm|vsmacros|vsw|vxp|wcm|webphp|website|widget|wiz|workflow|wpk|wpm|ws|wsc|wsf|wsh|x86|xap|xbap|xll|xlm|xnk|xqt|"
     "xys)($|\\x00))",
     3, {}, {}, {}, KIND, 0},
    {"UFU-2", "(?i:(?:php\\.rar|web\\.xml))", 7, {}, {}, {}, KIND, 0},
};
// clang-format on

constexpr std::uint16_t INPUT_TYPES = input_types({InputType::MultipartName});

class UnsafeFileUploadRule final : public MaskedRule {
 public:
  std::unique_ptr<const RuleConfig> config() const override {
    return std::make_unique<UnsafeFileUploadConfig>(SIGNATURES);
  }
  // Always 0; the type has a single rule object.
  std::uint8_t index() const override { return 0; }
  std::uint16_t input_type_mask() const override { return INPUT_TYPES; }
  // Watching is switched off entirely, so the per-input check below is never needed and always
  // answers false.
  bool has_worth_watching() const override { return false; }
  bool is_worth_watching(const RuleConfig&, std::string_view, const InputTraits&) const override { return false; }

  std::optional<Matches> evaluate(const RuleConfig& config, std::string_view s,
                                  const InputTraits& traits) const override {
    const auto& own = config_as<UnsafeFileUploadConfig>(config);
    // Inputs shorter than min_length (3 by default) return nothing without running any regex. A
    // bare ".js" has exactly 3 bytes, so it still reaches the signatures.
    if (s.size() < own.min_length) return std::nullopt;
    return match_signatures(own.signatures, s, traits.ascii_set, traits.input_type);
  }

  // Scoring is delegated to score_unsafe_file_upload with the matches as they came from
  // evaluate().
  double score(std::span<const RuleMatch> matches) const override { return score_unsafe_file_upload(matches); }
};

}  // namespace

// Exposes the same static array that config() compiles, in table order.
std::span<const StaticSignature> signature_table() { return SIGNATURES; }

const Rule& rule() {
  static constinit Once<Rule> instance{[] { return new UnsafeFileUploadRule(); }};
  return instance.get();
}

}  // namespace torvane::unsafe_file_upload
