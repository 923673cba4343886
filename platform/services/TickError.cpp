/*
 * Turns the exception in flight into one line, writes it to stderr, and passes each distinct line
 * once to an installed handler. handlerMutex guards both the handler and the set of lines already
 * handed over. Installing a handler empties that set, so a new handler hears again of errors
 * already seen. The line functions must run inside a catch block, since they rethrow the current
 * exception to classify it.
 */
#include "platform/services/TickError.h"

#include "platform/core/Exception.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <typeinfo>

namespace {

// A message with line breaks would break the one-line promise.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::mutex handlerMutex;
std::function<void(std::exception_ptr)> tickErrorHandler;
// A game over that fails in its store fails again at every game over; the player hears of it once.
std::set<std::string> handedOver;

}  // namespace

std::string CurrentTickErrorLine()
{
    std::string what;
    try {
        // Rethrowing with no exception in flight calls std::terminate.
        throw;
    } catch (const Exception& e) {
        what = std::string(e.ClassName()) + ": " + e.Message();
    } catch (const std::exception& e) {
        what = ReadableTypeName(typeid(e)) + ": " + e.what();
    } catch (...) {
        // For a thrown value of no std::exception type, the Itanium ABI still gives its type; null
        // is handled for safety of the message.
        const std::type_info* type = abi::__cxa_current_exception_type();
        what = type != nullptr ? ReadableTypeName(*type) + ": (no message)" : "unknown error: (no message)";
    }
    return "Zimbrot: a timer tick stopped on " + OneLine(std::move(what));
}

void ReportTickErrorLine(const std::string& line)
{
    std::string out = line + '\n';
    const char* p = out.data();
    std::size_t left = out.size();
    // write may take only part of the text, so the rest is written until all is out or write
    // fails.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void SetTickErrorHandler(std::function<void(std::exception_ptr error)> handler)
{
    std::lock_guard lock(handlerMutex);
    tickErrorHandler = std::move(handler);
    handedOver.clear();
}

std::string ReportCurrentTickError()
{
    std::string line = CurrentTickErrorLine();
    ReportTickErrorLine(line);
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(handlerMutex);
        // insert's second is true only the first time a line is seen. The handler is copied under
        // the lock and called after it is released, so a handler that installs another does not
        // deadlock on the mutex.
        if (tickErrorHandler && handedOver.insert(line).second)
            handler = tickErrorHandler;
    }
    if (handler)
        handler(std::current_exception());
    return line;
}
