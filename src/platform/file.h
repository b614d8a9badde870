// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole small files in the working directory (the settings file), each opened
// exclusively for one operation: while the keyer holds it, no other program
// reads or writes it, and one that holds it makes the keyer's open fail.
// A name that is a symbolic link (or a chain of them) stands for the file at
// its end: that file is read, created and replaced, within its own folder,
// and the links stay as they are. A chain that ends in a missing folder or
// never ends makes every operation fail.

#include <functional>
#include <string_view>

namespace platform {

// True when the file opens exclusively for reading now: it exists, is
// readable and nobody else holds it.
bool FileOpensExclusively(std::u16string_view name);
// Feeds the file's bytes, from its start, chunk by chunk while holding it
// exclusively; false when it cannot be opened or a read fails.
bool ReadFileExclusively(std::u16string_view name,
                         const std::function<void(std::string_view chunk)>& onChunk);
// Puts a new file with these bytes under the name only when no file of that
// name exists: one that is there but cannot be read (held, unreadable, a
// folder) is never written over or into. False when nothing was created.
bool CreateFileIfAbsent(std::u16string_view name, std::string_view bytes);
// Replaces the file whole with these bytes, or leaves it as it was and says
// false: written beside it and renamed over it (keeping its owner and
// permissions), or rewritten in place under the lock when the folder takes no
// new files. A file nobody may write to is never replaced.
bool ReplaceFileWhole(std::u16string_view name, std::string_view bytes);
// Removes the temporary files that replacements of the file cut off by a
// crash or a kill left beside it; one that a replacement still running in
// another program is writing stays.
void RemoveLeftoverReplacements(std::u16string_view name);

}  // namespace platform
