// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace nsk {

// Which controls of the page link dialog take input: the page comes from a URL (the URL box
// and "获取页面") or from a file ("浏览..."); while a page is being fetched neither source can
// be switched and neither OK nor another fetch is possible.
struct TPageLinkControls {
  bool URLBox = false;
  bool Get = false;
  bool Browse = false;
  bool Sources = false;  // both radio buttons
  bool OK = false;

  friend bool operator==(const TPageLinkControls&, const TPageLinkControls&) = default;
};
TPageLinkControls PageLinkControlsFor(bool fromFile, bool fetching);

}  // namespace nsk
