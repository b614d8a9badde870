// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which file a name of the settings file stands for on Win32.

#include <optional>
#include <string>

namespace platform {

// The file at the end of the symbolic links the name starts (at most 63, as
// Windows follows), each relative one read from its own folder: the name
// itself when it is no link, where a new file goes when the last link names
// no file yet, none when the chain cannot be followed (a loop, a link that
// cannot be read). A file reached through a link of the Unix file system
// under Wine is found by its final path.
std::optional<std::wstring> FileTarget(const std::wstring& name);

// The folder part of a path with its separator, empty for a bare name.
std::wstring FolderPrefixOf(const std::wstring& path);

}  // namespace platform
