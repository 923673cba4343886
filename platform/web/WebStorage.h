#pragma once

// The page's files: "Best.dat" and the placement file live in a folder of the in-memory file
// system, the program's working folder, and each is kept in the browser's storage for the page's
// origin, so that a reload or a new visit finds them again.

// Fills the folder from the storage, makes it the working folder and, from then on, carries every
// store there (FileSync.h): a store the storage refuses fails with code 101 (a full quota) or 5
// (storage forbidden to the page) and keeps the file's old bytes. A first visit starts as the
// installed package's launcher does, with a "Best.dat" that holds a best count of zero; a storage
// that cannot be read starts the same way, without a word. Call once, at the start of main.
void MountWebStorage();

// Carries every file of the folder to the storage once more, before the program ends. A refusal
// has already been reported by the store it refused.
void SyncWebStorage();

// The folder: also the place of the program's own file ("/zimbrot/zimbrot"), so that the
// placement file is "/zimbrot/zimbrot.ini", beside it, as on the desktop.
inline constexpr const char* kWebStorageFolder = "/zimbrot";
