#pragma once

namespace kr {

// Ends the program the way the original runtime did when an operation that a
// class declares without a body is called: "Runtime error 210" and exit code 210.
[[noreturn]] void AbstractError();

// Ends the program with "Runtime error <code>" and that exit code.
[[noreturn]] void RunError(int code);

} // namespace kr
