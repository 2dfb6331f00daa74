#include "extract/URLListFile.h"

#include "common/myNTFCF.h"
#include "extract/LinkStore.h"
#include "runtime/SaveFile.h"
#include "runtime/Thread.h"

namespace URLListFile {

namespace {

// The file's text, and into `passwords` (when given) the passwords taken
// out of its URLs. A URL that no secret's name could carry (one holding a
// TAB or a line break) keeps its password.
std::string compose(const std::vector<std::string>& rows, const rt::URLDictionary& dict,
                    URLPassword::Named* passwords) {
    auto apart = [passwords](const std::string& url) {
        URLPassword::Parts parts = URLPassword::Take(url);
        if (parts.password.empty() || parts.url.find_first_of("\t\r\n") != std::string::npos)
            return url;
        if (passwords)
            (*passwords)[parts.url] = std::move(parts.password);
        return parts.url;
    };
    std::string out;
    for (const std::string& row : rows) {
        out += apart(row);
        if (dict.HasKey(row)) {
            out += URLALL::kOriginSeparator;
            out += apart(myNTFCF::MG_nthField(dict.Value(row), URLALL::kOriginSeparator, 1));
        }
        out += '\n';
        rt::yieldToLoop();
    }
    return out;
}

} // namespace

std::string Compose(const std::vector<std::string>& rows, const rt::URLDictionary& dict) {
    return compose(rows, dict, nullptr);
}

URLPassword::Named Passwords(const std::vector<std::string>& rows, const rt::URLDictionary& dict) {
    URLPassword::Named passwords;
    compose(rows, dict, &passwords);
    return passwords;
}

bool Save(const rt::FolderItem& file, const std::vector<std::string>& rows,
          const rt::URLDictionary& dict, rt::CredentialStore& store) {
    // The whole text is made first, so rows changed during the yields of a
    // long list never end up half in the file.
    URLPassword::Named passwords;
    const std::string text = compose(rows, dict, &passwords);
    if (!rt::WriteWholeFile(file, text, true))
        return false;
    if (passwords.empty())
        store.Remove(kFileName);
    else
        store.Write(kFileName, URLPassword::SecretText(passwords));
    return true;
}

URLPassword::Named StoredPasswords(rt::CredentialStore& store) {
    const std::optional<std::string> secret = store.Read(kFileName);
    return secret ? URLPassword::FromSecretText(*secret) : URLPassword::Named{};
}

std::vector<std::string> Parse(const std::string& bytes, rt::URLDictionary& dict,
                               const URLPassword::Named& passwords) {
    auto whole = [&passwords](const std::string& url) {
        const auto password = passwords.find(url);
        return password == passwords.end() ? url : URLPassword::PutBack(url, password->second);
    };
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        const std::string row = whole(myNTFCF::MG_nthField(line, URLALL::kOriginSeparator, 1));
        dict[row] = whole(myNTFCF::MG_nthField(line, URLALL::kOriginSeparator, 2));
        rows.push_back(row);
        at = end;
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n' && (at == end || bytes[at - 1] == '\r'))
            ++at;
        rt::yieldToLoop();
    }
    return rows;
}

void Confirm(const std::vector<std::string>& rows, rt::URLDictionary& dict) {
    rt::URLDictionary kept;
    for (const std::string& row : rows) {
        if (dict.HasKey(row) && !kept.HasKey(row))
            kept[row] = dict.Value(row);
        rt::yieldToLoop();
    }
    dict.Clear();
    for (std::int64_t i = 0; i < kept.Count(); ++i)
        dict[kept.Key(i)] = kept.Item(i);
}

} // namespace URLListFile
