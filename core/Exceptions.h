#pragma once
// The toolkit's error family. Every error the toolkit or the component raises is an Exception,
// so one catch at the event loop's boundary reports them all.

#include "CoreExport.h"

#include <stdexcept>
#include <string>

namespace varnel {

// The root of the family; what() is the message.
class VARNEL_CORE_EXPORT Exception : public std::runtime_error {
public:
    // message: English, without a closing full stop (the error box adds one).
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The three floating-point faults. Underflow and loss of precision are not faults.
class VARNEL_CORE_EXPORT EMathError : public Exception {
public:
    using Exception::Exception;
};

// A division by an exact zero (0/0 is EInvalidOp).
class VARNEL_CORE_EXPORT EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

// A NaN or infinite operand, 0/0, or a truncation that does not fit its integer.
class VARNEL_CORE_EXPORT EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

// A result beyond the finite range.
class VARNEL_CORE_EXPORT EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

// A control used in a way its state does not allow, such as drawing without a parent window.
class VARNEL_CORE_EXPORT EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The system could not provide a resource, such as the memory for a control's drawing layer.
class VARNEL_CORE_EXPORT EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// A file could not be read or written; the message names the file and the reason.
class VARNEL_CORE_EXPORT EInOutError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace varnel
