// The permissions a saved file takes over from the file it replaces.
#pragma once

/// The permission bits (07777) for a file that replaces a file with
/// `old_mode`, given whether the old file's owner (`owner_kept`) and group
/// (`group_kept`) could be handed on to it. Nobody gains access the old file
/// denied them:
/// - a group not handed on gets nothing, and others keep only what both the
///   old group and others had, since the old group's members now count as
///   others; set-group-ID goes;
/// - an owner not handed on (the saving user owns the new file): the group
///   and others keep no more than the old owner had, since the old owner now
///   counts among them; set-user-ID goes.
unsigned KeptMode(unsigned old_mode, bool owner_kept, bool group_kept);
