// SPDX-License-Identifier: GPL-2.0-or-later
// grabscreen FILE.png [DELAY_MS [X Y W H]]: saves a picture of the screen of the display it
// runs on (the X server of a screenshot run), after the delay; with a rectangle, only that
// part (a window).
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2 || (argc > 3 && argc != 7)) {
    std::fputs("usage: grabscreen FILE.png [DELAY_MS [X Y W H]]\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  const int delay = argc > 2 ? std::atoi(argv[2]) : 0;
  int status = 1;
  QTimer::singleShot(delay, [&] {
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool part = argc == 7;
    const int x = part ? std::atoi(argv[3]) : 0, y = part ? std::atoi(argv[4]) : 0;
    const int w = part ? std::atoi(argv[5]) : -1, h = part ? std::atoi(argv[6]) : -1;
    if (screen && screen->grabWindow(0, x, y, w, h).save(QString::fromLocal8Bit(argv[1]), "PNG"))
      status = 0;
    QApplication::quit();
  });
  QApplication::exec();
  if (status != 0) std::fprintf(stderr, "grabscreen: could not save %s\n", argv[1]);
  return status;
}
