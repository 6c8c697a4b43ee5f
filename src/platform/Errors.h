#pragma once
// The framework's errors: one small hierarchy, each carrying a message a user can act on.
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An object that should be there is not (no file chosen, no scenario loaded, no file type).
class MissingObjectError : public Error {
public:
    using Error::Error;
};

// A read or write outside a buffer, a stream or a file.
class OutOfBoundsError : public Error {
public:
    using Error::Error;
};

// A file that cannot be opened, read, written or replaced.
class IoError : public Error {
public:
    using Error::Error;
};

// An operation that refuses its input to keep the user's data intact (a bad file, a limit).
class RefusedError : public Error {
public:
    using Error::Error;
};

// XML the parser refuses, at a line and column: not well-formed, or beyond what the tool reads
// (a declared entity, an external DTD, deeper nesting than the reader allows).
class MalformedXmlError : public RefusedError {
public:
    MalformedXmlError(const std::string& message, int line, int column)
        : RefusedError(message), line_(line), column_(column) {}
    int Line() const { return line_; }
    int Column() const { return column_; }

private:
    int line_;
    int column_;
};

}  // namespace platform
