// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

namespace nsk {

// Where the about box's links and the help menu's two items lead.
inline constexpr char kHomePageURL[] = "https://netskimbler.org/";
inline constexpr char kMakerMailURL[] = "mailto:developers@netskimbler.org";

// "关于": the program's picture, name and version, and the links to its home page and to a
// mail to its makers (purple, blue under the mouse). Run it modally.
class TAboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace nsk
