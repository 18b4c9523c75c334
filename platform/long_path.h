// The forms of a Windows path: the ordinary one the user types and sees, and
// the extended-length one ("\\?\C:\...") that the system takes at any length.
// Plain string work, so that it is tested on any system.
#pragma once

#include <string>
#include <string_view>

/// The extended-length form of the full path `full_path` ("C:\a\b" or
/// "\\server\share\a"): "\\?\C:\a\b" or "\\?\UNC\server\share\a", with "/"
/// as "\", empty parts, "." and ".." resolved (never above the drive's root
/// or the share), since the system takes every character after "\\?\" as it
/// is. Already extended and device paths ("\\?\...", "\\.\...") and paths
/// that are not full ("a\b", "C:b", "\a") are returned as they are.
std::wstring ExtendedLengthPath(std::wstring_view full_path);

/// True when `path` would reach a device, not a file: every "\\.\" path;
/// every "\\?\" path but those into a drive ("\\?\C:\"), a volume
/// ("\\?\Volume{...}\") or a share ("\\?\UNC\"); a share's pipes and
/// mailslots ("\\server\pipe\x"); and a path whose last part is a device's
/// reserved name, with or without an extension ("NUL", "C:\a\com1.xml").
bool IsDevicePath(std::wstring_view path);

/// The ordinary form of a path the system gives in extended form: "C:\a"
/// for "\\?\C:\a", "\\server\share\a" for "\\?\UNC\server\share\a"; any
/// other path as it is.
std::wstring OrdinaryPath(std::wstring_view path);

/// True when `path` (in either form) names a stream of a file: a ":" after
/// its drive ("C:") or its server and share ("\\server\share"), as in
/// "C:\a\out.xml:s", which NTFS takes as the stream "s" of "out.xml".
bool NamesStream(std::wstring_view path);
