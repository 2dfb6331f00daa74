/*
 * Loads browser test data from JSON files and holds a table of page encodings, so that tests of
 * different page readers run on the same input. The reference cases come out of the JSON as plain
 * UTF-8 strings.
 */
#pragma once
// The public test data of browsers that the page readers' tests share, and
// the page encodings they are run in.
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bm::test {

inline QJsonDocument readJson(const std::string& path) {
    QFile f(QString::fromStdString(std::string(BM_TEST_DATA_DIR) + "/" + path));
    // A failure is recorded but the function goes on, since the ASSERT forms cannot be used where
    // a value is returned. The caller then gets an empty document, and so no cases.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path;
    return doc;
}

struct PageEncoding {
    const char* name;
    const char* charset;
    // A word the page writes in its own bytes, and what it reads as.
    const char* word;
    const char* wordText;
};

// Windows-1252 has no Japanese characters, hence its different word.
inline const PageEncoding kEncodings[] = {
    {"Utf8", "UTF-8", "\xE7\x94\xBB", "画"},
    {"Windows1252", "windows-1252", "\xE9", "é"},
    {"ShiftJis", "Shift_JIS", "\x89\xE6", "画"},
    {"EucJp", "EUC-JP", "\xB2\xE8", "画"},
    {"Iso2022Jp", "ISO-2022-JP", "\x1B$B2h\x1B(B", "画"},
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes.
inline void PrintTo(const PageEncoding& e, std::ostream* os) {
    *os << e.name;
}

inline std::string meta(const PageEncoding& e) {
    return std::string("<meta charset=\"") + e.charset + "\">";
}

struct ReferenceCase {
    std::string description;
    std::string input;
    std::string output; // UTF-8
};

inline std::vector<ReferenceCase> numericReferenceCases() {
    std::vector<ReferenceCase> out;
    const QJsonArray tests = readJson("html/numericEntities.test").object()["tests"].toArray();
    for (const QJsonValue& t : tests) {
        const QJsonObject o = t.toObject();
        std::string output;
        // One case may yield several tokens; element 1 of each is its text, joined in order.
        for (const QJsonValue& token : o["output"].toArray())
            output += token.toArray()[1].toString().toStdString();
        out.push_back({o["description"].toString().toStdString(),
                       o["input"].toString().toStdString(), output});
    }
    return out;
}

} // namespace bm::test
