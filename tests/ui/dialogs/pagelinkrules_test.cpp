// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/pagelinkrules.h"

#include <gtest/gtest.h>

namespace nsk {
namespace {

TEST(PageLinkRules, SourcesAndFetching) {
  // URL box, get, browse, source buttons, OK.
  EXPECT_EQ(PageLinkControlsFor(false, false), (TPageLinkControls{true, true, false, true, true}));
  EXPECT_EQ(PageLinkControlsFor(true, false), (TPageLinkControls{false, false, true, true, true}));
  EXPECT_EQ(PageLinkControlsFor(false, true),
            (TPageLinkControls{true, false, false, false, false}));
}

}  // namespace
}  // namespace nsk
