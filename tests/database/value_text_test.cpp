// SQL value text: the writers and readers of the four value kinds, and the
// UTC date text under two time zones. The expected dates were computed with
// Python's zoneinfo, not with this code.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>

#include "database/kyt_db.h"
#include "tests/database/library_fixture.h"

namespace {

// Lets a writer that appends to a stream be compared as a plain string.
std::string Sql(void (*write)(const std::string&, std::ostream&), const std::string& v)
{
    std::ostringstream s;
    write(v, s);
    return s.str();
}

TEST(LibraryValueText, TextIsOneQuotedLiteral)
{
    // Each quote inside is doubled and one is added at either end, so two quotes become 2 x 2 + 2
    // = 6. Percent signs and UTF-8 bytes pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"Bass", "'Bass'"},
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {"'; DROP TABLE Arbre; --", "'''; DROP TABLE Arbre; --'"},
        {"%s%n", "'%s%n'"},
        {"\xC3\x89t\xC3\xA9", "'\xC3\x89t\xC3\xA9'"},
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(Sql(KytDbStringToSql, in), expected);
    }
}

TEST(LibraryValueText, TextHoldingNulIsRefused)
{
    // The length is given because a construction from the literal alone would stop at the NUL and
    // leave just "ab".
    const std::string withNul("ab\0' OR 1=1", 11);
    std::ostringstream s;
    EXPECT_THROW(KytDbStringToSql(withNul, s), KytDbException);
    // The check comes before any output, so a refused value leaves no half-written literal in the
    // caller's statement.
    EXPECT_EQ(s.str(), "");
}

TEST(LibraryValueText, IntegersBooleansAndNulls)
{
    std::ostringstream s;
    KytDbIntToSql(-42, s);
    s << ' ';
    // INT32_MIN has no positive counterpart in 32 bits, so a writer that negates first would
    // overflow here.
    KytDbIntToSql(INT32_MIN, s);
    s << ' ';
    KytDbBoolToSql(true, s);
    s << ' ';
    // False is written as NULL, not as a letter; the reader in turn takes a null pointer as false.
    KytDbBoolToSql(false, s);
    EXPECT_EQ(s.str(), "-42 -2147483648 'T' NULL");

    // Leading blanks and trailing text are accepted, so " -5x" gives -5. A number beyond 32 bits
    // gives 0 and is not clamped: 2147483647 is kept, 2147483648 becomes 0.
    const std::pair<const char*, int32_t> ints[] = {
        {nullptr, 0},     {"", 0},           {"17", 17},           {" -5x", -5},       {"abc", 0},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"2147483648", 0}, {"-2147483649", 0},
        {"99999999999999999999", 0}, {"007", 7},
    };
    for (const auto& [text, expected] : ints) {
        SCOPED_TRACE(text ? text : "NULL");
        // Starts at a value no case expects, so a reader that leaves its argument alone is
        // noticed.
        int32_t v = 123;
        KytDbIntFromSql(text, v);
        EXPECT_EQ(v, expected);
    }

    // Only the first character decides: "Tx" is true, while " T" is false because blanks are not
    // skipped.
    const std::pair<const char*, bool> bools[] = {
        {"T", true}, {"t", true}, {"Y", true}, {"y", true}, {"1", true}, {"Tx", true},
        {"F", false}, {"0", false}, {"n", false}, {"", false}, {nullptr, false}, {" T", false},
    };
    for (const auto& [text, expected] : bools) {
        SCOPED_TRACE(text ? text : "NULL");
        // Starts at the opposite of the expected answer, so the reader has to write in every case.
        bool v = !expected;
        KytDbBoolFromSql(text, v);
        EXPECT_EQ(v, expected);
    }

    std::string text = "stale";
    KytDbStringFromSql(nullptr, text);
    EXPECT_EQ(text, "");
}

// Holds dates as people write them, with the full year and months from 1; the test adds 1900 and 1
// to the fields of struct tm before comparing.
struct DateCase {
    const char* zone;
    const char* utc;
    int year, month, day, hour, minute, second;  // local time there
};

// From Python: datetime.strptime(utc).replace(tzinfo=utc).astimezone(ZoneInfo(zone)).
const DateCase kDates[] = {
    {"Asia/Tokyo", "2003-05-07T02:00:00Z", 2003, 5, 7, 11, 0, 0},
    {"Asia/Tokyo", "1999-12-31T23:59:59Z", 2000, 1, 1, 8, 59, 59},
    {"Asia/Tokyo", "2024-02-29T15:00:00Z", 2024, 3, 1, 0, 0, 0},
    {"America/New_York", "2003-05-07T02:00:00Z", 2003, 5, 6, 22, 0, 0},
    {"America/New_York", "2003-01-15T12:00:00Z", 2003, 1, 15, 7, 0, 0},
    {"America/New_York", "2003-04-06T07:30:00Z", 2003, 4, 6, 3, 30, 0},  // first hour of daylight saving
    {"America/New_York", "1999-12-31T23:59:59Z", 1999, 12, 31, 18, 59, 59},
    {"America/New_York", "2004-01-01T03:00:00Z", 2003, 12, 31, 22, 0, 0},
};

TEST(LibraryValueText, DatesReadAndWriteInTheLocalZone)
{
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
        // Both directions use the process's time zone, so it has to be set before the parse and
        // stay set until the date is written back.
        ScopedTimeZone zone(c.zone);
        struct tm local;
        // Filled with junk so that a field the parser forgets cannot pass as zero.
        std::memset(&local, 0x5A, sizeof local);
        ASSERT_TRUE(KytDbParseDate(c.utc, local));
        EXPECT_EQ(local.tm_year + 1900, c.year);
        EXPECT_EQ(local.tm_mon + 1, c.month);
        EXPECT_EQ(local.tm_mday, c.day);
        EXPECT_EQ(local.tm_hour, c.hour);
        EXPECT_EQ(local.tm_min, c.minute);
        EXPECT_EQ(local.tm_sec, c.second);
        EXPECT_EQ(local.tm_wday, 0);
        EXPECT_EQ(local.tm_yday, 0);
        // Stays 0 even for a summer date. The writer must therefore work out daylight saving
        // itself: 3:30 on 6 April 2003 in New York has to return as 07:30 UTC, four hours later.
        EXPECT_EQ(local.tm_isdst, 0);
        EXPECT_EQ(local.tm_gmtoff, 0);
        EXPECT_EQ(local.tm_zone, nullptr);

        // Twenty characters and the closing NUL.
        char text[21];
        KytDbFormatDate(local, text);
        EXPECT_STREQ(text, c.utc);
        std::ostringstream s;
        KytDbDateToSql(local, s);
        EXPECT_EQ(s.str(), std::string("'") + c.utc + "'");
    }
}

TEST(LibraryValueText, DateTextOfAnyOtherLengthIsUnset)
{
    ScopedTimeZone zone("Asia/Tokyo");
    // Twenty characters off the calendar or with a field not in digits are
    // malformed too: normalised, 9999-99-99T99:99:99Z was once stored as
    // year 10007.
    for (const char* text : {"2003-05-07T02:00:00", "2003-05-07T02:00:00Z ", "", "2003-05-07",
                             "9999-99-99T99:99:99Z", "2003-13-07T02:00:00Z", "2003-02-29T02:00:00Z",
                             "2003-05-00T02:00:00Z", "2003-05-07T24:00:00Z", "2003-05-07T02:60:00Z",
                             "2003-05-07T02:00:60Z", "2003-05-07T02:0x:00Z", "20 3-05-07T02:00:00Z"}) {
        SCOPED_TRACE(text);
        struct tm kept = {};
        kept.tm_year = 77;
        // On failure the parser leaves its output alone, so the year 77 must survive.
        EXPECT_FALSE(KytDbParseDate(text, kept));
        EXPECT_EQ(kept.tm_year, 77);
        struct tm read;
        read.tm_year = 5;
        // Unlike the parser, the column reader clears the date on bad text, so no old value is
        // left behind.
        KytDbDateFromSql(text, read);
        EXPECT_EQ(read.tm_year, 0);
        EXPECT_EQ(read.tm_mday, 0);
    }
    // An all-zero date means unset, which works as a marker because no real date has day 0. It is
    // written as NULL without quotes.
    struct tm unset = {};
    std::ostringstream s;
    KytDbDateToSql(unset, s);
    EXPECT_EQ(s.str(), "NULL");
    // The separators are not read: each field comes from its own places.
    struct tm odd;
    // Still twenty characters, with a 1 in place of each separator. If one were read as part of a
    // neighbouring field, that field's value would change.
    const std::string separatorsAreDigits = std::string("2003") + "1" + "05" + "1" + "07" + "1" + "02" + "1" + "00" + "1" + "00" + "Z";
    ASSERT_TRUE(KytDbParseDate(separatorsAreDigits.c_str(), odd));
    EXPECT_EQ(odd.tm_year + 1900, 2003);
    EXPECT_EQ(odd.tm_mon + 1, 5);
    EXPECT_EQ(odd.tm_mday, 7);
    EXPECT_EQ(odd.tm_hour, 11);  // 02 UTC in Tokyo
}

}  // namespace
