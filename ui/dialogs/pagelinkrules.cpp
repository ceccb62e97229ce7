// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/pagelinkrules.h"

namespace nsk {

// From a file only 浏览... works; from a URL, the box always, but 获取页面 only while nothing is being
// fetched.
TPageLinkControls PageLinkControlsFor(bool fromFile, bool fetching) {
  TPageLinkControls c;
  c.URLBox = !fromFile;
  c.Get = !fromFile && !fetching;
  c.Browse = fromFile;
  c.Sources = !fetching;
  c.OK = !fetching;
  return c;
}

}  // namespace nsk
