/*
 * Reads the operand text of 68k instructions in two notations, the document's own and objdump's
 * MIT style, and reduces both to one list of tokens so the two can be compared. Each entry point
 * first rewrites its text into plain comma-separated form, splits it outside brackets, then hands
 * an operand to the first helper whose test it passes. Memory operands of both notations meet in
 * one Memory structure and are written out by one function, so their token sequences line up.
 * Numbers keep every plausible reading, and the comparison accepts a match between any two of
 * them. No state outlives a call.
 */
#include "operand_syntax.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An empty string gives false, unlike std::all_of, so callers need no separate check before
// treating the text as a number. The cast matters because the ctype functions are undefined for
// negative char values.
bool all_of(const std::string& s, int (*pred)(int))
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [pred](char c) { return pred(static_cast<unsigned char>(c)); });
}

// Splits at commas outside parentheses and brackets.
std::vector<std::string> split_top(const std::string& s)
{
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        if (c == '(' || c == '[')
            ++depth;
        if (c == ')' || c == ']')
            --depth;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Empty text yields no operands at all, but a trailing comma after an operand still yields a
    // last empty one, so "A0," gives "A0" and "".
    if (!cur.empty() || !out.empty())
        out.push_back(cur);
    return out;
}

// Unlike split_top, this returns at least one piece: an empty string gives one empty piece, so
// callers may read the first element unchecked.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// A number in every reading its digits allow: hexadecimal, and decimal when
// they are decimal digits; a leading "-" reads as negative decimal only.
OperandToken number(const std::string& digits, bool hex_only)
{
    OperandToken t{OperandToken::Number, "", {}, false};
    if (digits.empty())
        return t;
    if (digits[0] == '-') {
        // Negatives are stored as their 64-bit two's complement, so "-4" becomes FFFFFFFFFFFFFFFC;
        // same_number later matches that against a shorter field such as FFFC.
        if (all_of(digits.substr(1), isdigit))
            t.values.push_back(uint64_t(-std::stoll(digits.substr(1))));
        return t;
    }
    std::string d = digits;
    if (d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) {
        d = d.substr(2);
        hex_only = true;
    }
    // The hexadecimal reading is stored first and immediate() relies on that order. "10" gives 16
    // and 10, "c0" only 192, "0x10" only 16. The length limits keep std::stoull from throwing: 16
    // hex digits or 19 decimal digits always fit in 64 bits. Text that fits no reading leaves the
    // list empty, which matches nothing in same_operands.
    if (all_of(d, isxdigit) && d.size() <= 16)
        t.values.push_back(std::stoull(d, nullptr, 16));
    if (!hex_only && all_of(d, isdigit) && d.size() <= 19)
        t.values.push_back(std::stoull(d));
    return t;
}

OperandToken name(const std::string& s) { return {OperandToken::Name, s, {}, false}; }
OperandToken punct(const std::string& s) { return {OperandToken::Punct, s, {}, false}; }

// Register names such as D0 or A1 also pass, being hex digits, so callers must try register_set
// first.
bool is_number_text(const std::string& s)
{
    std::string d = s[0] == '-' ? s.substr(1) : s;
    return all_of(d, isxdigit) || (d.size() > 2 && d[0] == '0' && d[1] == 'x');
}

// A memory operand in its parts.
struct Memory {
    std::string base;     // A0-A7, PC, D0-D7 (CAS2), empty when suppressed
    // Both displacements start as a real zero, not as an empty list, so an omitted displacement
    // compares equal to one written as 0.
    OperandToken bd = number("0", true);
    bool pc_target = false;
    std::string index;    // "D1.W*4", empty for none
    bool indirect = false;
    std::string post_index;
    OperandToken od = number("0", true);
};

// Writes the token sequence both notations share. Suppressed parts become "-" so that positions
// stay fixed: displacement 4 on A0 gives "(", 4, "A0", "-", ")". An indirect operand adds "]", the
// outer index and the outer displacement before the closing token.
void append_memory(Operands& out, const Memory& m)
{
    // The emptiness test is needed because std::all_of is true for an empty list, and an
    // unreadable displacement must not pass for zero.
    bool zero_bd = !m.bd.values.empty() &&
                   std::all_of(m.bd.values.begin(), m.bd.values.end(), [](uint64_t v) { return v == 0; });
    // A zero displacement on a plain register collapses to the name "(A0)", which makes an
    // explicit zero equal to register indirect. PC is kept out because objdump's number there is a
    // target address, which has to reach same_pc_target.
    if (!m.indirect && m.index.empty() && zero_bd && !m.base.empty() && m.base != "PC") {
        out.push_back(name("(" + m.base + ")"));
        return;
    }
    out.push_back(punct(m.indirect ? "([" : "("));
    OperandToken bd = m.bd;
    bd.pc_target = m.pc_target;
    out.push_back(bd);
    out.push_back(name(m.base.empty() ? "-" : m.base));
    out.push_back(name(m.index.empty() ? "-" : m.index));
    if (m.indirect) {
        out.push_back(punct("]"));
        out.push_back(name(m.post_index.empty() ? "-" : m.post_index));
        out.push_back(m.od);
    }
    out.push_back(punct(")"));
}

// A register list written as a set, or false when the text is not a list.
bool register_set(const std::string& text, bool mit, OperandToken& out)
{
    // The ordered set drops duplicates and fixes the order, so the same registers give the same
    // text however they were listed. A single register also ends up as a set, in both notations.
    std::set<std::string> regs;
    for (const std::string& piece : split(text, '/')) {
        if (piece.empty())
            return false;
        if (!mit) {
            // D01, A7654, FP012, FP (empty), FPCR, ...
            std::string letters = piece.substr(0, piece[0] == 'F' && piece.size() >= 2 && piece[1] == 'P' ? 2 : 1);
            std::string rest = piece.substr(letters.size());
            // "FP" without digits is accepted as an empty floating-point list, while a bare "D" or
            // "A" is refused. "FPCR" fails the digit test here and is picked up by the names
            // below.
            if ((letters == "D" || letters == "A" || letters == "FP") && (rest.empty() ? letters == "FP" : all_of(rest, isdigit))) {
                for (char c : rest) {
                    if (c > '7')
                        return false;
                    regs.insert(letters + c);
                }
                continue;
            }
            if (piece == "FPCR" || piece == "FPSR" || piece == "FPIAR") {
                regs.insert(piece);
                continue;
            }
            return false;
        }
        // %d0, %d0-%d3, %fp0-%fp7, %fpcr
        std::vector<std::string> ends = split(piece, '-');
        if (ends.size() > 2)
            return false;
        std::vector<std::string> names;
        for (const std::string& e : ends) {
            if (e.size() < 2 || e[0] != '%')
                return false;
            std::string r = upper(e.substr(1));
            // In the MIT notation %fp without a digit is the frame pointer A6; the floating-point
            // registers carry a digit.
            if (r == "SP")
                r = "A7";
            else if (r == "FP")
                r = "A6";
            names.push_back(r);
        }
        auto valid = [](const std::string& r) {
            return (r.size() == 2 && (r[0] == 'D' || r[0] == 'A') && r[1] >= '0' && r[1] <= '7') ||
                   (r.size() == 3 && r[0] == 'F' && r[1] == 'P' && r[2] >= '0' && r[2] <= '7') || r == "FPCR" ||
                   r == "FPSR" || r == "FPIAR";
        };
        for (const std::string& r : names)
            if (!valid(r))
                return false;
        if (names.size() == 1) {
            regs.insert(names[0]);
            continue;
        }
        // A range may run from the data into the address registers: %d1-%sp.
        auto number_of = [](const std::string& r) {
            // Numbers D0-D7 as 0-7, A0-A7 as 8-15 and FP0-FP7 as 16-23, so %d6-%a1 runs from 6 to
            // 9 and gives D6, D7, A0, A1. Control registers get -1 and cannot bound a range.
            return r.size() == 2 ? (r[0] == 'A' ? 8 : 0) + (r[1] - '0') : r.size() == 3 ? 16 + (r[2] - '0') : -1;
        };
        int from = number_of(names[0]), to = number_of(names[1]);
        // Refuses descending ranges and those that would run from the integer registers into the
        // floating-point ones.
        if (from < 0 || to < from || (from < 16) != (to < 16))
            return false;
        for (int n = from; n <= to; ++n)
            regs.insert(n >= 16 ? "FP" + std::to_string(n - 16) : std::string(1, n >= 8 ? 'A' : 'D') + char('0' + n % 8));
    }
    std::string joined;
    for (const std::string& r : regs)
        joined += (joined.empty() ? "" : ",") + r;
    out = {OperandToken::Set, joined, {}, false};
    return true;
}

// Index register of either syntax into "D1.W*4" ("*1" left off).
std::string our_index(const std::string& s)
{
    // The length test leaves anything of five characters or fewer alone; "D1.W*1" has six and
    // becomes "D1.W", the form their_index gives for scale 1.
    return s.size() > 5 && s.compare(s.size() - 2, 2, "*1") == 0 ? s.substr(0, s.size() - 2) : s;
}

std::string mit_register(std::string r)
{
    r = upper(r.substr(r[0] == '%' ? 1 : 0));
    if (r == "SP")
        return "A7";
    if (r == "FP")
        return "A6";
    // ZPC marks a suppressed base, which Memory holds as an empty string.
    if (r == "ZPC")
        return "";
    return r;
}

// Turns "%d1:l:4" into "D1.L*4". A missing size is taken as W, and a scale of 1 is left out to
// agree with our_index.
std::string their_index(const std::string& s)
{
    std::vector<std::string> parts = split(s, ':');
    std::string r = mit_register(parts[0]);
    r += '.';
    r += parts.size() > 1 ? upper(parts[1]) : "W";
    if (parts.size() > 2 && parts[2] != "1") {
        r += '*';
        r += parts[2];
    }
    return r;
}

void our_memory(const std::string& op, Operands& out)
{
    // Predecrement and postincrement stay whole, as names spelled just as their_memory builds
    // them, "-(A0)" and "(A0)+".
    if (op.size() >= 4 && op[0] == '-' && op[1] == '(') {
        out.push_back(name(op));
        return;
    }
    if (op.size() >= 4 && op.back() == '+') {
        out.push_back(name(op));
        return;
    }
    std::string inner = op.substr(1, op.size() - 2);
    Memory m;
    std::string pre = inner, post;
    if (!inner.empty() && inner[0] == '[') {
        size_t close = inner.find(']');
        pre = inner.substr(1, close - 1);
        // Skips both the "]" and the comma after it: "[$10,A0],D1.W*4,$8" leaves "D1.W*4,$8" for
        // the outer part.
        post = close + 1 < inner.size() ? inner.substr(close + 2) : "";
        m.indirect = true;
    }
    // Without brackets a number after the base or after another number is an
    // outer displacement: ($bd,An,$od), (An,$od) and ($bd,$od) stand for a
    // suppressed index, memory indirect.
    bool after_base = false;
    int numbers = 0;
    for (const std::string& e : split(pre, ',')) {
        if (e.empty())
            continue;
        if (e[0] == '$') {
            // For ($4,$8) the first number finds the count at 0 and becomes the base displacement;
            // the second finds 1 and becomes the outer one. Once brackets have set indirect,
            // numbers in this part stay base displacements.
            bool outer = (after_base || numbers++ > 0) && !m.indirect;
            (outer ? m.od : m.bd) = number(e.substr(1), true);
            if (outer)
                m.indirect = true;
        } else if (e.find('.') != std::string::npos) {
            m.index = our_index(e);
        } else {
            m.base = e;
            after_base = true;
        }
    }
    if (!post.empty())
        for (const std::string& e : split(post, ',')) {
            if (e[0] == '$')
                m.od = number(e.substr(1), true);
            else
                m.post_index = our_index(e);
        }
    append_memory(out, m);
}

// Handles the forms around "@": "%a0@", "%a0@+", "%a0@-", and one or two parenthesised groups. The
// first group holds the base displacement and index, the second the outer ones, so
// "%a0@(10,%d1:l)@(8)" is memory indirect with outer displacement 8.
void their_memory(const std::string& op, Operands& out)
{
    size_t at = op.find('@');
    std::string base = at == 0 ? "" : mit_register(op.substr(0, at));
    std::string rest = op.substr(at + 1);
    if (rest.empty()) {
        out.push_back(name("(" + base + ")"));
        return;
    }
    if (rest == "+" || rest == "-") {
        out.push_back(name(rest == "+" ? "(" + base + ")+" : "-(" + base + ")"));
        return;
    }
    Memory m;
    m.base = base;
    // Only %pc makes the displacement a target address. With %zpc the base is suppressed and the
    // number is compared as a plain value.
    m.pc_target = upper(op.substr(0, at)) == "%PC";
    std::vector<std::string> groups;
    for (size_t p = 0; p < rest.size();) {
        size_t open = rest.find('(', p), close = rest.find(')', open);
        if (open == std::string::npos || close == std::string::npos)
            break;
        groups.push_back(rest.substr(open + 1, close - open - 1));
        p = close + 1;
    }
    for (size_t g = 0; g < groups.size(); ++g)
        for (const std::string& e : split(groups[g], ',')) {
            if (e.empty())
                continue;
            if (e[0] == '%') {
                (g == 0 ? m.index : m.post_index) = their_index(e);
            } else {
                // A displacement with an index or in a second group is hex;
                // a lone one may be either (decimal for (d16,An)).
                bool hex_only = groups.size() > 1 || groups[g].find(',') != std::string::npos;
                (g == 0 ? m.bd : m.od) = number(e, hex_only);
            }
        }
    m.indirect = groups.size() > 1;
    // CAS2's register-indirect operands: @(%d0) is (D0).
    if (groups.size() == 1 && base.empty() && groups[0].size() == 3 && groups[0][0] == '%') {
        // The loop above has already stored this register as an index; that Memory is dropped, and
        // the name matches what append_memory gives for "(D0)" in the other notation.
        out.push_back(name("(" + mit_register(groups[0]) + ")"));
        return;
    }
    append_memory(out, m);
}

// Braces become operands: {#-1}, {D7}, {8:16} (ours) or {#-1} (objdump).
std::string braces_to_operands(const std::string& s)
{
    std::string out;
    bool inside = false;
    for (char c : s) {
        if (c == '{') {
            inside = true;
            out += ',';
        } else if (c == '}') {
            inside = false;
        } else {
            // Colons turn into commas only inside braces, so the ones in an index such as
            // "%d1:w:4" survive for their_index.
            out += inside && c == ':' ? ',' : c;
        }
    }
    return out;
}

// Emits "#" as a token of its own and then the value, so an immediate never matches an absolute
// address with the same number. The order of the tests decides the reading: prefixed hex, then
// reals, then integers, and finally a plain name when no number fits.
void immediate(const std::string& rest, bool mit, Operands& out)
{
    out.push_back(punct("#"));
    std::string lower = rest;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!mit && !rest.empty() && rest[0] == '$') {
        out.push_back(number(rest.substr(1), true));
        return;
    }
    // objdump writes a real as 0e and its value to 6 digits: #0e4.5036e+15.
    if (mit && lower.rfind("0e", 0) == 0) {
        OperandToken t{OperandToken::Real, lower.substr(2), {}, false};
        t.real = std::strtold(t.text.c_str(), nullptr);
        out.push_back(t);
        return;
    }
    // Ours: digits with a point or an exponent (#1.5, #1.000000e7, #.5), or
    // INF and NAN; LINK's "#FFEC" is hex.
    bool decimal_real = lower.find_first_not_of("0123456789.e-") == std::string::npos &&
                        lower.find_first_of(".e") != std::string::npos;
    if (!mit && (lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos || decimal_real)) {
        OperandToken t{OperandToken::Real, lower, {}, false};
        t.real = std::strtold(lower.c_str(), nullptr);
        out.push_back(t);
        return;
    }
    OperandToken t = number(rest, false);
    // objdump writes immediates in decimal unless they carry 0x.
    if (mit && t.values.size() == 2)
        t.values.erase(t.values.begin());
    // Ours without "$" may be a real in fixed form that has no point.
    t.real = std::strtold(rest.c_str(), nullptr);
    out.push_back(t.values.empty() ? name(rest) : t);
}

}  // namespace

// Tokenizes the document's own notation. Braces must be opened up first: "{D1:8}" then already
// reads D1,8, and the register-pair rule below cannot mistake it for D1,D8. Register lists are
// tried before bare numbers because "D0" is also valid hex.
Operands our_operands(const std::string& text)
{
    std::string s = braces_to_operands(text);
    // D2:1 (a register pair) -> D2,D1; other colons separate operands.
    std::string t;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':' && i >= 2 && s[i - 2] == 'D' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))
            t += ",D";
        else
            t += s[i] == ':' ? ',' : s[i];
    }
    Operands out;
    for (const std::string& op : split_top(t)) {
        OperandToken set;
        if (op.empty())
            out.push_back(name(""));
        else if (op[0] == '#')
            immediate(op.substr(1), false, out);
        else if (op[0] == '(' || (op[0] == '-' && op.size() > 1 && op[1] == '('))
            our_memory(op, out);
        else if (op[0] == '$')
            out.push_back(number(op.substr(1), true));
        else if (register_set(op, false, set))
            out.push_back(set);
        else if (is_number_text(op))
            out.push_back(number(op, false));
        else
            out.push_back(name(op));
    }
    return out;
}

// Tokenizes objdump's notation. The "@" test comes before the register tests because a memory
// operand also starts with "%". Other "%" names, such as the status register, become upper-case
// names without the sign.
Operands their_operands(const std::string& text)
{
    // Leave out symbol annotations: "c0 <s8>" -> "c0".
    std::string s;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == '<') {
            // Leaves the index on the ">", which the loop then steps over. An annotation with no
            // closing ">" drops the rest of the text.
            i = text.find('>', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        s += text[i];
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    s = braces_to_operands(s);
    Operands out;
    for (const std::string& op : split_top(s)) {
        OperandToken set;
        if (op.empty())
            out.push_back(name(""));
        else if (op[0] == '#')
            immediate(op.substr(1), true, out);
        else if (op.find('@') != std::string::npos)
            their_memory(op, out);
        else if (register_set(op, true, set))
            out.push_back(set);
        else if (op[0] == '%')
            out.push_back(name(mit_register(op)));
        else if (is_number_text(op))
            out.push_back(number(op, false));
        else
            out.push_back(name(upper(op)));
    }
    return out;
}

namespace {

// Width 64 is handled apart because shifting a 64-bit value by 64 is undefined.
bool fits(uint64_t v, int bits) { return bits == 64 || v < (uint64_t(1) << bits); }

uint64_t low(uint64_t v, int bits) { return bits == 64 ? v : v & ((uint64_t(1) << bits) - 1); }

// objdump's value, possibly sign-extended to 32 or 64 bits, against ours.
bool same_number(uint64_t ours, uint64_t theirs)
{
    if (ours == theirs)
        return true;
    for (int bits : {8, 16, 32}) {
        if (!fits(ours, bits) || low(ours, bits) != low(theirs, bits))
            continue;
        uint64_t high = theirs >> bits;
        // Shifting by one less than the width keeps the sign bit in the test. Ours FC matches
        // FFFFFFFC, but 7C does not match FFFFFF7C, since its sign bit is clear. The last case
        // covers an extension that stops at 32 bits.
        if (high == 0 || theirs >> (bits - 1) == (~uint64_t(0) >> (bits - 1)) ||
            (bits < 32 && (theirs >> (bits - 1)) == (0xFFFFFFFFu >> (bits - 1))))
            return true;
    }
    return false;
}

// Ours is a displacement and theirs the address it leads to, so this checks whether the gap
// between them is a plausible PC position. With address 1000, ours FFFC is -4 as a word; theirs
// FFE gives 2, which is accepted. Every width the value fits is tried, since the field size is not
// known here.
bool same_pc_target(uint64_t ours, uint64_t theirs, uint32_t address)
{
    for (int bits : {8, 16, 32}) {
        if (!fits(ours, bits))
            continue;
        uint64_t sign = uint64_t(1) << (bits - 1);
        // Flipping the sign bit and subtracting it extends the sign: FC becomes 7C, less 80 is -4.
        int64_t displacement = int64_t(low(ours, bits) ^ sign) - int64_t(sign);
        uint32_t past = uint32_t(theirs - address - uint64_t(displacement));
        if (past >= 2 && past <= 14 && past % 2 == 0)
            return true;
    }
    return false;
}

// objdump's six digits against ours; infinities and NaNs by name.
bool same_real(const OperandToken& ours, const OperandToken& theirs)
{
    long double a = ours.real, b = theirs.real;
    // NaN compares unequal even to itself, so it has to be settled before the numeric tests.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Equal infinities must be caught here, because their difference is NaN and would fail the
    // tolerance test.
    if (a == b)
        return true;
    // Rounding to six digits moves a value by at most 5e-6 of itself, so the bound leaves some
    // room: 1234567 against 1.23457e+06 differs by 3, with about 12 allowed.
    return std::fabs(a - b) <= 1e-5L * std::fmax(std::fabs(a), std::fabs(b));
}

}  // namespace

// Compares position by position, so both lists must have the same length. The kind of their token
// picks the rule, and pc_target is read from their side only, as our_memory does not set it.
bool same_operands(const Operands& ours, const Operands& theirs, uint32_t address)
{
    if (ours.size() != theirs.size())
        return false;
    for (size_t i = 0; i < ours.size(); ++i) {
        const OperandToken &a = ours[i], &b = theirs[i];
        if (b.kind == OperandToken::Real) {
            // Our side may be a Number here, since a real written without a point is tokenized as
            // one with its real value filled in by immediate().
            if (a.kind != OperandToken::Real && a.kind != OperandToken::Number)
                return false;
            if (!same_real(a, b))
                return false;
            continue;
        }
        if (a.kind != b.kind)
            return false;
        if (a.kind != OperandToken::Number) {
            if (a.text != b.text)
                return false;
            continue;
        }
        bool found = false;
        for (uint64_t x : a.values)
            for (uint64_t y : b.values)
                found = found || (b.pc_target ? same_pc_target(x, y, address) : same_number(x, y));
        if (!found)
            return false;
    }
    return true;
}

// Makes a readable form for messages. Numbers show all readings in hex, so an ambiguous "10"
// prints as "10|a", and one without any reading prints as "?".
std::string operands_text(const Operands& operands)
{
    std::string s;
    for (const OperandToken& t : operands) {
        if (!s.empty())
            s += ' ';
        if (t.kind == OperandToken::Number) {
            s += t.pc_target ? "pc:" : "";
            for (size_t k = 0; k < t.values.size(); ++k) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "%s%llx", k ? "|" : "", static_cast<unsigned long long>(t.values[k]));
                s += buf;
            }
            if (t.values.empty())
                s += "?";
        } else {
            s += t.kind == OperandToken::Set ? "{" + t.text + "}" : t.kind == OperandToken::Real ? "real:" + t.text : t.text;
        }
    }
    return s;
}
