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
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? readable.get() : type.name();
}

std::string ErrorClassName(const std::exception& error)
{
    if (auto* e = dynamic_cast<const Exception*>(&error))
        return e->ClassName();
    return ReadableTypeName(typeid(error));
}
