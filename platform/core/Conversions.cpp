/*
 * Converts between integers and their text, and quotes text for terminal output. TryStrToInt
 * parses without throwing and leaves value untouched on failure. StrToInt wraps it with an
 * EConvertError. QuotedForTerminal walks the text byte by byte, copying printable ASCII and
 * well-formed UTF-8 sequences as they are and escaping every other byte.
 */
#include "platform/core/Conversions.h"

#include "platform/core/Exception.h"

#include <climits>

bool TryStrToInt(const std::string& text, std::int32_t& value)
{
    std::size_t i = 0;
    // Only spaces are skipped, and only before the sign; any trailing character fails, and empty
    // text fails on the digit count.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i < text.size() && text[i] == '$') {
        ++i;
        std::size_t digits = 0;
        std::uint32_t hex = 0;
        for (; i < text.size(); ++i, ++digits) {
            char c = text[i];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            // At most 8 hex digits, the full 32 bits; a ninth digit fails even when the extra
            // digits are leading zeros.
            if (d < 0 || digits == 8)
                return false;
            hex = hex << 4 | static_cast<std::uint32_t>(d);
        }
        if (digits == 0)
            return false;
        // Hex text is a bit pattern: $FFFFFFFF is -1.
        std::int32_t bits = static_cast<std::int32_t>(hex);
        // A sign negates the bit pattern modulo 2^32: "-$1" gives 0xFFFFFFFF, which is -1, and
        // "-$80000000" gives INT_MIN.
        value = negative ? static_cast<std::int32_t>(0u - hex) : bits;
        return true;
    }
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // The cap is INT_MAX+1 so "-2147483648" passes here and "2147483648" is rejected below; it
        // also keeps the 64-bit accumulator from overflowing on long digit runs.
        if (magnitude > std::int64_t{INT_MAX} + 1)
            return false;
    }
    if (digits == 0)
        return false;
    std::int64_t result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

std::int32_t StrToInt(const std::string& text)
{
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + text + "' は整数ではありません");
    return value;
}

std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

namespace {

// The length of the UTF-8 sequence at `at` when it is well formed and not a C1 control, else 0.
std::size_t PrintableSequence(const std::string& text, std::size_t at)
{
    // Bytes past the end read as 0, which fails the continuation check, so a truncated sequence is
    // rejected.
    auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned lead = byte(at);
    // The length comes from the lead byte before it is validated; 0x7F>>length keeps the lead's
    // payload bits: 5 for 2 bytes, 4 for 3, 3 for 4.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // Below 0xC2 are ASCII, continuation bytes and overlong two-byte leads; above 0xF4 lie values
    // past U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4)
        return 0;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned next = byte(at + i);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past U+10FFFF, surrogates and U+0080 to U+009F. For C3 A9 the
    // lead gives 3, then 3<<6|0x29 = 0xE9, so the length is 2.
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
        return 0;
    return length;
}

}  // namespace

std::string QuotedForTerminal(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            quoted += static_cast<char>(c);
            ++i;
        } else if (std::size_t length = c >= 0x80 ? PrintableSequence(text, i) : 0; length != 0) {
            quoted.append(text, i, length);
            i += length;
        } else {
            // DEL and the other control bytes without a short name get \x escapes, so ESC becomes
            // \x1b.
            const char* named = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
            if (named != nullptr) {
                quoted += named;
            } else {
                quoted += "\\x";
                quoted += kHex[c >> 4];
                quoted += kHex[c & 0xF];
            }
            ++i;
        }
    }
    return quoted + "\"";
}
