// abi::__cxa_current_exception_type for Emscripten's JavaScript exceptions, whose runtime (3.1.6)
// leaves it out: the timer service names the type of a thrown non-exception by it. The type is
// the one of the innermost exception being handled, or none outside a handler.
mergeInto(LibraryManager.library, {
  __cxa_current_exception_type__deps: ['$exceptionCaught', '$CatchInfo'],
  __cxa_current_exception_type: function() {
    if (!exceptionCaught.length)
      return 0;
    return exceptionCaught[exceptionCaught.length - 1].get_exception_info().get_type();
  },
});
