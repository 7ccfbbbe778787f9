/*
 * Parses a one-line fault description into a Fault, checks it, prints it back as text, and applies
 * a list of armed faults to each command the simulated unit receives. ParseFault splits the line
 * with SplitWords, which drops quotes but keeps backslash pairs intact. It then reads the kind and
 * its value from the first word and key=value options from the rest, and finishes with Validate.
 * ApplyFaults walks the FaultState entries in order, counts matching commands in each entry and
 * merges every fault that acts into one FaultEffect; entries marked spent are skipped from then
 * on. Escape emits only escapes that Unescape accepts, so reply text printed by FaultText parses
 * again.
 */
#include "quendrix/sim/Fault.h"

#include <algorithm>
#include <charconv>

namespace qx::sim {

namespace {

// Accepts only a complete decimal number. Empty text, a sign, trailing characters or a value too
// large for unsigned all throw EFaultSpec naming what; for example "12ms" stops parsing at 'm', so
// ptr differs from end.
unsigned ParseUnsigned(std::string_view text, const char* what) {
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        throw EFaultSpec(std::string(what) + " '" + std::string(text) + "' is not a whole number");
    }
    return value;
}

// Returns the digit's value, or -1 for anything else, which Unescape treats as a rejection.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// These words are what ParseFault matches in the first word and what FaultText writes; "?" is
// reached only for values outside the enumerators.
const char* FaultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::NoAnswer:
        return "noanswer";
    case FaultKind::Delay:
        return "delay";
    case FaultKind::Reply:
        return "reply";
    case FaultKind::ShortData:
        return "short";
    case FaultKind::Trickle:
        return "trickle";
    case FaultKind::StuckBlock:
        return "stuck";
    case FaultKind::RemoveTag:
        return "remove";
    case FaultKind::Unplug:
        return "unplug";
    }
    return "?";
}

// These two kinds fire once as entries in FaultEffect::events instead of altering the reply.
bool IsEventFault(FaultKind kind) {
    return kind == FaultKind::RemoveTag || kind == FaultKind::Unplug;
}

// FaultText leaves out on= when the mask equals this per-kind default.
CommandMask DefaultCommands(FaultKind kind) {
    switch (kind) {
    case FaultKind::ShortData:
        return KindBit(CommandKind::Read);
    case FaultKind::StuckBlock:
    case FaultKind::RemoveTag:
        return KindBit(CommandKind::Write);
    default:
        return kAnyCommand;
    }
}

// When block is set, only writes to that exact block match, even if other kinds are watched; with
// block=5 and on=any, reads and writes to block 4 never match.
bool Fault::Watches(const UnitCommand& command) const {
    if ((Watched() & KindBit(command.kind)) == 0)
        return false;
    if (block >= 0)
        return command.kind == CommandKind::Write && command.block == block;
    return true;
}

// Entry order matters: Reply takes the last acting entry's text, Delay values add up, Trickle
// keeps the widest spacing and ShortData keeps the smallest count.
FaultEffect ApplyFaults(std::vector<FaultState>& faults, const UnitCommand& command) {
    FaultEffect e;
    for (FaultState& f : faults) {
        if (f.spent || !f.fault.Watches(command))
            continue;
        // Counts every matching command, including the ones that after= skips.
        ++f.seen;
        if (IsEventFault(f.fault.kind)) {
            // Event faults fire on the after-th match, so after=0 and after=1 both fire on the
            // first matching command.
            if (f.seen >= f.fault.after) {
                e.events.emplace_back(f.fault.kind, f.id);
                f.applied = 1;
                f.spent = true;
            }
            continue;
        }
        // Other faults skip the first after matches: with after=2 times=1, matches 1 and 2 pass
        // untouched, the third acts, and the entry becomes spent.
        if (f.seen <= f.fault.after)
            continue;
        switch (f.fault.kind) {
        case FaultKind::NoAnswer:
            e.lost = true;
            break;
        case FaultKind::Delay:
            e.delay += std::chrono::milliseconds(f.fault.ms);
            break;
        case FaultKind::Reply:
            e.ackText = f.fault.text;
            break;
        case FaultKind::ShortData:
            // value_or makes the first ShortData take its own count, and later ones can only
            // shorten it: counts 40 then 10 give 10.
            e.dataChars = std::min(e.dataChars.value_or(f.fault.count), f.fault.count);
            break;
        case FaultKind::Trickle:
            e.spacing = std::max(e.spacing, std::chrono::milliseconds(f.fault.ms));
            break;
        case FaultKind::StuckBlock:
            e.stuck = true;
            break;
        default:
            break;
        }
        ++f.applied;
        // times=0 means no limit; times=2 spends the entry after its second application.
        if (f.fault.times != 0 && f.applied >= f.fault.times)
            f.spent = true;
        // Lists the ids of the faults that acted on this command.
        e.applied.push_back(f.id);
    }
    return e;
}

// Checks rules that hold across options, so it runs only after every option has been read.
void Fault::Validate() const {
    if (block > 13)
        throw EFaultSpec("block " + std::to_string(block) + " is above 13");
    // Watches matches only writes once block is set, so a mask without write would make the fault
    // unreachable.
    if (block >= 0 && (Watched() & KindBit(CommandKind::Write)) == 0) {
        throw EFaultSpec("block=N needs write among the watched commands");
    }
    if (kind == FaultKind::StuckBlock && block < 0)
        throw EFaultSpec("stuck needs block=N");
    // count is unsigned, so only the upper bound needs checking.
    if (kind == FaultKind::ShortData && count > 104) {
        throw EFaultSpec("short=N takes 0 to 104 data characters");
    }
    // Bounds that keep every reply time far inside the clock's range.
    if ((kind == FaultKind::Delay || kind == FaultKind::Trickle) && ms > kMaxFaultMs) {
        throw EFaultSpec("milliseconds must be at most " + std::to_string(kMaxFaultMs));
    }
    if (kind == FaultKind::Reply && text.size() > kMaxReplyText) {
        throw EFaultSpec("reply text must be at most " + std::to_string(kMaxReplyText) +
                         " characters");
    }
    // Event faults are spent after firing once, so a repeat count above 1 could never be honoured.
    if (IsEventFault(kind) && times > 1) {
        throw EFaultSpec(std::string(FaultKindName(kind)) + " happens once; times= does not apply");
    }
}

// Accepts text such as delay=250 on=read after=2 times=1: the kind and its value come first, then
// options in any order.
Fault ParseFault(std::string_view text) {
    const std::vector<std::string> words = SplitWords(text);
    if (words.empty())
        throw EFaultSpec("empty fault");

    Fault f;
    const std::string& head = words[0];
    const auto eq = head.find('=');
    const std::string name = head.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    // The value is everything after the first '=', so reply=a=b yields the value a=b.
    const std::string value = hasValue ? head.substr(eq + 1) : std::string();
    bool known = false;
    for (FaultKind k : kAllFaultKinds) {
        if (name == FaultKindName(k)) {
            f.kind = k;
            known = true;
        }
    }
    if (!known)
        throw EFaultSpec("unknown fault '" + name + "'");

    // noanswer, stuck, remove and unplug take no value.
    const bool needsValue = f.kind == FaultKind::Delay || f.kind == FaultKind::Reply ||
                            f.kind == FaultKind::ShortData || f.kind == FaultKind::Trickle;
    if (needsValue && !hasValue)
        throw EFaultSpec(name + " needs a value: " + name + "=...");
    if (!needsValue && hasValue)
        throw EFaultSpec(name + " takes no value");
    switch (f.kind) {
    case FaultKind::Delay:
    case FaultKind::Trickle:
        f.ms = ParseUnsigned(value, "milliseconds");
        break;
    case FaultKind::ShortData:
        f.count = ParseUnsigned(value, "character count");
        break;
    case FaultKind::Reply:
        f.text = Unescape(value);
        break;
    default:
        break;
    }

    // A key given twice keeps its last value.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const auto weq = w.find('=');
        if (weq == std::string::npos)
            throw EFaultSpec("expected key=value, got '" + w + "'");
        const std::string key = w.substr(0, weq);
        const std::string v = w.substr(weq + 1);
        if (key == "on") {
            const auto mask = ParseCommandMask(v);
            if (!mask) {
                throw EFaultSpec("on= takes any or read,write,reset,config1,config2, not '" + v +
                                 "'");
            }
            f.on = *mask;
        } else if (key == "block") {
            f.block = static_cast<int>(ParseUnsigned(v, "block"));
        } else if (key == "after") {
            f.after = ParseUnsigned(v, "after");
        } else if (key == "times") {
            f.times = ParseUnsigned(v, "times");
        } else if (key == "nth") {
            const unsigned n = ParseUnsigned(v, "nth");
            // A value of 0 is refused here because counting starts at 1.
            if (n == 0)
                throw EFaultSpec("nth counts from 1");
            f.Nth(n);
        } else {
            throw EFaultSpec("unknown option '" + key + "'");
        }
    }
    // Running last lets checks see the final combination, such as stuck followed later by block=3.
    f.Validate();
    return f;
}

// Writes the kind and its value, then only the options that differ from their defaults; times is
// never written for event faults.
std::string FaultText(const Fault& f) {
    std::string out = FaultKindName(f.kind);
    switch (f.kind) {
    case FaultKind::Delay:
    case FaultKind::Trickle:
        out += "=" + std::to_string(f.ms);
        break;
    case FaultKind::ShortData:
        out += "=" + std::to_string(f.count);
        break;
    case FaultKind::Reply:
        out += "=\"" + Escape(f.text) + "\"";
        break;
    default:
        break;
    }
    if (f.on != 0 && f.on != DefaultCommands(f.kind))
        out += " on=" + CommandMaskText(f.on);
    if (f.block >= 0)
        out += " block=" + std::to_string(f.block);
    if (f.after != 0)
        out += " after=" + std::to_string(f.after);
    if (f.times != 0 && !IsEventFault(f.kind))
        out += " times=" + std::to_string(f.times);
    return out;
}

// Whitespace outside quotes separates words. Quotes toggle quoting and are dropped, and an empty
// "" still yields an empty word. A backslash and the next character are kept as a pair for
// Unescape, so an escaped quote does not toggle: reply="a b" on=read gives reply=a b and on=read.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            word += c;
            word += line[++i];
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        throw EFaultSpec("unterminated quote");
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// \s stands for a space and \xHH for one byte; \x0D, for example, gives the character with code
// 13.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            throw EFaultSpec("escape at the end of '" + std::string(text) + "'");
        switch (text[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 's':
            out += ' ';
            break;
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'x': {
            // Bounds checks stop a \x near the end from reading past the text.
            const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                throw EFaultSpec("\\x needs two hexadecimal digits");
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            throw EFaultSpec(std::string("unknown escape \\") + text[i]);
        }
    }
    return out;
}

// Printable ASCII from 0x20 to 0x7E stays as is, except backslash and quote; other bytes become
// \xHH with uppercase digits, so a byte of 0x1B becomes \x1B. Spaces stay literal, which is why
// FaultText wraps the result in quotes.
std::string Escape(std::string_view bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace qx::sim
