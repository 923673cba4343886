/*
 * Reads and edits INI-style profile text held in memory. SplitLines sorts each line into a kind
 * and keeps byte offsets into the original text. Locate uses those lines to find the first
 * matching section and the first matching key in it, comparing names without regard to ASCII case.
 * Find returns a key's value, unquoted and cut at a zero byte. Write builds a new text that
 * replaces or inserts one entry, copying every other byte unchanged.
 */
#include "platform/services/Profile.h"

#include <vector>

namespace {

bool IsBlank(char c)
{
    // '\n' is left out because SplitLines has already split the text on it.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters fold, so bytes of UTF-8 names must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

enum class LineKind { Blank, Section, Comment, Key };

// One line of a profile file. `end` is where its text ends, before any "\r\n" or "\n".
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;  // start of the following line
    LineKind kind = LineKind::Blank;
    std::string_view name;    // section or key name
    std::string_view value;   // a key's value, blanks trimmed
    std::size_t valueAt = 0;  // where the value may be rewritten (after "=" and its blanks)
    bool hasEquals = false;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    // A byte-order mark is not part of the first line's name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        pos = 3;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        std::size_t nl = text.find('\n', pos);
        line.next = nl == std::string_view::npos ? text.size() : nl + 1;
        line.end = nl == std::string_view::npos ? text.size() : nl;
        // Ends a "\r\n" line before its '\r'; a '\r' alone does not end a line.
        if (line.end > line.begin && text[line.end - 1] == '\r')
            --line.end;
        std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view trimmed = Trim(content);
        if (trimmed.empty()) {
            line.kind = LineKind::Blank;
        } else if (trimmed.front() == '[') {
            line.kind = LineKind::Section;
            std::string_view inner = trimmed.substr(1);
            // A header without ']' takes the rest of its line as the name, and "[ Game ] x" gives
            // "Game".
            inner = inner.substr(0, inner.find(']'));
            line.name = Trim(inner);
        } else if (trimmed.front() == ';') {
            line.kind = LineKind::Comment;
        } else {
            line.kind = LineKind::Key;
            // Splits at the first '=', so a value may itself hold '='; offsets are taken in the
            // untrimmed content so they stay relative to line.begin.
            std::size_t eq = content.find('=');
            if (eq == std::string_view::npos) {
                // A line without "=" is a key without a value.
                line.name = trimmed;
                line.valueAt = line.end;
            } else {
                line.hasEquals = true;
                line.name = Trim(content.substr(0, eq));
                std::size_t v = eq + 1;
                while (v < content.size() && IsBlank(content[v]))
                    ++v;
                // An absolute offset, so Write keeps "key = " exactly as it was written.
                line.valueAt = line.begin + v;
                line.value = Trim(content.substr(eq + 1));
            }
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

struct Location {
    std::ptrdiff_t section = -1;  // index of the first matching section header
    std::ptrdiff_t key = -1;      // index of the first matching key in it
    std::ptrdiff_t lastKey = -1;  // index of the last key line of that section
};

Location Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Location at;
    section = Trim(section);
    key = Trim(key);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == LineKind::Section) {
            // Stops at the header after the match, so a later section of the same name is ignored
            // and lastKey stays inside the first one.
            if (at.section >= 0)
                break;  // only the first section of that name counts
            if (SameName(line.name, section))
                at.section = static_cast<std::ptrdiff_t>(i);
        } else if (line.kind == LineKind::Key && at.section >= 0) {
            at.lastKey = static_cast<std::ptrdiff_t>(i);
            if (at.key < 0 && SameName(line.name, key))
                at.key = static_cast<std::ptrdiff_t>(i);
        }
    }
    return at;
}

bool FitsOneLine(std::string_view s)
{
    // The explicit length 3 puts the zero byte into the set.
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

namespace profile_text {

std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key)
{
    std::vector<Line> lines = SplitLines(text);
    Location at = Locate(lines, section, key);
    if (at.key < 0)
        return std::nullopt;
    std::string_view value = lines[static_cast<std::size_t>(at.key)].value;
    // Strips quotes only when both ends carry the same mark: 'a' gives a, but "a' stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // What a zero-terminated buffer would show.
    value = value.substr(0, value.find('\0'));
    return std::string(value.substr(0, kProfileValueMax));
}

std::optional<std::string> Write(std::string_view text, std::string_view section, std::string_view key,
                                 std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    // Rejects names that would read back as another kind of line: key "[x" would parse as a
    // header, and a key holding '=' would split early.
    if (section.empty() || key.empty() || !FitsOneLine(section) || !FitsOneLine(key) || !FitsOneLine(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos || key.front() == '[' ||
        key.front() == ';')
        return std::nullopt;

    // The line end of the first line sets the style; text without any line end gets "\n".
    std::size_t firstNl = text.find('\n');
    std::string_view eol =
        firstNl != std::string_view::npos && firstNl > 0 && text[firstNl - 1] == '\r' ? "\r\n" : "\n";

    std::vector<Line> lines = SplitLines(text);
    Location at = Locate(lines, section, key);
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    if (at.key >= 0) {
        const Line& line = lines[static_cast<std::size_t>(at.key)];
        if (line.hasEquals) {
            // "k = 1\r\n" written with 2 gives "k = 2\r\n": the value and its trailing blanks are
            // replaced, the line end kept.
            out.append(text.substr(0, line.valueAt));
        } else {
            // "k  \n" written with v gives "k=v\n".
            out.append(text.substr(0, line.end));
            while (!out.empty() && IsBlank(out.back()))
                out.pop_back();
            out.push_back('=');
        }
        out.append(value);
        out.append(text.substr(line.end));
        return out;
    }

    std::string entry = std::string(key) + "=" + std::string(value);
    if (at.section >= 0) {
        // The entry goes after the section's last key, or right after the header when it has none,
        // so blank and comment lines after that key follow the new entry.
        const Line& after = lines[static_cast<std::size_t>(at.lastKey >= 0 ? at.lastKey : at.section)];
        out.append(text.substr(0, after.end));
        out.append(text.substr(after.end, after.next - after.end));
        // Adds a line end first when that line was the last one and had none.
        if (after.next == text.size() && text.back() != '\n')  // the last line had no line end
            out.append(eol);
        out.append(entry);
        out.append(eol);
        out.append(text.substr(after.next));
        return out;
    }

    // No such section: a new header and entry go at the end, and empty text gives "[s]\nk=v\n".
    out.append(text);
    if (!out.empty() && out.back() != '\n')
        out.append(eol);
    out.append("[").append(section).append("]").append(eol);
    out.append(entry).append(eol);
    return out;
}

}  // namespace profile_text
