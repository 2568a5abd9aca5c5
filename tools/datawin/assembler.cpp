/*
 * Turns a listing into instruction words in one pass over its lines, then fills in the branches.
 * Each line loses its comment, is cut into tokens and is matched against one form after another;
 * the matching form appends its words. The length reached so far serves as the current address, so
 * labels, line pairs and name records depend on being taken at the right moment. Branches wait
 * until the pass ends, since a label may come later. The first mistake throws, so a partial result
 * is never returned.
 */
#include "datawin/assembler.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "runtime/registries/code_function.h"

namespace {

// A branch written with an empty offset field; the line number is kept so that a missing label is
// reported where the branch stood.
struct Pending {
    size_t word; // the branch word's index
    std::string label;
    int line;
};

[[noreturn]] void Fail(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// An empty piece between separators is kept, which line counting needs for blank lines, but none
// follows a final separator: "a..b" gives three parts, "a.b." two and an empty text none.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

int TypeOf(const std::string& suffix, int line) {
    static const std::map<std::string, int> kTypes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3},
                                                      {"b", 4}, {"v", 5}, {"s", 6}, {"ds", 7},
                                                      {"~", 8}, {"u", 9}, {"e", 15}};
    const auto found = kTypes.find(suffix);
    if (found == kTypes.end()) Fail(line, "unknown type suffix ." + suffix);
    return found->second;
}

int64_t Number(const std::string& text, int line) {
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8.
        const int64_t value = std::stoll(text, &used, 0);
        // stoll stops at the first character it can't use, so without this check "12ab" would pass
        // as 12.
        if (used != text.size()) Fail(line, "not a number: " + text);
        return value;
    } catch (const std::logic_error&) {
        // Both exceptions of stoll derive from logic_error. The runtime_error from Fail above does
        // not, so it passes this handler unchanged.
        Fail(line, "not a number: " + text);
    }
}

// Names are tried first, then a number. Word later cuts the result to 16 bits, so self (-1) is
// stored as 0xFFFF.
int ScopeOf(const std::string& name, int line) {
    static const std::map<std::string, int> kScopes = {
        {"self", -1},    {"other", -2},  {"all", -3},       {"noone", -4},  {"global", -5},
        {"builtin", -6}, {"local", -7},  {"localself", -8}, {"stack", -9},  {"container", -10},
        {"arg", -13},    {"unset", -14}, {"argid", -15},    {"static", -16}};
    const auto found = kScopes.find(name);
    return found != kScopes.end() ? found->second : static_cast<int>(Number(name, line));
}

// A reference word and the scope that goes into the immediate. An id given as a name (not a number)
// goes into *name, with 0 in the word for the loader to fill.
uint32_t Reference(std::string text, int line, int* immediate, std::string* name) {
    // The top bit starts set and "[]" clears it. "self.12!" ends as 0xB000000C with immediate -1,
    // "local.3[]" as 0x20000003 with immediate -7.
    uint32_t bits = 0x80000000u;
    // Removed before "[]" is looked for, so the two together must be written "[]!"; in the other
    // order the "!" stays part of the id.
    if (!text.empty() && text.back() == '!') {
        bits |= 0x10000000u;
        text.pop_back();
    }
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "[]") == 0) {
        bits &= ~0x80000000u;
        text.resize(text.size() - 2);
    }
    // The last dot counts, because an instance scope has a dot of its own: "inst.100005.7" splits
    // into "inst.100005" and "7".
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) Fail(line, "a reference is SCOPE.ID: " + text);
    const std::string scope = text.substr(0, dot);
    const std::string idText = text.substr(dot + 1);
    name->clear();
    if (!idText.empty() && (std::isalpha(static_cast<unsigned char>(idText[0])) || idText[0] == '_'))
        *name = idText;
    const int64_t id = name->empty() ? Number(idText, line) : 0;
    *immediate = 0;
    if (scope == "?") {
        // the scope is popped
    } else if (scope.rfind("inst.", 0) == 0) {
        // The immediate has only 16 bits, so the instance id goes in less 100000: inst.100005 is
        // stored as 5.
        bits |= 0x60000000u;
        *immediate = static_cast<int>(Number(scope.substr(5), line) - 100000);
    } else {
        bits |= 0x20000000u;
        *immediate = ScopeOf(scope, line);
    }
    // The id has the low 27 bits; the mask keeps a negative one out of the flags, so -1 becomes
    // 0x07FFFFFF.
    return bits | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
}

// The opcode takes the top byte, then come four bits for the second type, four for the first, and
// the immediate. add.i.v, with opcode 0x0C and types 2 and 5, gives 0x0C520000. Without its mask a
// negative immediate would overwrite the types and opcode.
uint32_t Word(int opcode, int type1, int type2, int immediate) {
    return static_cast<uint32_t>(opcode) << 24 | static_cast<uint32_t>(type2 & 0xF) << 20 |
           static_cast<uint32_t>(type1 & 0xF) << 16 | (static_cast<uint32_t>(immediate) & 0xFFFF);
}

// The low half goes first: 1.0 gives 0x00000000, then 0x3FF00000.
void PutDouble(std::vector<uint32_t>& words, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    words.push_back(static_cast<uint32_t>(bits));
    words.push_back(static_cast<uint32_t>(bits >> 32));
}

int CompareKind(const std::string& text, int line) {
    static const std::map<std::string, int> kKinds = {
        {"lt", 1},  {"le", 2},   {"eq", 3},  {"ne", 4},   {"ge", 5},   {"gt", 6},   {"rlt", 7}, {"rgt", 8},
        {"rle", 9}, {"rge", 10}, {"in", 11}, {"leq", 12}, {"lne", 13}, {"seq", 14}, {"sne", 15}};
    const auto found = kKinds.find(text);
    return found != kKinds.end() ? found->second : static_cast<int>(Number(text, line));
}

// The codes run from 0 down to -10, so 1 can mean "not found". The caller tests for <= 0, and a
// new entry must not be positive.
int SpecialOf(const std::string& name) {
    static const std::map<std::string, int> kSpecials = {
        {"break", 0},     {"chkindex", -1},    {"pushaf", -2},     {"popaf", -3},
        {"pushac", -4},   {"setowner", -5},    {"isstaticok", -6}, {"setstatic", -7},
        {"savearef", -8}, {"restorearef", -9}, {"isnullish", -10}};
    const auto found = kSpecials.find(name);
    return found != kSpecials.end() ? found->second : 1;
}

// Whether a call's target is given as an id rather than a built-in's name.
bool IsId(const std::string& text) {
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
}

// A numeric id is taken without a lookup; a name must already be registered when the listing is
// assembled.
int FunctionId(const std::string& text, int line) {
    if (IsId(text)) return static_cast<int>(Number(text, line));
    const int32_t id = Function_FindBuiltin(text.c_str());
    if (id < 0) Fail(line, "no built-in named " + text);
    return id;
}

} // namespace

AssembledCode DataWin_Assemble(const std::string& source) {
    static const std::map<std::string, int> kOperators = {
        {"conv", 0x07}, {"mul", 0x08}, {"div", 0x09}, {"rem", 0x0A}, {"mod", 0x0B},
        {"add", 0x0C},  {"sub", 0x0D}, {"and", 0x0E}, {"or", 0x0F},  {"xor", 0x10},
        {"neg", 0x11},  {"not", 0x12}, {"shl", 0x13}, {"shr", 0x14}};
    static const std::map<std::string, int> kBranches = {
        {"b", 0xB6}, {"bt", 0xB7}, {"bf", 0xB8}, {"pushenv", 0xBA}, {"popenv", 0xBB}};
    AssembledCode out;
    std::vector<uint32_t>& words = out.words;
    std::map<std::string, size_t> labels;
    std::vector<Pending> pending;
    int lineNumber = 0;
    for (std::string line : Split(source, '\n')) {
        ++lineNumber;
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.resize(comment);
        std::istringstream stream(line);
        std::vector<std::string> tokens;
        for (std::string token; stream >> token;)
            tokens.push_back(token);
        if (tokens.empty()) continue;
        // A label holds the index of the next word to be written, so one at the end points just
        // past the code. The rest of its line is not read, and a name defined twice keeps the
        // later index.
        if (tokens[0].back() == ':') {
            labels[tokens[0].substr(0, tokens[0].size() - 1)] = words.size();
            continue;
        }
        const auto argument = [&](size_t i) -> const std::string& {
            if (i >= tokens.size()) Fail(lineNumber, "missing operand for " + tokens[0]);
            return tokens[i];
        };
        if (tokens[0] == ".word") {
            words.push_back(static_cast<uint32_t>(Number(argument(1), lineNumber)));
            continue;
        }
        if (tokens[0] == ".pos") {
            out.lines.push_back(static_cast<uint32_t>(words.size() * 4));
            out.lines.push_back(static_cast<uint32_t>(Number(argument(1), lineNumber)));
            continue;
        }
        const std::vector<std::string> parts = Split(tokens[0], '.');
        const std::string& name = parts[0];
        // A suffix left out counts as type 0, the same as "d".
        const auto type = [&](size_t i) { return i < parts.size() ? TypeOf(parts[i], lineNumber) : 0; };
        // The reference word of the instruction about to be written; a variable named by its name is
        // listed with the instruction's offset.
        const auto instructionReference = [&](int* immediate) {
            // Must run before the instruction's word is pushed, or the recorded offset would be
            // that of the following word.
            std::string variable;
            const uint32_t reference = Reference(argument(1), lineNumber, immediate, &variable);
            if (!variable.empty())
                out.variables.emplace_back(variable, static_cast<uint32_t>(words.size() * 4));
            return reference;
        };
        if (const auto op = kOperators.find(name); op != kOperators.end()) {
            const int immediate = tokens.size() > 1 ? static_cast<int>(Number(tokens[1], lineNumber)) : 0;
            words.push_back(Word(op->second, type(1), type(2), immediate));
        } else if (name == "set") {
            // The kind sits in the immediate's high byte: set.v.v eq gives 0x15550300.
            words.push_back(Word(0x15, type(1), type(2), CompareKind(argument(1), lineNumber) << 8));
        } else if (const auto branch = kBranches.find(name); branch != kBranches.end()) {
            // This form has a fixed word and no target, so it leaves before a branch is queued;
            // popenv therefore can't jump to a label called "exit".
            if (name == "popenv" && argument(1) == "exit") {
                words.push_back(0xBBF00000u);
                continue;
            }
            const bool object = parts.size() > 1 && parts[1] == "obj";
            pending.push_back({words.size(), argument(1), lineNumber});
            words.push_back(static_cast<uint32_t>(branch->second) << 24 | (object ? 0x800000u : 0));
        } else if (name == "push" && parts.size() == 2 && parts[1] == "i") {
            const int64_t value = Number(argument(1), lineNumber);
            // A value that fits 16 bits travels inside the instruction: 5 gives the single word
            // 0x84020005, while 70000 takes two, 0xC0020000 and 0x00011170. The general push below
            // has no case for type i, so this test comes first.
            if (value >= INT16_MIN && value <= INT16_MAX) {
                words.push_back(Word(0x84, 2, 0, static_cast<int>(value)));
            } else {
                words.push_back(Word(0xC0, 2, 0, 0));
                words.push_back(static_cast<uint32_t>(value));
            }
        } else if (name == "push" && parts.size() == 3) {
            // With two suffixes the first picks the opcode and the second is the type, so the b in
            // push.b.v is not the type b of push.b.
            static const std::map<std::string, int> kKinds = {{"l", 0xC1}, {"g", 0xC2}, {"b", 0xC3}};
            const auto kind = kKinds.find(parts[1]);
            if (kind == kKinds.end()) Fail(lineNumber, "unknown push form " + tokens[0]);
            int immediate = 0;
            const uint32_t reference = instructionReference(&immediate);
            words.push_back(Word(kind->second, type(2), 0, immediate));
            words.push_back(reference);
        } else if (name == "push") {
            const int t = type(1);
            switch (t) {
            case 0:
                words.push_back(Word(0xC0, 0, 0, 0));
                PutDouble(words, std::stod(argument(1)));
                break;
            case 1: {
                const float value = std::stof(argument(1));
                uint32_t bits;
                std::memcpy(&bits, &value, sizeof bits);
                words.push_back(Word(0xC0, 1, 0, 0));
                words.push_back(bits);
                break;
            }
            case 3: {
                const int64_t value = Number(argument(1), lineNumber);
                words.push_back(Word(0xC0, 3, 0, 0));
                words.push_back(static_cast<uint32_t>(value));
                words.push_back(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
                break;
            }
            case 4:
                words.push_back(Word(0xC0, 4, 0, 0));
                words.push_back(argument(1) == "true" ? 1u : 0u);
                break;
            case 5: {
                int immediate = 0;
                // Built first because it also yields the immediate of the word before it: push.v
                // self.5 gives 0xC005FFFF, then 0xA0000005.
                const uint32_t reference = instructionReference(&immediate);
                words.push_back(Word(0xC0, 5, 0, immediate));
                words.push_back(reference);
                break;
            }
            case 6:
                words.push_back(Word(0xC0, 6, 0, 0));
                words.push_back(static_cast<uint32_t>(Number(argument(1), lineNumber)));
                break;
            case 15:
                words.push_back(Word(0xC0, 15, 0, static_cast<int>(Number(argument(1), lineNumber))));
                break;
            default:
                Fail(lineNumber, "unknown push form " + tokens[0]);
            }
        } else if (name == "pushv") {
            words.push_back(Word(0x80, type(1), 0, ScopeOf(argument(1), lineNumber)));
        } else if (name == "pop" && type(1) == 15) {
            // Tested ahead of the general pop because the operands are two numbers, not a
            // reference. The first fills the low byte: pop.e.v 5 1 gives 0x055F0105.
            const int m = static_cast<int>(Number(argument(1), lineNumber));
            const int k = static_cast<int>(Number(argument(2), lineNumber));
            words.push_back(Word(0x05, 15, type(2), (m & 0xFF) | (k & 0xFF) << 8));
        } else if (name == "pop") {
            int immediate = 0;
            const uint32_t reference = instructionReference(&immediate);
            words.push_back(Word(0x45, type(1), type(2), immediate));
            words.push_back(reference);
        } else if (name == "popv") {
            words.push_back(Word(0x05, type(1), type(2), ScopeOf(argument(1), lineNumber)));
        } else if (name == "dup") {
            if (argument(1) == "swap") {
                const int a = static_cast<int>(Number(argument(2), lineNumber));
                const int b = static_cast<int>(Number(argument(3), lineNumber));
                // Bit 15 marks the swap, b takes bits 11 to 14 and a the bits below: dup.i swap 1
                // 2 gives 0x86029001.
                words.push_back(Word(0x86, type(1), 0, 0x8000 | (b & 0xF) << 11 | (a & 0x7FF)));
            } else {
                words.push_back(Word(0x86, type(1), 0, static_cast<int>(Number(argument(1), lineNumber))));
            }
        } else if (name == "call" && parts.size() > 1 && parts[1] == "v") {
            words.push_back(Word(0x99, 5, 0, static_cast<int>(Number(argument(1), lineNumber))));
        } else if (name == "call") {
            // Pushed before the call is recorded, so that the recorded offset is that of the id
            // word. A name is resolved here too, so that word holds an id even before a loader
            // rebinds it.
            words.push_back(Word(0xD9, 2, 0, static_cast<int>(Number(argument(2), lineNumber))));
            const int id = FunctionId(argument(1), lineNumber);
            if (!IsId(argument(1)))
                out.calls.emplace_back(argument(1), static_cast<uint32_t>(words.size() * 4));
            words.push_back(static_cast<uint32_t>(id));
        } else if (name == "ret" || name == "exit" || name == "popz") {
            const int opcode = name == "ret" ? 0x9C : (name == "exit" ? 0x9D : 0x9E);
            words.push_back(Word(opcode, type(1), 0, 0));
        } else if (SpecialOf(name) <= 0) {
            // The code is stored as 16-bit two's complement: break gives 0xFFFF0000 and chkindex
            // (-1) gives 0xFFFFFFFF.
            words.push_back(0xFFFF0000u | (static_cast<uint32_t>(SpecialOf(name)) & 0xFFFF));
        } else {
            Fail(lineNumber, "unknown instruction " + tokens[0]);
        }
    }
    for (const Pending& branch : pending) {
        const auto target = labels.find(branch.label);
        if (target == labels.end()) Fail(branch.line, "no label " + branch.label);
        // Counted in words from the branch word itself. From word 10 to a label at word 4 it is
        // -6, masked to 0x7FFFFA, so b becomes 0xB67FFFFA.
        const int32_t offset = static_cast<int32_t>(target->second) - static_cast<int32_t>(branch.word);
        // Bit 23 belongs to the obj form; the mask keeps a negative offset from setting it.
        words[branch.word] |= static_cast<uint32_t>(offset) & 0x7FFFFFu;
    }
    for (const auto& [label, word] : labels)
        out.labels[label] = static_cast<int32_t>(word * 4);
    return out;
}

std::vector<uint8_t> DataWin_DebugEntry(const std::vector<uint32_t>& lines, const std::string& sourceText) {
    std::vector<uint8_t> entry;
    const auto put = [&](uint32_t word) {
        for (int i = 0; i < 4; ++i)
            entry.push_back(static_cast<uint8_t>(word >> (8 * i)));
    };
    // Counts words, not pairs: two line pairs write 4.
    put(static_cast<uint32_t>(lines.size()));
    for (uint32_t word : lines)
        put(word);
    entry.insert(entry.end(), sourceText.begin(), sourceText.end());
    // The text has no length field; this zero byte ends it.
    entry.push_back(0);
    return entry;
}
