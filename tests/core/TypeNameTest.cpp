// The page names a thrown type with its own small reader of mangled names; for every kind of type
// it reads, it must say what the runtime's demangler says, and leave the rest to the mangled name.
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

namespace refusals {
namespace disk {
struct Full {};
}  // namespace disk
}  // namespace refusals

namespace {
struct Hidden {};
}  // namespace

template <class T> struct Box {
};

namespace {

std::string RuntimeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? readable.get() : "";
}

TEST(DemangleTypeName, ReadsBuiltinsAndClassesAsTheRuntimeDoes)
{
    const std::vector<const std::type_info*> types = {
        &typeid(int),
        &typeid(unsigned long),
        &typeid(char),
        &typeid(long double),
        &typeid(EInOutError),
        &typeid(std::runtime_error),
        &typeid(std::bad_alloc),
        &typeid(std::system_error),
        &typeid(refusals::disk::Full),
        &typeid(Hidden),
    };
    for (const std::type_info* type : types) {
        SCOPED_TRACE(type->name());
        EXPECT_EQ(DemangleTypeName(type->name()), RuntimeName(*type));
    }
}

TEST(DemangleTypeName, LeavesOtherNamesToTheRuntime)
{
    struct Local {};
    for (const char* mangled : {typeid(Box<int>).name(), typeid(int*).name(), typeid(Local).name(), "", "N3fooE",
                                "3fooX", "99foo", "N3foo", "St", "0"})
        EXPECT_EQ(DemangleTypeName(mangled), "") << mangled;
}

}  // namespace
