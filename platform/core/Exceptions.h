#pragma once

#include <stdexcept>
#include <string>

namespace kr {

// The platform's failures. Engine and stream operations report result codes;
// these exceptions are what the file and conversion services raise underneath.
class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read or write that transferred fewer bytes than asked, or a seek outside a stream.
class EStreamError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// A file that could not be opened.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A file that could not be created.
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A text or value that does not convert (numbers, dates, code pages).
class EConvertError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

} // namespace kr
