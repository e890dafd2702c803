// The rule's knowledge: the 13 XSS definitions with their keyword lists, and the keywords of the
// pre-check for short inputs.
#include "core/evaluation/rules/reflected_xss/definitions.h"

#include "core/evaluation/rules/reflected_xss/match_functions/js_context.h"
#include "core/evaluation/rules/reflected_xss/match_functions/match_functions.h"

namespace torvane::reflected_xss {

namespace {

// ---------------------------------------------------------------- keyword lists, one per definition

// Definition 0: attributes that take script or a URL.
// clang-format off
constexpr std::string_view EVENT_HANDLERS[] = {
    "charset", "data-remote", "download", "formaction", "http-equiv", "@error", "@load", "@click", "ng-blur",
    "ng-change", "ng-click", "ng-copy", "ng-cut", "ng-dblclick", "ng-focus", "ng-if", "ng-keydown", "ng-keypress",
    "ng-keyup", "ng-mousedown", "ng-mouseenter", "ng-mouseleave", "ng-mousemove", "ng-mouseover", "ng-mouseup",
    "ng-paste", "onabort", "onabsolutedeviceorientation", "onactivate", "onactivateinvisible", "onactive",
    "onaddsourcebuffer", "onaddstream", "onaddtrack", "onafterloadRegister", "onafterprint", "onafterscriptexecute",
    "onafterunloadhooks", "onafterupdate", "onanimationcancel", "onanimationend", "onanimationiteration",
    "onanimationstart", "onappinstalled", "onariarequest", "onaudioend", "onaudioprocess", "onaudiostart",
    "onautocomplete", "onautocompleteerror", "onauxclick", "onbeforeactivate", "onbeforecopy", "onbeforecut",
    "onbeforedeactivate", "onbeforeeditfocus", "onbeforeinput", "onbeforeinstallprompt", "onbeforeload",
    "onbeforepaste", "onbeforeprint", "onbeforescriptexecute", "onbeforetoggle", "onbeforeunload",
    "onbeforeunloadhooks", "onbeforeunloadRegister", "onbeforeupdate", "onbegin", "onblocked", "onblur", "onbounce",
    "onboundary", "oncached", "oncancel", "oncandidatepairchange", "oncandidatewindowhide", "oncandidatewindowshow",
    "oncandidatewindowupdate", "oncanplaythrough", "oncanplay", "oncellchange", "onchange", "onchargingchange",
    "onchargingtimechange", "onchecking", "onclick", "onclose", "oncommand", "oncompassneedscalibration", "oncomplete",
    "oncontextmenu", "oncontrollerchange", "oncontrolselect", "oncopy", "oncuechange", "oncut", "ondataavailable",
    "ondatachannel", "ondatasetchanged", "ondatasetcomplete", "ondblclick", "ondeactivate", "ondevicechange",
    "ondevicelight", "ondevicemotion", "ondeviceorientation", "ondeviceorientationabsolute", "ondeviceproximity",
    "ondischargingtimechange", "ondisplay", "ondownloading", "ondragdrop", "ondragend", "ondragenter", "ondragexit",
    "ondragleave", "ondragover", "ondragstart", "ondrag", "ondrop", "ondtlsstatechange", "ondurationchange",
    "onemptied", "onencrypted", "onended", "onend", "onenter", "onenterpictureinpicture", "onerrorupdate", "onerror",
    "onexit", "onfetch", "onfilterchange", "onfinish", "onfocusin", "onfocusout", "onfocus", "onformchange",
    "onformdata", "onforminput", "onfullscreenchange", "onfullscreenerror", "ongamepadconnected",
    "ongamepaddisconnected", "ongesturechange", "ongestureend", "ongesturestart", "ongotpointercapture", "onhashchange",
    "onhelp", "onicecandidate", "oniceconnectionstatechange", "onicegatheringstatechange", "onicestatechange",
    "oninactive", "oninput", "oninstall", "oninvalid", "onkeydown", "onkeypress", "onkeyup", "onlanguagechange",
    "onlayoutcomplete", "onleavehooks", "onleavepictureinpicture", "onleaveRegister", "onlevelchange", "online",
    "onloadeddata", "onloadedmetadata", "onloadend", "onloadhooks", "onloadRegister", "onloadstart", "onload",
    "onlocalcandidate", "onlosecapture", "onlostpointercapture", "onmark", "onmediacomplete", "onmediaerror",
    "onmessageerror", "onmessage", "onmousedown", "onmouseenter", "onmouseleave", "onmousemove", "onmouseout",
    "onmouseover", "onmouseup", "onmousewheel", "onmoveend", "onmovestart", "onmove", "onmozbeforepaint",
    "onmozfullscreenchange", "onmozfullscreenerror", "onmozorientationchange", "onmozpointerlockchange",
    "onmozpointerlockerror", "onmscontentzoom", "onmsdecodercapacitychange", "onmsdsh", "onmsfullscreenchange",
    "onmsfullscreenerror", "onmsgesturechange", "onmsgesturedoubletap", "onmsgestureend", "onmsgesturehold",
    "onmsgesturestart", "onmsgesturetap", "onmsgotpointercapture", "onmsinertiastart", "onmslostpointercapture",
    "onmsmanipulationstatechanged", "onmsneedkey", "onmsorientationchange", "onmspointercancel", "onmspointerdown",
    "onmspointerenter", "onmspointerhover", "onmspointerleave", "onmspointermove", "onmspointerout", "onmspointerover",
    "onmspointerup", "onmsquality", "onmssitemodejumplistitemremoved", "onmsthumbnailclick", "onMSVideoFormatChanged",
    "onMSVideoFrameStepCompleted", "onMSVideoOptimalLayoutChanged", "onmsvideoreceivers", "onmute",
    "onnegotiationneeded", "onnomatch", "onnotificationclick", "onnotificationclose", "onnoupdate", "onobsolete",
    "onoffline", "ononline", "onopen", "onoperadetachedviewchange", "onoperadetachedviewcontrol", "onorientationchange",
    "onoutofsync", "onoverconstrained", "onoverscroll", "onpagechange", "onpagehide", "onpageshow", "onpage", "onpaint",
    "onpaste", "onpause", "onplaying", "onplay", "onpluginstreamstart", "onpointercancel", "onpointerdown",
    "onpointerenter", "onpointerleave", "onpointerlockchange", "onpointerlockerror", "onpointermove", "onpointerout",
    "onpointerover", "onpointerrawupdate", "onpointerup", "onpopstate", "onprogress", "onpropertychange", "onpush",
    "onpushsubscriptionchange", "onqt_error", "onratechange", "onreadystatechange", "onreceived", "onrejectionhandled",
    "onremovesourcebuffer", "onremovestream", "onremovetrack", "onrepeat", "onreset", "onresizeend", "onresizestart",
    "onresize", "onresourcetimingbufferfull", "onresult", "onresume", "onreverse", "onrowdelete", "onrowenter",
    "onrowexit", "onrowinserted", "onrowsdelete", "onrowsinserted", "onscrollend", "onscroll", "onsearch", "onseeked",
    "onseeking", "onseek", "onselectionchange", "onselectstart", "onselect", "onShellReadyToLoad",
    "onshippingaddresschange", "onshippingoptionchange", "onshow", "onsignalingstatechange", "onsort", "onsoundend",
    "onsoundstart", "onsourceclose", "onsourceended", "onsourceopen", "onspeechend", "onspeechstart", "onssrcconflict",
    "onstalled", "onstart", "onstatechange", "onstop", "onstorage", "onstoragecommit", "onsubmit", "onsuccess",
    "onsuspend", "onsync", "onsynchrestored", "ontextinput", "ontimeerror", "ontimeout", "ontimeupdate", "ontoggle",
    "ontonechange", "ontouchcancel", "ontouchend", "ontouchmove", "ontouchstart", "ontrackchange", "ontransitioncancel",
    "ontransitionend", "ontransitionrun", "ontransitionstart", "onunhandledrejection", "onunload", "onunloadhooks",
    "onunloadRegister", "onunmute", "onupdate", "onupdateend", "onupdatefound", "onupdateready", "onupdatestart",
    "onupgradeneeded", "onurlflip", "onuserproximity", "onversionchange", "onvisibilitychange", "onvoiceschanged",
    "onvolumechange", "onvrdisplayactivate", "onvrdisplayblur", "onvrdisplayconnect", "onvrdisplaydeactivate",
    "onvrdisplaydisconnect", "onvrdisplayfocus", "onvrdisplaypointerrestricted", "onvrdisplaypointerunrestricted",
    "onvrdisplaypresentchange", "onwaitingforkey", "onwaiting", "onwarning", "onwebkitanimationend",
    "onwebkitanimationiteration", "onwebkitanimationstart", "onwebkitcurrentplaybacktargetiswirelesschanged",
    "onwebkitfullscreenchange", "onwebkitfullscreenerror", "onwebkitkeyadded", "onwebkitkeyerror", "onwebkitkeymessage",
    "onwebkitmouseforcechanged", "onwebkitmouseforcedown", "onwebkitmouseforceup", "onwebkitmouseforcewillbegin",
    "onwebkitneedkey", "onwebkitorientationchange", "onwebkitplaybacktargetavailabilitychanged",
    "onwebkitpointerlockchange", "onwebkitpointerlockerror", "onwebkitpresentationmodechanged",
    "onwebkitresourcetimingbufferfull", "onwebkittransitionend", "onwebkitwillrevealbottom", "onwheel", "onzoom"};
// clang-format on
static_assert(std::size(EVENT_HANDLERS) == EVENT_HANDLER_COUNT);

// Definition 2: tags that load or run content.
constexpr std::string_view TAG_NAMES[] = {"iframe", "frame", "applet", "base", "link", "object", "embed", "script"};

// Definition 3: style properties that take a URL.
constexpr std::string_view CSS_URL_PROPERTIES[] = {
    "background-image", "list-style-image", "content", "border-image-source", "offset-path", "mask-image", "src"};

// Definition 4: style shorthands that take a URL among other values.
constexpr std::string_view CSS_URL_SHORTHANDS[] = {"background", "behavior", "border-image", "cursor"};

// Definition 5.
constexpr std::string_view STYLE_IMPORT[] = {"@import"};

// Definition 6: global JavaScript objects.
constexpr std::string_view JS_OBJECTS[] = {"console", "document.body", "document", "frames", "globalThis", "location",
                                           "parent",  "self",          "this",     "top",    "window"};

// Definition 7: JavaScript functions that run or show something.
constexpr std::string_view JS_FUNCTIONS[] = {
    "addEventListener", "alert",       "attachEvent", "Browser.msgBox",  "confirm",
    "constructor",      "eval",        "open",        "print",           "prompt",
    "setImmediate",     "setInterval", "setTimeout",  "showmodaldialog", "substring"};

// Definition 8.
constexpr std::string_view FUNCTION_DEFINITION[] = {"function"};

// Definition 9.
constexpr std::string_view LAMBDA_ARROW[] = {"=>"};

// Definition 10.
constexpr std::string_view DATA_URI[] = {"data:"};

// Definition 11: script URL schemes and the like.
constexpr std::string_view SCRIPT_SCHEMES[] = {"javascript:", "livescript:", "vbscript:", ".xss.ht", "expression("};

// Definition 12: compared in their exact case.
constexpr std::string_view EXACT_CASE_KEYWORDS[] = {"+ADw-",
                                                    "+AD4-",
                                                    "fromCharCode",
                                                    "getElementById",
                                                    "getOwnPropertyDescriptor",
                                                    "constructor.prototype",
                                                    "constructor.constructor",
                                                    "$on.constructor",
                                                    ".constructor.",
                                                    "!![]",
                                                    "__proto__"};

// ---------------------------------------------------------------- the definitions, in evaluation order

constexpr float SCORE = 90.0f;
// This score sits in every MatchFunction row, and each of those rows also names a function that
// returns a float. js_context_check, used by rows 7 and 8, returns 90 on a match and 0 otherwise,
// the same 90 that SCORE gives every other row.
constexpr float BY_FUNCTION = 0.0f;
using enum MatchMethod;

// Each row gives, in order, the match method, the score, a pattern, the match function, the
// finding's name, two character sets and the keyword list. The pattern is empty in MatchFunction
// and KeywordAlone rows. The function is null unless the method is MatchFunction. No row fills
// both character sets, and only row 1 has no keyword list. Every PatternAfterKeyword pattern
// begins with ^ (inside (?i:) where case is ignored), so it fits only text that starts where it is
// applied: "^\s*[\"']" fits " 'x" but not "x'".
constexpr XssDefinition DEFINITIONS[] = {
    {PatternAfterKeyword, SCORE, "^[\\s\\x00]*=", nullptr, "BAD-EVENT_HANDLERS-1", U"=", {}, EVENT_HANDLERS},
    {PatternAnywhere, SCORE, "\\{\\s*\\}\\s*\\.\\s*\".*?//", nullptr, "ANGULAR-CONTEXT-BREAK", U"{})\"/", {}, {}},
    {MatchFunction, BY_FUNCTION, {}, tag_opening_check, "DAVA-XSS-38A", U"<", {}, TAG_NAMES},
    {PatternAfterKeyword, SCORE, "(?i:^\\s*:\\s*url\\()", nullptr, "CSS-REMOTE-URL-1", U":()", {}, CSS_URL_PROPERTIES},
    {PatternAfterKeyword,
     SCORE,
     "(?i:^\\s*:[\\s\\w-]*url\\()",
     nullptr,
     "CSS-REMOTE-URL-2",
     U":()",
     {},
     CSS_URL_SHORTHANDS},
    {PatternAfterKeyword, SCORE, "^\\s*[\"']", nullptr, "STYLE-IMPORTS", U"@", {}, STYLE_IMPORT},
    {MatchFunction, BY_FUNCTION, {}, js_object_member_check, "BAD-JS-OBJECT", {}, U"[.", JS_OBJECTS},
    {MatchFunction, BY_FUNCTION, {}, js_context_check, "BAD-JS-FUNCTION-CALL", {}, U"()`", JS_FUNCTIONS},
    {MatchFunction,
     BY_FUNCTION,
     {},
     js_context_check,
     "EVALUATORS-XSS-Function-Definitions",
     U"()",
     {},
     FUNCTION_DEFINITION},
    {PatternAfterKeyword,
     SCORE,
     "^(?:/\\*[^*]*\\*/|\\s+)*\\{.",
     nullptr,
     "EVALUATORS-XSS-Lambda-Definitions",
     U"{=>}",
     {},
     LAMBDA_ARROW},
    {PatternAfterKeyword,
     SCORE,
     "(?i:^\\s*(?:text|image|application|multi-part)/(?:xhtml|xml|x-www|x-x509-user-cert|htm|svg|javascript|form|vtt))",
     nullptr,
     "DATA-URI-1",
     U":/",
     {},
     DATA_URI},
    {KeywordAlone, SCORE, {}, nullptr, "QUILLMAR-XSS-KEYWORDS-1", {}, {}, SCRIPT_SCHEMES},
    {MatchFunction, BY_FUNCTION, {}, exact_case_check, "QUILLMAR-XSS-KEYWORDS-2", {}, {}, EXACT_CASE_KEYWORDS},
};
// Ties the row count to DEFINITION_COUNT, 13. Adding or removing a row fails compilation until
// that constant changes. The asserts on EVENT_HANDLERS (400) and SHORT_INPUT_KEYWORDS (97) do the
// same for their lists.
static_assert(std::size(DEFINITIONS) == DEFINITION_COUNT);

// For inputs of at most 16 bytes, in table order.
// clang-format off
constexpr std::string_view SHORT_INPUT_KEYWORDS[] = {
    "__proto__", "<script", "\\u", "alert", "attachEvent", "Browser.msgBox", "confirm", "constructor", "console",
    "data:", "eval", "function", "hash", "javascript:", "onabort", "onafterprint", "onbeforeprint", "onbeforeunload",
    "onblur", "onbounce", "oncanplay", "oncanplaythrough", "onchange", "onclick", "oncontextmenu", "oncopy",
    "oncuechange", "oncut", "ondblclick", "ondrag", "ondragend", "ondragenter", "ondragleave", "ondragover",
    "ondragstart", "ondurationchange", "onemptied", "onended", "onerror", "onfinish", "onfocus", "onhashchange",
    "oninput", "oninvalid", "onkeydown", "onkeypress", "onkeyup", "onload", "onloadeddata", "onloadedmetadata",
    "onloadstart", "onmessage", "onmousedown", "onmousemove", "onmouseout", "onmouseover", "onmouseup", "onmousewheel",
    "onoffline", "ononline", "onpagehide", "onpageshow", "onpaste", "onpause", "onplay", "onplaying", "onpopstate",
    "onprogress", "onratechange", "onreset", "onresize", "onscroll", "onsearch", "onseeked", "onseeking", "onselect",
    "onshow", "onstalled", "onstart", "onstorage", "onsubmit", "onsuspend", "ontimeupdate", "ontoggle", "onunload",
    "onvolumechange", "onwaiting", "onwheel", "open", "print", "prompt", "setTimeout", "setInterval", "setImmediate",
    "showmodaldialog", "substring", "vbscript:"};
// clang-format on
static_assert(std::size(SHORT_INPUT_KEYWORDS) == SHORT_INPUT_KEYWORD_COUNT);

}  // namespace

// The array has static storage, so the returned span never dangles and nothing is copied; every
// call gives the same 13 rows.
std::span<const XssDefinition> definition_table() { return DEFINITIONS; }

std::span<const std::string_view> short_input_keywords() { return SHORT_INPUT_KEYWORDS; }

// This is the very array that definition 0 uses, not a copy, so the two can never disagree. Its
// 400 entries include mixed-case names such as "onMSVideoFormatChanged", and names that contain
// others, like "onload" and "onloadstart".
std::span<const std::string_view> event_handler_keywords() { return EVENT_HANDLERS; }

}  // namespace torvane::reflected_xss
