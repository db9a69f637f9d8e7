#pragma once
// The user's settings store that cannot be read in full: it is never written
// over. The file (RaVezed.conf) takes a backup name, RaVezed.~conf or the
// first free RaVezed.~conf~1 .. ~99 (a name that exists is never taken), a
// fresh store with the values that could be read takes its place, so the
// program goes on with those and the defaults of the others and the next
// save writes its changes over the fresh store, and the user is told once,
// with both names. When no backup name can be taken the file is held: as
// long as it stays as it is, only its values that can be read are read, and
// it is never written.
//
// Used by the settings store (settings.cpp) only.
#include <string>

#include "platform/prompt.h"

namespace platform {

// The user's settings store, as the store's files are named (set once, when
// the store's format is registered; empty: none).
void setMainStoreFile(const std::string& path);
// Whether `path` names the user's settings store.
bool isMainStoreFile(const std::string& path);

// Keeps the store `path` aside because of `why` ("line 3 is not understood"),
// or holds it when no backup name can be taken; the message waits for
// tellStoreKeptAside. `fresh` is the text of the store that takes its place:
// the values that could be read (null when none can be trusted, after a read
// error; an empty store then takes its place). True when the values read are
// the ones to use: the fresh store holds them, or the file is held as it is.
// Nothing happens to a file already held.
bool keepStoreAside(const std::string& path, const std::string& why, const std::string* fresh);
// The same for a store that exists but cannot be opened for reading (or a
// folder in its place), which QSettings would not even hand to the reader.
void keepStoreAsideWhenUnreadable();
// Whether the file at `path` is a held store (never to be written).
bool isStoreHeld(const std::string& path);
// True once after a store was kept aside (its values are gone from memory).
bool takeStoreReplaced();

// Tells the user of every store kept aside or held since the last call.
void tellStoreKeptAside();

// Shows a message on the thread of the windows: at once when this is that
// thread (or there are none), else queued to it.
void tellOnWindowsThread(const std::string& text, Icon icon);

} // namespace platform
