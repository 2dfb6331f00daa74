/*
 * Turns a saved queue into text and back, and moves its passwords in and out separately. Encode
 * writes the item lines through EncodeItem, which strips the passwords; Decode finds the lines
 * again by their position. A caller that wants the passwords kept takes them with SecretsOf from
 * the full content, and after Decode asks SecretNames which to look up and hands the finds to
 * PutSecrets. Both sides build the names from field 3, the item's id, so that field must come back
 * unchanged.
 */
#include "single/SavedQueueFile.h"

#include "common/URLPassword.h"

#include <cstdlib>

namespace {

// The length is given because the literal alone would end at its first NUL and make an empty
// string.
const std::string kSeparator("\0\1", 2);

// Keeps both Chr(2) marks and drops what lies between them, so that WithPassword still finds the
// place of the password. With no second mark, all after the first counts as password.
std::string withoutPassword(const std::string& field9) {
    const auto first = field9.find('\2');
    if (first == std::string::npos)
        return field9;
    const auto second = field9.find('\2', first + 1);
    if (second == std::string::npos)
        return field9.substr(0, first + 1);
    return field9.substr(0, first + 1) + field9.substr(second);
}

// NUL is doubled so that a value holding 0x00 0x01 is not read as a separator: it is written as
// 0x00 0x00 0x01, and DecodeItem takes the first two bytes as one pair.
std::string escaped(const std::string& value) {
    std::string out;
    for (char ch : value) {
        if (ch == '\r')
            out += std::string("\0r", 2);
        else if (ch == '\n')
            out += std::string("\0n", 2);
        else if (ch == '\0')
            out += std::string("\0\0", 2);
        else
            out += ch;
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // A break at the very end adds no empty line, which Decode would otherwise turn into a blank
    // row.
    while (pos < text.size()) {
        auto end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

std::string urlSecretName(const std::string& id, int field) {
    return id + "#" + std::to_string(field);
}

// The items of a queue file: the current one, then the rows.
template <typename Content, typename F> void eachItem(Content& c, F f) {
    f(c.current);
    for (auto& row : c.rows)
        f(row);
}

int flag(const std::string& line) {
    const int v = std::atoi(line.c_str());
    return v == 0 || v == 1 ? v : -1;
}

} // namespace

std::string SavedQueueFile::FileName(int number) {
    return "SDLlist_" + std::to_string(number);
}

std::string SavedQueueFile::EncodeItem(const Item& item) {
    std::string line;
    for (int k = 0; k < kFields; ++k) {
        const std::string& value = item[static_cast<std::size_t>(k)];
        // Passwords are cut before escaping, while the value still has its raw form.
        line += escaped(k == 9                       ? withoutPassword(value)
                        : URLPassword::IsURLField(k) ? URLPassword::Take(value).url
                                                     : value) +
                kSeparator;
    }
    return line;
}

SavedQueueFile::Item SavedQueueFile::DecodeItem(const std::string& line) {
    Item item;
    std::size_t k = 0;
    // Stops after 24 separators and ignores the rest; a line with fewer leaves the later fields
    // empty.
    for (std::size_t pos = 0; pos < line.size() && k < kFields; ++pos) {
        const char ch = line[pos];
        // A NUL as the last byte has no partner and is kept as it is.
        if (ch != '\0' || pos + 1 >= line.size()) {
            item[k] += ch;
            continue;
        }
        const char next = line[++pos];
        if (next == '\1')
            ++k;
        else if (next == 'r')
            item[k] += '\r';
        else if (next == 'n')
            item[k] += '\n';
        else if (next == '\0')
            item[k] += '\0';
        else
            item[k] += std::string{ch, next};
    }
    return item;
}

bool SavedQueueFile::IsEmpty(const Item& item) {
    for (const std::string& f : item)
        if (!f.empty())
            return false;
    return true;
}

std::string SavedQueueFile::PasswordOf(const std::string& field9) {
    const auto first = field9.find('\2');
    if (first == std::string::npos)
        return {};
    const auto second = field9.find('\2', first + 1);
    // With a two-letter ID and the password "pw" the marks stand at 2 and 5, so the length is 5 -
    // 2 - 1 = 2.
    return field9.substr(first + 1,
                         second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string SavedQueueFile::WithPassword(const std::string& field9, const std::string& password) {
    const auto first = field9.find('\2');
    if (first == std::string::npos)
        return field9;
    const auto second = field9.find('\2', first + 1);
    return field9.substr(0, first + 1) + password +
           (second == std::string::npos ? std::string() : field9.substr(second));
}

std::string SavedQueueFile::CredentialKey(const std::string& fileName, const std::string& id) {
    return fileName + "#" + id;
}

SavedQueueFile::Secrets SavedQueueFile::SecretsOf(const Content& c) {
    Secrets secrets;
    eachItem(c, [&](const Item& item) {
        const std::string& id = item[3];
        if (id.empty())
            return;
        // Items that share an id share the name too, and the later password replaces the earlier.
        if (std::string password = PasswordOf(item[9]); !password.empty())
            secrets[id] = std::move(password);
        for (const int n : URLPassword::kURLFields)
            if (std::string password =
                    URLPassword::Take(item[static_cast<std::size_t>(n)]).password;
                !password.empty())
                secrets[urlSecretName(id, n)] = std::move(password);
    });
    return secrets;
}

std::vector<std::string> SavedQueueFile::SecretNames(const Content& c) {
    std::vector<std::string> names;
    eachItem(c, [&](const Item& item) {
        const std::string& id = item[3];
        if (id.empty())
            return;
        // A field 9 without any Chr(2) is listed as well; WithPassword then leaves it unchanged.
        if (!item[9].empty() && PasswordOf(item[9]).empty())
            names.push_back(id);
        for (const int n : URLPassword::kURLFields)
            if (URLPassword::AwaitsPassword(item[static_cast<std::size_t>(n)]))
                names.push_back(urlSecretName(id, n));
    });
    return names;
}

void SavedQueueFile::PutSecrets(Content& c, const Secrets& found) {
    eachItem(c, [&](Item& item) {
        const std::string& id = item[3];
        if (id.empty())
            return;
        if (const auto password = found.find(id); password != found.end())
            item[9] = WithPassword(item[9], password->second);
        for (const int n : URLPassword::kURLFields) {
            std::string& url = item[static_cast<std::size_t>(n)];
            if (const auto password = found.find(urlSecretName(id, n)); password != found.end())
                url = URLPassword::PutBack(url, password->second);
        }
    });
}

std::string SavedQueueFile::Encode(const Content& c) {
    std::string out;
    // The order is fixed, since Decode reads these six values by line number.
    for (int v : {c.top, c.left, c.width, c.height, c.split ? 1 : 0, c.curl ? 1 : 0})
        out += std::to_string(v) + "\n";
    for (int i = 0; i < kReservedLines; ++i)
        out += "\n";
    out += EncodeItem(c.current) + "\n";
    for (const Item& row : c.rows)
        out += EncodeItem(row) + "\n";
    return out;
}

SavedQueueFile::Content SavedQueueFile::Decode(const std::string& text) {
    const std::vector<std::string> lines = splitLines(text);
    auto line = [&](std::size_t i) {
        return i < lines.size() ? lines[i] : std::string();
    };
    Content c;
    c.top = std::atoi(line(0).c_str());
    c.left = std::atoi(line(1).c_str());
    c.width = std::atoi(line(2).c_str());
    c.height = std::atoi(line(3).c_str());
    c.split = flag(line(4));
    c.curl = flag(line(5));
    // Six values and 20 reserved lines put the current item at index 26 and the rows from 27 on.
    const std::size_t currentLine = 6 + kReservedLines;
    c.current = DecodeItem(line(currentLine));
    for (std::size_t i = currentLine + 1; i < lines.size(); ++i)
        c.rows.push_back(DecodeItem(lines[i]));
    return c;
}
