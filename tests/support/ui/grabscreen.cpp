// SPDX-License-Identifier: GPL-2.0-or-later
// grabscreen FILE.png [DELAY_MS]: saves a picture of the whole screen of the display it runs
// on (the X server of a screenshot run), after the delay.
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: grabscreen FILE.png [DELAY_MS]\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  const int delay = argc > 2 ? std::atoi(argv[2]) : 0;
  int status = 1;
  QTimer::singleShot(delay, [&] {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) status = 0;
    QApplication::quit();
  });
  QApplication::exec();
  if (status != 0) std::fprintf(stderr, "grabscreen: could not save %s\n", argv[1]);
  return status;
}
