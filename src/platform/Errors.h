#pragma once
// The framework's errors: one small hierarchy, each saying what is wrong and where (the file or
// field; for XML the line and column) in a phrase a message can carry after a colon: no capital
// for its own sake, no final period. ActionMessage composes every message the tool shows.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class Error : public std::runtime_error {
public:
    // `kept`, when given, replaces the action's own sentence on what was kept: for a failure
    // that left things otherwise than the action promises.
    explicit Error(const std::string& what, std::string kept = {})
        : std::runtime_error(what), kept_(std::move(kept)) {}
    const std::string& Kept() const { return kept_; }

private:
    std::string kept_;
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
    // A failure the system reported: `systemError` is its error number, so that a caller can
    // say it in its own words.
    IoError(const std::string& what, int systemError) : Error(what), systemError_(systemError) {}
    int SystemError() const { return systemError_; }  // 0: not the system's

private:
    int systemError_ = 0;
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

// The system's reason for an error number, as a message carries it after a colon: "no such
// file or directory".
std::string SystemReason(int error);

// The one form of every refusal or failure the tool shows: the action and "refused" (a
// RefusedError) or "failed" (anything else; "failed: internal error" for a state the code can
// never reach), a colon, what is wrong, then one sentence on what was kept: the error's own when
// it has one, else the action's (`kept`, ending in a period).
// "Build refused: the companion XML "map.scnr.xml" is not well-formed: undefined entity
// (line 3, column 14). Both files are unchanged."
std::string ActionMessage(std::string_view action, const std::exception& error, std::string_view kept);

}  // namespace platform
