// Emscripten's JavaScript exceptions (3.1) give no __cxa_current_exception_type, which names an
// error of a type of no known base in a tick's error line: the type of the exception being
// handled, from the runtime's own record of the catch, or null outside one.
mergeInto(LibraryManager.library, {
  __cxa_current_exception_type__deps: ['$exceptionCaught', '$CatchInfo'],
  __cxa_current_exception_type__sig: 'i',
  __cxa_current_exception_type: function() {
    if (!exceptionCaught.length) return 0;
    return exceptionCaught[exceptionCaught.length - 1].get_exception_info().get_type();
  },
});
