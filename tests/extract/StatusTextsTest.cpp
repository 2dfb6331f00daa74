/*
 * Holds two sources of HTTP reason texts, MG_ErrorCode and DownloadErrors::StatusReason, to one
 * table of expected texts. Listed statuses must give their text and other numbers an empty string.
 * A text changed in one source but not in the other makes a test fail.
 */
#include "extract/StatusTexts.h"
#include "net/DownloadErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace {

// Each text begins with its own number, so callers get the whole line and need not add the status.
const std::pair<int, const char*> kTexts[] = {
    {400, "400 Bad Request"},
    {401, "401 Unauthorized"},
    {402, "402 Payment Required"},
    {403, "403 Forbidden"},
    {404, "404 Not Found"},
    {405, "405 Method Not Allowed"},
    {406, "406 Not Acceptable"},
    {407, "407 Proxy Authentication Required"},
    {408, "408 Request Timeout"},
    {409, "409 Conflict"},
    {410, "410 Gone"},
    {411, "411 Length Required"},
    {412, "412 Precondition Failed"},
    {413, "413 Request Entity Too Large"},
    {414, "414 Request-URI Too Long"},
    {415, "415 Unsupported Media Type"},
    {416, "416 Requested Range Not Satisfiable"},
    {417, "417 Expectation Failed"},
    {500, "500 Internal Server Error"},
    {501, "501 Not Implemented"},
    {502, "502 Bad Gateway"},
    {503, "503 Service Unavailable"},
    {504, "504 Gateway Timeout"},
    {505, "505 HTTP Version Not Supported"},
};

TEST(StatusTextsTest, ReasonTextsOfRejectedStatuses) {
    for (const auto& [status, text] : kTexts)
        EXPECT_EQ(URLALL::MG_ErrorCode(status), text) << status;
}

TEST(StatusTextsTest, OtherStatusesGiveNothing) {
    // Includes the neighbours of the listed blocks, 399, 418, 499 and 506, and -404, which must
    // not be read as 404.
    for (int status : {200, 206, 302, 399, 418, 499, 506, 0, -404})
        EXPECT_EQ(URLALL::MG_ErrorCode(status), "") << status;
}

// The engines give the same reason texts: each listed status its own, every
// other number none.
TEST(StatusTextsTest, OneTableWithTheEngines) {
    // Walks from -1 to 999, so gaps between the listed blocks are covered too.
    for (int status = -1; status < 1000; ++status) {
        const auto* row = std::find_if(std::begin(kTexts), std::end(kTexts),
                                       [status](const auto& r) { return r.first == status; });
        const std::string expected = row == std::end(kTexts) ? "" : row->second;
        EXPECT_EQ(DownloadErrors::StatusReason(status), expected) << status;
    }
}

} // namespace
