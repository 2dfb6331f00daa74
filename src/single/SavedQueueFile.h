#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

// The text of a single-download window's saved queue, "SDLlist_" + the
// window's number in the settings folder: the window's top, left, width and
// height, its split and curl check boxes ("1"/"0"), 20 reserved empty lines,
// the current item, then one line per queued row. An item line holds the 24
// record fields #0 to #23, each followed by the bytes 0x00 0x01.
//
// The password part of field #9 (ID, Chr(2), password, Chr(2), mode) is
// never written, nor the password written in a URL of field #0 or #7
// (URLPassword): a queue file is plain text in the settings folder; the
// window keeps them in the credential store under CredentialKey (Secrets).
// A file of an older version, its passwords still in its URLs, reads as it
// is.
//
// A value may hold any bytes: CR, LF and NUL inside a value are written as
// NUL followed by "r", "n" or NUL, so a POST body or a cookie list with line
// breaks comes back whole. NUL never stands in a value written without this
// escape, so older files read as before.
class SavedQueueFile {
public:
    static constexpr int kFields = 24;
    static constexpr int kReservedLines = 20;
    using Item = std::array<std::string, kFields>;

    struct Content {
        int top = 0, left = 0, width = 0, height = 0;
        // 1 on, 0 off; on reading, -1 for a line that is neither.
        int split = 0, curl = 0;
        Item current;
        std::vector<Item> rows;
    };

    static std::string FileName(int number);
    static std::string Encode(const Content& c);
    // Lines past the end of a short text read as empty lines; CR, LF and
    // CR LF all end a line.
    static Content Decode(const std::string& text);
    static std::string EncodeItem(const Item& item);
    static Item DecodeItem(const std::string& line);
    // No field holds anything (a current-item line of bare separators).
    static bool IsEmpty(const Item& item);

    // The password part of a field #9 value, and the value with it replaced.
    static std::string PasswordOf(const std::string& field9);
    static std::string WithPassword(const std::string& field9, const std::string& password);
    // The credential store's name for the password of item id in file.
    static std::string CredentialKey(const std::string& fileName, const std::string& id);

    // The passwords the file does not hold, by the name each is kept under
    // (for CredentialKey): the item's id for the password of #9, the id, "#"
    // and the field's number for the password of a URL. Items without an id
    // have none kept.
    using Secrets = std::map<std::string, std::string>;
    static Secrets SecretsOf(const Content& c);
    // The names of the passwords that the items of a file read back may have
    // kept.
    static std::vector<std::string> SecretNames(const Content& c);
    // Puts the passwords found back into the items.
    static void PutSecrets(Content& c, const Secrets& found);
};
