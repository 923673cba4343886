#include "platform/core/Exception.h"

#include <cxxabi.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

[[maybe_unused]] std::uintptr_t ImageOffset(const void* address)
{
#ifdef _WIN32
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return 0;
    return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
#else
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return 0;
    return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
#endif
}

}  // namespace

// Not inlined, so that the return address is the raising code (or the derived constructor
// right behind it), which is what the fatal box reports.
__attribute__((noinline)) Exception::Exception(std::string message)
#ifdef __EMSCRIPTEN__
    // WebAssembly code lies in no image (dladdr names no base there), so the offset is 0 anyway;
    // asking for the return address would cost the page a parse of its whole binary at load.
    : message_(std::move(message))
#else
    : message_(std::move(message)), exceptAddr_(ImageOffset(__builtin_return_address(0)))
#endif
{
}

Exception::~Exception() = default;

EInOutError::EInOutError(int errorCode) : Exception(MessageFor(errorCode)), errorCode_(errorCode) {}

std::string EInOutError::MessageFor(int errorCode)
{
    switch (errorCode) {
    case 2:
        return "ﾌｧｲﾙが見つかりません";
    case 3:
        return "不正なﾌｧｲﾙ名です";
    case 4:
        return "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます";
    case 5:
        return "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
    case 100:
        return "ﾌｧｲﾙの末尾以降を読み込みました";
    case 101:
        return "ﾃﾞｨｽｸがいっぱいです";
    default:
        return "I/O ｴﾗｰ (" + std::to_string(errorCode) + ")";
    }
}

std::string ReadableTypeName(const std::type_info& type)
{
#ifdef __EMSCRIPTEN__
    // The runtime's demangler is a quarter of the page's program, for names that are classes.
    std::string readable = DemangleTypeName(type.name());
    return readable.empty() ? type.name() : readable;
#else
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? readable.get() : type.name();
#endif
}

std::string DemangleTypeName(std::string_view mangled)
{
    static constexpr std::pair<char, const char*> builtins[] = {
        {'v', "void"},
        {'b', "bool"},
        {'c', "char"},
        {'a', "signed char"},
        {'h', "unsigned char"},
        {'s', "short"},
        {'t', "unsigned short"},
        {'i', "int"},
        {'j', "unsigned int"},
        {'l', "long"},
        {'m', "unsigned long"},
        {'x', "long long"},
        {'y', "unsigned long long"},
        {'f', "float"},
        {'d', "double"},
        {'e', "long double"},
        {'w', "wchar_t"},
    };
    if (mangled.size() == 1)
        for (auto [code, name] : builtins)
            if (mangled[0] == code)
                return name;
    // A source name: its length in decimal, then that many characters.
    auto sourceName = [&mangled](std::size_t& at, std::string& out) {
        std::size_t length = 0, digits = 0;
        while (at < mangled.size() && mangled[at] >= '0' && mangled[at] <= '9' && digits < 4) {
            length = length * 10 + static_cast<std::size_t>(mangled[at++] - '0');
            ++digits;
        }
        if (digits == 0 || length == 0 || at + length > mangled.size())
            return false;
        std::string_view name = mangled.substr(at, length);
        at += length;
        if (!out.empty())
            out += "::";
        out += name.substr(0, 10) == "_GLOBAL__N" ? "(anonymous namespace)" : std::string(name);
        return true;
    };
    std::string out;
    std::size_t at = 0;
    const bool nested = !mangled.empty() && mangled[0] == 'N';
    if (nested)
        ++at;
    if (mangled.substr(at, 2) == "St") {
        out = "std";
        at += 2;
    }
    do {
        if (!sourceName(at, out))
            return {};
    } while (nested && at < mangled.size() && mangled[at] != 'E');
    if (nested && (at >= mangled.size() || mangled[at++] != 'E'))
        return {};
    // A nested name has at least two parts, a plain one exactly one.
    if (at != mangled.size() || (nested && out.find("::") == std::string::npos))
        return {};
    return out;
}

std::string ErrorClassName(const std::exception& error)
{
    if (auto* e = dynamic_cast<const Exception*>(&error))
        return e->ClassName();
    return ReadableTypeName(typeid(error));
}
