/*
 * Cuts a file's mode down to fit a lost owner or group.
 */
#include "platform/permissions.h"

namespace {

constexpr unsigned kSetUserId = 04000;
constexpr unsigned kSetGroupId = 02000;
constexpr unsigned kSticky = 01000;

}  // namespace

unsigned KeptMode(unsigned old_mode, bool owner_kept, bool group_kept) {
  const unsigned user = (old_mode >> 6) & 7;
  unsigned group = (old_mode >> 3) & 7;
  unsigned other = old_mode & 7;
  unsigned special = old_mode & (kSetUserId | kSetGroupId | kSticky);
  if (!group_kept) {
    // Members of the lost group now count as others, so 0604 becomes 0600, still shutting them
    // out.
    other &= group;
    group = 0;
    special &= ~kSetGroupId;
  }
  if (!owner_kept) {
    group &= user;
    other &= user;
    special &= ~kSetUserId;
  }
  return special | user << 6 | group << 3 | other;
}
