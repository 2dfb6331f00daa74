// A URL's host as browsers map it to ASCII: the web-platform-tests cases of
// UTS 46 as the URL Standard applies it, and the forms of an IPv4 address
// and the signs no host may hold that the URL Standard reads after it.
#include "runtime/HostName.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace host_name_test {

TEST(HostName, MapsAsTheWebPlatformTestsAsk) {
    QFile f(QString(BM_TEST_DATA_DIR) + "/url/toascii.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(f.readAll()).array();
    int checked = 0;
    for (const QJsonValue& value : cases) {
        // Entries that are not objects carry no case, so they are passed over and not counted.
        if (!value.isObject())
            continue;
        const QJsonObject row = value.toObject();
        const std::string input = row.value("input").toString().toStdString();
        SCOPED_TRACE(input);
        const std::optional<std::string> mapped = rt::HostToAscii(input);
        if (row.value("output").isNull()) {
            // The message is evaluated only when the expectation fails, which is just when
            // `mapped` holds a value to dereference.
            EXPECT_FALSE(mapped.has_value()) << *mapped;
        } else {
            // An unexpected refusal ends the whole test here, because the next line dereferences
            // the value.
            ASSERT_TRUE(mapped.has_value());
            EXPECT_EQ(*mapped, row.value("output").toString().toStdString());
        }
        ++checked;
    }
    // Text that does not parse as JSON gives an empty array and a loop that checks nothing; this
    // floor turns that into a failure.
    EXPECT_GT(checked, 40);
}

struct HostRow {
    const char* name;
    std::string host;
    // nullopt: refused.
    std::optional<std::string> ascii;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is shown by its name and
// not as raw bytes.
void PrintTo(const HostRow& r, std::ostream* os) {
    *os << r.name;
}

// The last part of an address fills all the bytes still open: in 0x7f.1 the first part is 127 and
// the 1 spreads over three bytes, giving 127.0.0.1. A leading 0 means octal, so 0300.0250 is
// 192.168. 4294967295 is the largest four-byte number, and one more is refused.
const HostRow kHostRows[] = {
    {"CapitalSharpSIsNoDoubleS", "\xE1\xBA\x9E.com", "xn--zca.com"},
    {"SharpSAmongCapitals", "FA\xE1\xBA\x9E.de", "xn--fa-hia.de"},
    {"HyphensAndCapitals", "\xC3\x84.b-.C", "xn--4ca.b-.c"},
    {"FullWidthDotAndLetters",
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x82\xEF\xBC\xAA\xEF\xBC\xB0",
     "xn--wgv71a119e.jp"},
    {"AsciiInLowerCase", "Www.Example.COM", "www.example.com"},
    {"PercentEscapesFirst", "%E6%97%A5.jp", "xn--wgv.jp"},
    {"BracketedAddressAsWritten", "[::1]", "[::1]"},
    {"AddressOfEmptyHexParts", "0x.0x.0", "0.0.0.0"},
    {"AddressInHexShortForm", "0x7f.1", "127.0.0.1"},
    {"AddressInOctal", "0300.0250.0.1", "192.168.0.1"},
    {"AddressAsOneNumber", "4294967295", "255.255.255.255"},
    {"AddressWithItsDot", "1.2.3.4.", "1.2.3.4"},
    {"AddressInFullWidthDigits", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1", "127.0.0.1"},
    {"NumberPastAnAddress", "1.2.3.256", std::nullopt},
    {"NumberPastFourBytes", "4294967296", std::nullopt},
    {"FiveParts", "1.2.3.4.5", std::nullopt},
    {"NoOctalDigit", "09.1", std::nullopt},
    {"ForbiddenSign", "a<b", std::nullopt},
    {"ForbiddenPercent", "a%zz", std::nullopt},
    {"BytesOfAnotherEncoding", "\x93\xfa\x96{\x8c\xea.jp", std::nullopt},
    {"Empty", "", std::nullopt},
};

class HostNames : public ::testing::TestWithParam<HostRow> {};

TEST_P(HostNames, AreReadAsBrowsersReadThem) {
    const std::optional<std::string> mapped = rt::HostToAscii(GetParam().host);
    // The optionals are compared whole, so a refusal matches only a row whose `ascii` is nullopt.
    EXPECT_EQ(mapped, GetParam().ascii);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(HostName, HostNames, ::testing::ValuesIn(kHostRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace host_name_test
