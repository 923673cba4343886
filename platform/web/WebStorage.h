#pragma once

// The page's files: "Best.dat" and the placement file live in a folder of the in-memory file
// system, the program's working folder, and each is kept in the browser's storage for the page's
// origin, so that a reload or a new visit finds them again.

// Fills the folder from the storage, makes it the working folder and, from then on, carries every
// store there (FileSync.h): a store the storage refuses fails with code 101 (a full quota) or 5
// (storage forbidden to the page) and keeps the file's old bytes; a best count lower than the one
// the storage holds at that moment (stored by another tab) leaves the higher one there. A first
// visit starts as the installed package's launcher does, with a "Best.dat" that holds a best count
// of zero; a storage that cannot be read starts the same way, without a word. Call once, at the
// start of main.
void MountWebStorage();

// Carries the files of the folder that the storage does not hold yet, before the program ends;
// what it holds stays, so that no copy of the page lowers what another one kept. A refusal has
// already been reported by the store it refused.
void SyncWebStorage();

// The folder: also the place of the program's own file ("/zimbrot/zimbrot"), so that the
// placement file is "/zimbrot/zimbrot.ini", beside it, as on the desktop.
inline constexpr const char* kWebStorageFolder = "/zimbrot";
