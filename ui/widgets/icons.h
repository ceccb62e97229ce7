// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QIcon>
#include <QList>

namespace nsk {

// The program's own pictures, drawn in code on a 16-unit grid and rendered at 16, 20, 24,
// 32, 48 and 64 pixels (the application icon up to 256). Each call draws the pictures
// anew: build an icon once and keep it. Numbers outside a list give a null icon.

// The main image list: 0..37 the actions by number, 38 a category folder, 39 the selected
// category folder, 40 the info list row mark.
inline constexpr int kMainImageCount = 41;
inline constexpr int kActionCount = 38;
QIcon MainImageIcon(int index);
QIcon ActionIcon(int number);  // 0..37

// The job tree's image list: 0..5 the view filters (0 all, then job state + 1), 1..5 the
// job states (normal and selected look alike), 6..8 the resume states, 9 a connection node,
// 10 a selected connection node, 11..17 the connection states.
inline constexpr int kTreeImageCount = 18;
QIcon TreeImageIcon(int index);
QIcon FilterIcon(int filter);               // 0 all, 1..5 job state + 1
QIcon JobStateIcon(int state);              // 0 running .. 4 finished
QIcon ResumeStateIcon(int state);           // 0 unknown, 1 resumable, 2 not resumable
QIcon ConnectionNodeIcon(bool selected);
QIcon ConnectionStateIcon(int state);       // 0 resolving .. 6 idle

// Glyphs of the status bar panels 1..4 (jobs, scheduled start, scheduled stop, bytes).
QIcon StatusPanelIcon(int panel);

// The buttons of the panel headers: sort the job tree, and hide a panel.
QIcon SortIcon();
QIcon HidePanelIcon();

// The tray: the frames cycled while downloads are active, and the still icon.
inline constexpr int kTrayFrameCount = 4;
QList<QIcon> TrayActivityFrames();
QIcon TrayIdleIcon();

QIcon ApplicationIcon();

}  // namespace nsk
