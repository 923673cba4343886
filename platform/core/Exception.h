#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

// The error classes the game's design names. ClassName() is what the fatal box shows, and the
// address is where the error was raised, as an offset into the executable's image.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const { return "Exception"; }

    // Offset of the raising code from the start of the executable's image; 0 when unknown.
    std::uintptr_t ExceptAddr() const { return exceptAddr_; }

private:
    std::string message_;
    std::uintptr_t exceptAddr_ = 0;
};

// Declares a descendant that adds nothing but its class name.
#define ZIM_DECLARE_EXCEPTION(Name, Base)                                                                              \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        const char* ClassName() const override { return #Name; }                                                       \
    }

ZIM_DECLARE_EXCEPTION(EConvertError, Exception);
ZIM_DECLARE_EXCEPTION(EInvalidCast, Exception);

// A failed file operation: ErrorCode is the Windows-style code (2, 5, 32, 100, 101...), and the
// message is the runtime's text for it.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    const char* ClassName() const override { return "EInOutError"; }
    int ErrorCode() const { return errorCode_; }

    static std::string MessageFor(int errorCode);

private:
    int errorCode_;
};

// The class name an error reports: the design's class name for our errors, the readable type
// name for any other.
std::string ErrorClassName(const std::exception& error);
// A type's readable (demangled) name.
std::string ReadableTypeName(const std::type_info& type);
// The readable name of a mangled built-in type or class, namespaces included ("N3foo3BarE" is
// "foo::Bar"), as the runtime's demangler gives it; empty for any other name (a template, a
// local class), which only that demangler reads.
std::string DemangleTypeName(std::string_view mangled);
