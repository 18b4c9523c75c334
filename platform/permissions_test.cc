/*
 * Runs KeptMode over a table of old modes, with owner, group, both or neither handed on, and
 * compares all twelve bits.
 */
#include "platform/permissions.h"

#include <gtest/gtest.h>

namespace {

TEST(PermissionsTest, NobodyGainsAccessTheOldFileDenied) {
  // In octal: for 0466 with the owner lost, group and others each keep 6 & 4 = 4, giving 0444.
  const struct {
    const char* what;
    unsigned old_mode;
    bool owner_kept;
    bool group_kept;
    unsigned expected;
  } cases[] = {
      {"both handed on: every bit stays", 06754, true, true, 06754},
      {"group lost: its bits go, others keep theirs", 0640, true, false, 0600},
      {"group lost: others keep only what the old group had too", 0604, true,
       false, 0600},
      {"group lost: others and group both could read", 0644, true, false, 0604},
      {"group lost: set-group-ID goes", 02770, true, false, 0700},
      {"owner lost: nobody gets more than the old owner", 0466, false, true,
       0444},
      {"owner lost: set-user-ID goes", 04755, false, true, 0755},
      {"both lost", 06664, false, false, 0604},
      {"sticky bit stays", 01644, false, false, 01604},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets later rows run after a mismatch; it prints modes in decimal, so `what`
    // identifies the row.
    EXPECT_EQ(KeptMode(c.old_mode, c.owner_kept, c.group_kept), c.expected)
        << c.what;
  }
}

}  // namespace
