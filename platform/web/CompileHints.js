//# allFunctionsCalledOnLoad
// The first line of the runtime's script (zimbrot.js), put there by the link (--extern-pre-js):
// V8 then compiles every function of that script as it streams it in, off the page's thread,
// rather than each at its first call on it, most of them in the script's own run (Chromium's
// explicit compile hints). Other engines read a comment.
