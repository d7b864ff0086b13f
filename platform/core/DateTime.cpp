/*
 * Works with dates and times as a double: the whole part counts days, with 0001-01-01 as day 1.0,
 * and the fraction is the time of day. Dates pass through a day count from 1970-01-01, computed in
 * 400-year eras, and kEpochOffset shifts between the two counts. Unix times are turned into local
 * time, and formatting rounds to the second before it fills in the tokens.
 */
#include "DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kr {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, so that the leap day falls last; January and February belong
    // to the year before.
    y -= m <= 2;
    // Floor division for negative years; each era of 400 years has 146097 days.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1: March 1 gives 0, and January 1 (m = 1) gives (153 * 10
    // + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count from the era base, 0000-03-01, to 1970-01-01.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    // The same floor division as above, for days before the era base.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days of the era before dividing, so that doe ranges over 0 to 146096 and
    // yoe over 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March, so the values 10 and 11 are January and February.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Day 1.0 is 0001-01-01.
const long long kEpochOffset = DaysFromCivil(1, 1, 1) - 1;

} // namespace

bool IsValidDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    // Gregorian rule: 1900 is no leap year, 2000 is one.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int dim = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= dim;
}

TDateTime EncodeDate(int year, int month, int day) {
    // Takes the date without a check: 31 February comes out as 3 March, or as 2 March in a leap
    // year.
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    // The fraction of a day in milliseconds: 12:00 gives 0.5.
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    // floor, not truncation, so that a value below zero still lands on the earlier day.
    const long long days = static_cast<long long>(std::floor(dt));
    CivilFromDays(days + kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
    long long ms = std::llround((dt - std::floor(dt)) * 86400000.0);
    // A fraction just short of 1 rounds to a full day; it is clamped to the last millisecond, so
    // hour stays at most 23.
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

TDateTime UnixToDateTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // Whole seconds of local time, as localtime_r gives them.
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    // The milliseconds that the time_t drops are added back as a fraction of a day.
    return UnixToDateTime(secs) + (ms % 1000) / 86400000.0;
}

std::string FormatDateTime(const std::string& format, TDateTime dt) {
    // Round to the nearest second before splitting into fields.
    const double rounded = std::floor(dt) + std::round((dt - std::floor(dt)) * 86400.0) / 86400.0;
    int y, mo, d, h, mi, s, ms;
    DecodeDate(rounded, y, mo, d);
    DecodeTime(rounded, h, mi, s, ms);
    std::string out;
    char buf[16];
    for (std::size_t i = 0; i < format.size();) {
        auto at = [&](const char* tok) { return format.compare(i, std::char_traits<char>::length(tok), tok) == 0; };
        // YYYY is tested before YY, so four Y give the full year; NN is the minute, and any other
        // character is copied as it is.
        if (at("YYYY")) { std::snprintf(buf, sizeof buf, "%04d", y); out += buf; i += 4; }
        else if (at("YY")) { std::snprintf(buf, sizeof buf, "%02d", y % 100); out += buf; i += 2; }
        else if (at("MM")) { std::snprintf(buf, sizeof buf, "%02d", mo); out += buf; i += 2; }
        else if (at("DD")) { std::snprintf(buf, sizeof buf, "%02d", d); out += buf; i += 2; }
        else if (at("HH")) { std::snprintf(buf, sizeof buf, "%02d", h); out += buf; i += 2; }
        else if (at("NN")) { std::snprintf(buf, sizeof buf, "%02d", mi); out += buf; i += 2; }
        else if (at("SS")) { std::snprintf(buf, sizeof buf, "%02d", s); out += buf; i += 2; }
        else out += format[i++];
    }
    return out;
}

// 1.5 gives "01.01.0001 12:00:00".
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("DD.MM.YYYY HH:NN:SS", dt); }

} // namespace kr
