#pragma once

#include <ctime>
#include <string>

namespace kr {

// Date and time: days as a real number, 1.0 being 1 January of the year 1
// (proleptic Gregorian calendar), the fraction the time of day.
using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
bool IsValidDate(int year, int month, int day);

TDateTime Now();
// Local time of a POSIX time stamp.
TDateTime UnixToDateTime(std::time_t t);

// Formats with the letters YYYY, YY, MM, DD, HH, NN, SS; everything else is copied.
// The time is rounded to the nearest second first.
std::string FormatDateTime(const std::string& format, TDateTime dt);

// The class library's date-and-time text: short date, a blank, long time
// ("DD.MM.YYYY HH:NN:SS").
std::string DateTimeToStr(TDateTime dt);

} // namespace kr
